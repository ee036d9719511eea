// Case-folded search: the text is folded into a scratch buffer piece by piece and searched with
// memmem, which the C library makes fast.
#include "text/find.h"

#include <algorithm>
#include <cstdint>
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

// Folds n bytes from from to to (the same place, or n bytes that do not overlap it).
void fold_latin(const char* from, char* to, std::size_t n, bool after_c3) {
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(from[i]);
    to[i] = static_cast<char>(fold_byte(c, after_c3));
    after_c3 = c == kLatinLead;
  }
}

// The ASCII capitals alone, eight bytes at a time: 0x20 added to each byte from 'A' to 'Z',
// found by the carries of two sums on its low seven bits (a byte from 0x80 on is left as it is).
void fold_ascii(const char* from, char* to, std::size_t n) {
  constexpr std::uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, from + i, sizeof word);
    const std::uint64_t low = word & ~kHighs;
    const std::uint64_t from_a = low + kOnes * (0x80 - 'A');      // high bit: at least 'A'
    const std::uint64_t past_z = low + kOnes * (0x80 - 'Z' - 1);  // high bit: past 'Z'
    word |= (from_a & ~past_z & ~word & kHighs) >> 2;
    std::memcpy(to + i, &word, sizeof word);
  }
  for (; i < n; ++i) {
    const auto c = static_cast<unsigned char>(from[i]);
    to[i] = static_cast<char>(static_cast<unsigned char>(c - 'A') < 26 ? c | 0x20 : c);
  }
}

}  // namespace

void append_folded(std::string_view text, std::string& out, bool after_c3) {
  const std::size_t start = out.size();
  out.resize(start + text.size());
  fold_latin(text.data(), out.data() + start, text.size(), after_c3);
}

void append_ascii_folded(std::string_view text, std::string& out) {
  const std::size_t start = out.size();
  out.resize(start + text.size());
  fold_ascii(text.data(), out.data() + start, text.size());
}

void TextFinder::fold(std::string_view text, std::string& out, bool after_c3) const {
  // No byte of an ASCII needle is one of a Latin letter's, so only ASCII need be folded for it.
  if (ascii_)
    append_ascii_folded(text, out);
  else
    append_folded(text, out, after_c3);
}

void TextFinder::fold_in_place(char* text, std::size_t n, bool after_c3) const {
  if (ascii_)
    fold_ascii(text, text, n);
  else
    fold_latin(text, text, n, after_c3);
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
  fold(text, scratch_);
  const void* at = ::memmem(scratch_.data(), scratch_.size(), needle_.data(), needle_.size());
  return at == nullptr ? std::string_view::npos
                       : static_cast<std::size_t>(static_cast<const char*>(at) - scratch_.data());
}

bool StreamFinder::feed(std::string_view piece) {
  if (found_ || finder_.empty() || piece.empty()) return found_;
  const std::string& needle = finder_.needle_;
  buffer_.assign(tail_);
  finder_.fold(piece, buffer_, after_c3_);
  after_c3_ = static_cast<unsigned char>(piece.back()) == kLatinLead;
  found_ = ::memmem(buffer_.data(), buffer_.size(), needle.data(), needle.size()) != nullptr;
  // As many bytes as a needle that begins here and goes on in the next piece can have taken.
  const std::size_t tail = std::min(buffer_.size(), needle.size() - 1);
  tail_.assign(buffer_, buffer_.size() - tail, tail);
  return found_;
}

bool StreamFinder::feed_in_place(char* piece, std::size_t size) {
  if (found_ || finder_.empty() || size == 0) return found_;
  const std::string& needle = finder_.needle_;
  finder_.fold_in_place(piece, size, after_c3_);
  after_c3_ = static_cast<unsigned char>(piece[size - 1]) == kLatinLead;
  // A needle that begins in the tail and ends in this piece, then one within the piece.
  const std::size_t keep = needle.size() - 1;
  buffer_.assign(tail_);
  buffer_.append(piece, std::min(size, keep));
  found_ = ::memmem(buffer_.data(), buffer_.size(), needle.data(), needle.size()) != nullptr ||
           ::memmem(piece, size, needle.data(), needle.size()) != nullptr;
  if (size >= keep) {
    tail_.assign(piece + size - keep, keep);
  } else {
    tail_.append(piece, size);
    tail_.erase(0, tail_.size() - std::min(tail_.size(), keep));
  }
  return found_;
}

}  // namespace text
