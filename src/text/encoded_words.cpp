// RFC 2047 encoded words in header text, and the raw text around them.
#include "text/encoded_words.h"

#include <optional>

#include "text/charset.h"
#include "text/convert.h"
#include "text/transfer.h"

namespace text {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A byte of a charset name as Utf8Converter takes them.
bool charset_char(char c) {
  return alnum(c) || c == '.' || c == '_' || c == ':' || c == '+' || c == '-';
}

bool base64_char(char c) { return alnum(c) || c == '+' || c == '/'; }

bool blank_or_line_end(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool all_blank(std::string_view s) {
  for (const char c : s)
    if (!blank_or_line_end(c)) return false;
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The bytes of a B word's text; false when it is not well-formed base64 (missing padding is
// forgiven, a group of one character is not).
bool decode_b(std::string_view text, std::string& bytes) {
  std::size_t data = text.size();
  while (data > 0 && text[data - 1] == '=' && text.size() - data < 2) --data;
  const std::size_t padding = text.size() - data;
  if (data == 0 || data % 4 == 1 || (padding > 0 && text.size() % 4 != 0)) return false;
  for (std::size_t i = 0; i < data; ++i)
    if (!base64_char(text[i])) return false;
  Base64Decoder decoder;
  decoder.decode(text, bytes);
  decoder.finish(bytes);
  return true;
}

// The bytes of a Q word's text; false at a "=" without two hex digits after it.
bool decode_q(std::string_view text, std::string& bytes) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '_') {
      bytes.push_back(' ');
    } else if (c != '=') {
      bytes.push_back(c);
    } else {
      const int high = i + 1 < text.size() ? hex_value(text[i + 1]) : -1;
      const int low = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
      if (high < 0 || low < 0) return false;
      bytes.push_back(static_cast<char>(high << 4 | low));
      i += 2;
    }
  }
  return true;
}

struct Word {
  std::string_view charset;  // without a language tag
  std::string bytes;         // what the text encodes
  std::size_t end;           // just past its "?="
};

// The well-formed encoded word that starts at raw[at] ("=?"), if it is one.
std::optional<Word> parse_word(std::string_view raw, std::size_t at) {
  const std::size_t n = raw.size();
  std::size_t i = at + 2;
  const std::size_t charset_from = i;
  while (i < n && charset_char(raw[i])) ++i;
  const std::string_view charset = raw.substr(charset_from, i - charset_from);
  if (i < n && raw[i] == '*') {
    ++i;
    while (i < n && (alnum(raw[i]) || raw[i] == '-')) ++i;
  }
  if (charset.empty() || i + 2 >= n || raw[i] != '?' || raw[i + 2] != '?') return std::nullopt;
  const char encoding = lower(raw[i + 1]);
  if (encoding != 'b' && encoding != 'q') return std::nullopt;
  i += 3;
  const std::size_t text_from = i;
  while (i < n && raw[i] > ' ' && raw[i] < 0x7F && raw[i] != '?') ++i;
  if (i == text_from || i + 1 >= n || raw[i] != '?' || raw[i + 1] != '=') return std::nullopt;
  const std::string_view text = raw.substr(text_from, i - text_from);
  Word word{charset, {}, i + 2};
  if (!(encoding == 'b' ? decode_b(text, word.bytes) : decode_q(text, word.bytes)))
    return std::nullopt;
  return word;
}

// Raw bytes outside encoded words, as the contract above says.
void show_text(std::string_view bytes, std::string_view declared_charset, std::string& out) {
  if (valid_utf8(bytes)) {
    out.append(bytes);
    return;
  }
  if (own_charset(declared_charset) != Charset::kUtf8 && to_utf8(bytes, declared_charset, out))
    return;
  to_utf8(bytes, "windows-1252", out);
}

}  // namespace

std::string decode_header_text(std::string_view raw, std::string_view declared_charset) {
  std::string out;
  // The run of adjacent words in one charset being gathered, and its converter.
  std::optional<Utf8Converter> converter;
  std::string_view run_charset;
  std::string run_bytes;
  bool in_run = false;
  const auto end_run = [&] {
    if (!in_run) return;
    converter->convert(run_bytes, out);
    converter->finish(out);
    run_bytes.clear();
    in_run = false;
  };

  std::size_t text_from = 0;  // the raw text not yet shown starts here
  for (std::size_t at = raw.find("=?"); at != std::string_view::npos; at = raw.find("=?", at)) {
    std::optional<Word> word = parse_word(raw, at);
    if (!word) {
      ++at;
      continue;
    }
    const std::string_view between = raw.substr(text_from, at - text_from);
    const bool adjacent = in_run && all_blank(between);
    if (!adjacent || !equal_nocase(word->charset, run_charset)) {
      if (!converter || !equal_nocase(word->charset, run_charset)) {
        std::optional<Utf8Converter> next = Utf8Converter::open(word->charset);
        if (!next) {  // an unknown charset: the word stays text
          at = word->end;
          continue;
        }
        end_run();
        converter = std::move(next);
      } else {
        end_run();
      }
      if (!adjacent) show_text(between, declared_charset, out);
      run_charset = word->charset;
      in_run = true;
    }
    run_bytes += word->bytes;
    text_from = at = word->end;
  }
  end_run();
  show_text(raw.substr(text_from), declared_charset, out);
  return out;
}

}  // namespace text
