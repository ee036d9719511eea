// RFC 3676 format=flowed, joined and re-wrapped.
#include "text/flowed.h"

#include <algorithm>

#include "text/charset.h"
#include "ui/unicode.h"

namespace text {
namespace {

constexpr std::string_view kSignatureSeparator = "-- ";
// A word is placed once it is this long, and a run of blanks counts as this many at most, so
// that what is held stays bounded whatever the text (no row is so wide).
constexpr std::size_t kWordMost = 64 * 1024;
constexpr std::size_t kBlanksMost = 1024;

// Display columns of UTF-8 bytes without spaces: a byte not valid there is one replacement
// glyph, a control character one glyph.
std::size_t columns(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t total = 0;
  for (std::size_t i = 0; i < n;) {
    const Utf8Char c = decode_utf8(s + i, n - i);
    if (c.status != Utf8Char::kOk) {
      ++total;
      ++i;
      continue;
    }
    total += c.cp < 0x20 || c.cp == 0x7F ? 1 : static_cast<std::size_t>(ui::char_columns(c.cp));
    i += static_cast<std::size_t>(c.length);
  }
  return total;
}

std::string quote_marks(std::size_t depth) { return std::string(depth, '>'); }

}  // namespace

FlowedText::FlowedText(int width, bool delsp)
    : width_(static_cast<std::size_t>(std::max(width, 1))), delsp_(delsp) {}

void FlowedText::line(std::string_view utf8_line, std::string& out) {
  std::size_t depth = 0;
  while (depth < utf8_line.size() && utf8_line[depth] == '>') ++depth;
  std::string_view content = utf8_line.substr(depth);
  if (!content.empty() && content.front() == ' ') content.remove_prefix(1);
  const bool signature = content == kSignatureSeparator;
  const bool flowed = !signature && !content.empty() && content.back() == ' ';

  if (open_ && (depth != depth_ || signature)) end_paragraph(out);
  if (!open_ && !flowed) {
    out += quote_marks(depth);
    if (depth > 0 && !content.empty()) out.push_back(' ');
    out.append(content);
    out.push_back('\n');
    return;
  }
  if (!open_) {
    open_ = true;
    depth_ = depth;
    prefix_ = depth > 0 ? quote_marks(depth) + ' ' : std::string();
  }
  if (flowed && delsp_) content.remove_suffix(1);
  add_text(content, out);
  if (!flowed) end_paragraph(out);
}

void FlowedText::add_text(std::string_view text, std::string& out) {
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      end_word(out);
      spaces_ = std::min(spaces_ + 1, kBlanksMost);
      ++i;
      continue;
    }
    const std::size_t end = std::min({text.find(' ', i), text.size(), i + kWordMost});
    const std::string_view part = text.substr(i, end - i);
    word_.append(part);
    word_columns_ += columns(part);
    i = end;
    if (word_.size() >= kWordMost) end_word(out);  // memory stays bounded: placed as it is
  }
}

void FlowedText::end_word(std::string& out) {
  if (word_.empty()) return;
  if (first_word_) {  // the paragraph's own indentation stays
    line_ = prefix_;
    line_.append(spaces_, ' ');
    line_columns_ = prefix_.size() + spaces_;
    first_word_ = false;
  } else if (line_columns_ + spaces_ + word_columns_ <= width_ || prefix_.size() >= width_) {
    // Fits, or the quote marks leave no room at all: then the paragraph is one line, which
    // keeps the output as long as the input, not one copy of the marks for each word.
    line_.append(spaces_, ' ');
    line_columns_ += spaces_;
  } else {
    out += line_;
    out.push_back('\n');
    line_ = prefix_;
    line_columns_ = prefix_.size();
  }
  line_ += word_;
  line_columns_ += word_columns_;
  word_.clear();
  word_columns_ = 0;
  spaces_ = 0;
}

void FlowedText::end_paragraph(std::string& out) {
  end_word(out);
  if (first_word_) line_ = quote_marks(depth_);  // a paragraph of blanks alone
  out += line_;
  out.push_back('\n');
  open_ = false;
  line_.clear();
  line_columns_ = 0;
  first_word_ = true;
  spaces_ = 0;
}

void FlowedText::finish(std::string& out) {
  if (open_) end_paragraph(out);
}

}  // namespace text
