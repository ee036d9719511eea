// Decodes arbitrary header text, and encodes text as encoded words to decode it back. The input
// is one byte choosing the declared charset, one byte n and n control bytes, then the raw
// text. Checked: the decoded text is valid UTF-8 whatever the input; and the valid UTF-8 form
// of the raw text, encoded as B and Q words cut at the byte positions the control bytes give
// (mid-character too), in charset names of mixed case and with language tags, separated by
// blanks and folding, decodes to that text again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "testutil/encoders.h"
#include "text/convert.h"
#include "text/encoded_words.h"

namespace {

constexpr std::string_view kDeclared[] = {"",          "utf-8",       "iso-8859-1", "windows-1252",
                                          "shift_jis", "iso-2022-jp", "utf-16",     "x-unknown"};

void append_q(std::string_view bytes, bool lower_hex, std::string& out) {
  const char* digits = lower_hex ? "0123456789abcdef" : "0123456789ABCDEF";
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '!' ||
        c == '*' || c == '+' || c == '-' || c == '/') {
      out.push_back(ch);
    } else if (c == ' ') {
      out.push_back('_');
    } else {
      out += {'=', digits[c >> 4], digits[c & 15]};
    }
  }
}

// text as encoded words. Each control byte shapes one word: its low four bits the word's
// length in bytes less one, then B or Q, the blank after it, the charset name's case, a
// language tag.
std::string encode_words(std::string_view text, std::string_view control) {
  if (control.empty()) control = "\x07";
  std::string out;
  for (std::size_t k = 0; !text.empty(); ++k) {
    const auto c = static_cast<unsigned char>(control[k % control.size()]);
    const std::string_view part = text.substr(0, (c & 15) + 1u);
    text.remove_prefix(part.size());
    out += (c & 64) ? "=?utf-8" : "=?UTF-8";
    if (c & 128) out += "*de";
    if (c & 16) {
      out += "?B?";
      testutil::append_base64(part, out);
    } else {
      out += "?q?";
      append_q(part, (c & 64) != 0, out);
    }
    out += "?=";
    if (!text.empty()) out += (c & 32) ? "\r\n\t" : " ";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::string_view declared = kDeclared[input.byte() % std::size(kDeclared)];
  const std::string_view control = input.take(input.byte() % 17);
  const std::string_view raw = input.rest();

  const std::string decoded = text::decode_header_text(raw, declared);
  fuzz::check(text::valid_utf8(decoded), "the decoded text is valid UTF-8");

  std::string valid;
  text::to_utf8(raw, "utf-8", valid);
  fuzz::check(text::decode_header_text(encode_words(valid, control), declared) == valid,
              "text encoded as words decodes to itself");
  return 0;
}
