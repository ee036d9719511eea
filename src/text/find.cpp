// Case-folded search: the text is folded into a scratch buffer piece by piece and searched with
// memmem, which the C library makes fast.
#include "text/find.h"

#include <algorithm>
#include <cstring>

namespace text {
namespace {

constexpr unsigned char kLatinLead = 0xC3;  // UTF-8 lead byte of U+00C0 to U+00FF

unsigned char fold_byte(unsigned char c, bool after_c3) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + ('a' - 'A'));
  // U+00C0 to U+00DE, less U+00D7 (the multiplication sign): their small forms are 0x20 on.
  if (after_c3 && c >= 0x80 && c <= 0x9E && c != 0x97) return static_cast<unsigned char>(c + 0x20);
  return c;
}

}  // namespace

void append_folded(std::string_view text, std::string& out, bool after_c3) {
  const std::size_t start = out.size();
  out.resize(start + text.size());
  char* to = out.data() + start;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    to[i] = static_cast<char>(fold_byte(c, after_c3));
    after_c3 = c == kLatinLead;
  }
}

TextFinder::TextFinder(std::string_view needle) {
  append_folded(needle, needle_);
  for (char c : needle_) {
    if (static_cast<unsigned char>(c) >= 0x80) ascii_ = false;
  }
}

std::size_t TextFinder::find_in(std::string_view text) const {
  if (needle_.empty() || text.size() < needle_.size()) return std::string_view::npos;
  scratch_.clear();
  append_folded(text, scratch_);
  const void* at = ::memmem(scratch_.data(), scratch_.size(), needle_.data(), needle_.size());
  return at == nullptr ? std::string_view::npos
                       : static_cast<std::size_t>(static_cast<const char*>(at) - scratch_.data());
}

bool StreamFinder::feed(std::string_view piece) {
  if (found_ || finder_.empty()) return found_;
  const std::size_t keep = finder_.needle_.size() - 1;
  // The tail is kept as it came, so that folding it again with the piece sees a lead byte
  // split from its continuation.
  joined_.assign(tail_);
  joined_.append(piece);
  found_ = finder_.find_in(joined_) != std::string_view::npos;
  // At least one byte, so that a C3 before the cut is seen.
  const std::size_t tail = std::min(joined_.size(), std::max<std::size_t>(keep, 1));
  tail_.assign(joined_, joined_.size() - tail, tail);
  return found_;
}

}  // namespace text
