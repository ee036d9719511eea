// Finding a text in decoded text, the one rule every search follows: case is ignored for the
// ASCII letters and the Latin-1 letters (A-Z and À-Þ but ×, as UTF-8), bytes are compared
// otherwise as they stand. Folding keeps every byte where it is, so a place found in the folded
// text is the same place in the text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// Appends text folded to out: ASCII capitals made small, and in UTF-8 the Latin-1 capitals
// (C3 80 to C3 9E but C3 97) made their small forms (C3 A0 to C3 BE). after_c3 says that the
// byte before text was C3 (text goes on from an earlier piece).
void append_folded(std::string_view text, std::string& out, bool after_c3 = false);

// append_folded for a text in which only ASCII matters (an ASCII needle is looked for): the ASCII
// capitals alone made small, a pass the compiler can do many bytes at a time.
void append_ascii_folded(std::string_view text, std::string& out);

// A text to look for, folded once.
class TextFinder {
 public:
  explicit TextFinder(std::string_view needle);

  bool empty() const { return needle_.empty(); }
  // Whether needle is ASCII alone. Such a needle is found alike in every charset that keeps
  // ASCII in its place (UTF-8, the ISO-8859 sets, windows-1252), since no byte of a character
  // beyond ASCII can match it there.
  bool ascii() const { return ascii_; }
  // Where needle first stands in text (UTF-8, or any such charset when ascii()), or npos. An
  // empty needle is found nowhere.
  std::size_t find_in(std::string_view text) const;
  // Appends text folded as this needle needs it (after_c3 as for append_folded), or folds n bytes
  // at text where they stand.
  void fold(std::string_view text, std::string& out, bool after_c3 = false) const;
  void fold_in_place(char* text, std::size_t n, bool after_c3) const;

 private:
  friend class StreamFinder;
  std::string needle_;  // folded
  bool ascii_ = true;
  mutable std::string scratch_;
};

// Looks for a finder's needle in a text that comes in pieces of any size: a needle split
// between two pieces is found.
class StreamFinder {
 public:
  explicit StreamFinder(const TextFinder& finder) : finder_(finder) {}
  // Takes the next piece; true when the needle stands in what was taken so far.
  bool feed(std::string_view piece);
  // The same for a piece the caller does not need again: it is folded where it stands, which
  // spares a copy of it.
  bool feed_in_place(char* piece, std::size_t size);
  // Starts a new text.
  void reset() {
    tail_.clear();
    after_c3_ = false;
    found_ = false;
  }

 private:
  const TextFinder& finder_;
  std::string tail_;       // the last bytes taken, folded: as many as a needle split here needs
  std::string buffer_;     // the tail and the piece, folded
  bool after_c3_ = false;  // the last byte taken was C3
  bool found_ = false;
};

}  // namespace text
