// Quoted-printable and base64 decoding: the forms and the malformed ones, round trips of random
// bytes through an encoder, and pieces cut anywhere.
#include "text/transfer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace text {
namespace {

using namespace std::string_literals;

// Decodes text in pieces of the given lengths (the last one takes what is left).
template <typename Decoder>
std::string decode_in_pieces(std::string_view text, const std::vector<std::size_t>& lengths) {
  Decoder decoder;
  std::string out;
  for (const std::size_t n : lengths) {
    decoder.decode(text.substr(0, n), out);
    text.remove_prefix(std::min(n, text.size()));
  }
  decoder.decode(text, out);
  decoder.finish(out);
  return out;
}

template <typename Decoder>
std::string decode_whole(std::string_view text) {
  return decode_in_pieces<Decoder>(text, {});
}

template <typename Decoder>
std::string decode_bytewise(std::string_view text) {
  return decode_in_pieces<Decoder>(text, std::vector<std::size_t>(text.size(), 1));
}

// Random cut points for a text of n bytes.
std::vector<std::size_t> random_pieces(std::size_t n, std::mt19937& random) {
  std::vector<std::size_t> lengths;
  for (std::size_t at = 0; at < n;) {
    lengths.push_back(random() % 7);
    at += lengths.back();
  }
  return lengths;
}

struct Case {
  std::string in, want;
};

TEST(QuotedPrintable, FormsAndMalformedEscapes) {
  const std::string blanks(1000, ' ');
  for (const Case& c : std::vector<Case>{
           {"a=3Db=3d", "a=b="},
           {"Gr=C3=BC=c3=9Fe",
            "Gr\xC3\xBC\xC3\x9F"
            "e"},
           {"=00=1B[31m=85", "\0\x1B[31m\x85"s},
           // Soft line breaks, blanks between "=" and the line end allowed.
           {"soft=\r\nbreak", "softbreak"},
           {"soft=\nbreak", "softbreak"},
           {"soft= \t\r\nbreak=  \nend", "softbreakend"},
           {"=\n=\r\n=\n", ""},
           {"a =\nb", "a b"},
           // Trailing blanks go, inner ones stay; line ends stay as they are.
           {"trailing \t \r\nnext  \nlast", "trailing\r\nnext\nlast"},
           {"in  the\tmiddle", "in  the\tmiddle"},
           {"last line  ", "last line"},
           {"x\r\r\ny", "x\r\r\ny"},  // a CR alone is a byte
           {"a \rb", "a \rb"},
           // Malformed escapes are kept as they stand.
           {"a=ZZb", "a=ZZb"},
           {"a=4xb", "a=4xb"},
           {"a=4", "a=4"},
           {"a=", "a="},
           {"a=  ", "a="},
           {"a=  x", "a=  x"},
           {"a=\rb", "a=\rb"},
           {"a= \r", "a= \r"},
           {"==41", "=A"},
           {"=4=41", "=4A"},
           {"=4\n", "=4\n"},
           {"=\xC3\xBC", "=\xC3\xBC"},
           // A run of blanks too long to be padding is kept whole.
           {std::string(998, ' ') + "\n", "\n"},
           {blanks + "\n", blanks + "\n"},
           {"=" + blanks + "\nx", "=" + blanks + "\nx"},
       }) {
    EXPECT_EQ(decode_whole<QuotedPrintableDecoder>(c.in), c.want) << c.in;
    EXPECT_EQ(decode_bytewise<QuotedPrintableDecoder>(c.in), c.want) << c.in;
  }
}

// Any bytes, the ones that mean something to the decoder above all, decode the same in one
// piece and in pieces cut anywhere.
TEST(QuotedPrintable, PiecesCutAnywhereDecodeTheSame) {
  const std::string alphabet = "==== \t\r\n\n3dDZx\xC3";
  std::mt19937 random(1996);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (std::size_t n = random() % 40; n > 0; --n)
      text.push_back(alphabet[random() % alphabet.size()]);
    EXPECT_EQ(decode_in_pieces<QuotedPrintableDecoder>(text, random_pieces(text.size(), random)),
              decode_whole<QuotedPrintableDecoder>(text))
        << testing::PrintToString(text);
  }
}

TEST(QuotedPrintable, WholeLinesDecodeAsThePieceDecoderDoes) {
  // Lines without their LF, taken whole by decode_line, against decode of the same lines and
  // LFs; the lines after one ending in a soft break begin within an open line.
  const std::string alphabet = "==== \t\r\r3dDZx\xC3";
  std::mt19937 random(1993);
  for (int round = 0; round < 3000; ++round) {
    QuotedPrintableDecoder lines, pieces;
    std::string by_line, by_piece;
    for (int n = static_cast<int>(random() % 4); n >= 0; --n) {
      std::string line;
      for (std::size_t k = random() % 12; k > 0; --k)
        line.push_back(alphabet[random() % alphabet.size()]);
      if (random() % 50 == 0)
        line += std::string(QuotedPrintableDecoder::kMaxBlanks + random() % 3 - 1, ' ');
      lines.decode_line(line, by_line);
      pieces.decode(line + "\n", by_piece);
    }
    lines.finish(by_line);
    pieces.finish(by_piece);
    EXPECT_EQ(by_line, by_piece) << round;
  }
}

// Random bytes with line ends of both kinds, encoded with soft line breaks at random places
// and escapes in either case.
std::string qp_encode(const std::string& x, std::mt19937& random) {
  constexpr char kDigits[2][17] = {"0123456789ABCDEF", "0123456789abcdef"};
  std::string out;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const auto c = static_cast<unsigned char>(x[i]);
    const bool crlf = c == '\r' && i + 1 < x.size() && x[i + 1] == '\n';
    const bool line_ends_next = i + 1 == x.size() || x[i + 1] == '\n' ||
                                (x[i + 1] == '\r' && i + 2 < x.size() && x[i + 2] == '\n');
    if (c == '\n' || crlf || (c >= 33 && c <= 126 && c != '=' && random() % 4 != 0) ||
        ((c == ' ' || c == '\t') && !line_ends_next)) {
      out.push_back(static_cast<char>(c));
    } else {
      const char* digits = kDigits[random() % 2];
      out += {'=', digits[c >> 4], digits[c & 15]};
    }
    if (random() % 8 == 0) out += random() % 2 ? "=\r\n" : "= \n";
  }
  return out;
}

TEST(QuotedPrintable, DecodesWhatWasEncoded) {
  std::mt19937 random(2045);
  const std::string alphabet = " \t\r\n=_aZ";
  for (int round = 0; round < 1000; ++round) {
    std::string x;
    for (std::size_t n = random() % 60; n > 0; --n) {
      x.push_back(random() % 2 ? alphabet[random() % alphabet.size()]
                               : static_cast<char>(random()));
    }
    const std::string encoded = qp_encode(x, random);
    EXPECT_EQ(
        decode_in_pieces<QuotedPrintableDecoder>(encoded, random_pieces(encoded.size(), random)), x)
        << testing::PrintToString(encoded);
  }
}

TEST(QuotedPrintable, FinishStartsAfresh) {
  QuotedPrintableDecoder decoder;
  std::string out;
  decoder.decode("a=4", out);
  decoder.finish(out);
  decoder.decode("1b  ", out);
  decoder.finish(out);
  EXPECT_EQ(out, "a=41b");
}

TEST(Base64, FormsAndMalformedInput) {
  for (const Case& c : std::vector<Case>{
           {"YWJj", "abc"},
           {"YWI=", "ab"},
           {"YQ==", "a"},
           {"AAEC/w==", "\0\x01\x02\xFF"s},
           {"+/+/", "\xFB\xFF\xBF"},
           // Without padding a last group gives what it holds.
           {"YWI", "ab"},
           {"YQ", "a"},
           {"Y", ""},
           {"", ""},
           // Line ends, blanks and bytes outside the alphabet are skipped.
           {"Y W\r\nJ\tj", "abc"},
           {"YW*J-j!\xC3\x00"s, "abc"},
           {"\r\n\r\n", ""},
           // The first "=" ends the data.
           {"YQ==YWJj", "a"},
           {"YQ=YWJj", "a"},
           {"=YWJj", ""},
           {"YWJjZ=A", "abc"},
       }) {
    EXPECT_EQ(decode_whole<Base64Decoder>(c.in), c.want) << c.in;
    EXPECT_EQ(decode_bytewise<Base64Decoder>(c.in), c.want) << c.in;
  }
}

std::string base64_encode(std::string_view x) {
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < x.size(); i += 3) {
    std::uint32_t group = 0;
    const std::size_t n = std::min<std::size_t>(3, x.size() - i);
    for (std::size_t k = 0; k < 3; ++k)
      group = group << 8 | (k < n ? static_cast<unsigned char>(x[i + k]) : 0u);
    for (std::size_t k = 0; k < 4; ++k)
      out.push_back(k <= n ? kAlphabet[group >> (18 - 6 * k) & 63] : '=');
    if (out.size() % 78 == 76) out += "\r\n";
  }
  return out;
}

TEST(Base64, DecodesWhatWasEncoded) {
  std::mt19937 random(2045);
  for (int round = 0; round < 1000; ++round) {
    std::string x;
    for (std::size_t n = random() % 200; n > 0; --n) x.push_back(static_cast<char>(random()));
    const std::string encoded = base64_encode(x);
    EXPECT_EQ(decode_in_pieces<Base64Decoder>(encoded, random_pieces(encoded.size(), random)), x)
        << encoded;
  }
}

// Base64 that never ends keeps decoding as it comes, whatever its length.
TEST(Base64, StreamWithoutEndKeepsDecoding) {
  Base64Decoder decoder;
  const std::string piece(4096, 'Q');  // "QQQQ" is 0x41 0x04 0x10
  std::string out;
  for (int i = 0; i < 256; ++i) {
    out.clear();
    decoder.decode(piece, out);
    ASSERT_EQ(out.size(), 3072u);
  }
  EXPECT_EQ(out.substr(0, 3), "\x41\x04\x10");
  decoder.finish(out);
  out.clear();
  decoder.decode("YQ==", out);
  decoder.finish(out);
  decoder.decode("Yg", out);
  decoder.finish(out);
  EXPECT_EQ(out, "ab");
}

}  // namespace
}  // namespace text
