// Finding a text in what the pager shows: the bytes of the text, piece by piece through the
// sliding buffer, forward or backward. A needle is typed in UTF-8 and found in the charset each
// part of the text is shown in, by the program's one search rule (text/find.h): for every
// position of a match, the bytes that fold to what the needle folds to there are worked out from
// that rule once, so that a pass over the text compares bytes and folds nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pager/text_view.h"
#include "text/charset.h"

namespace pager {

// The bytes that may stand at one place of a match.
struct ByteSet {
  std::array<std::uint64_t, 4> bits{};
  std::vector<unsigned char> members;  // the same bytes, in order
  void add(unsigned char b);
  bool has(unsigned char b) const { return (bits[b >> 6] >> (b & 63)) & 1; }
};

// How a pass looks for the places where a match may begin: with SSE2 where the build has it
// (x86-64 unless ORVANE_PORTABLE; elsewhere the same as kPortable), or byte by byte. Both find
// the same; tests hold them to it.
enum class Scan { kFast, kPortable };

// A needle as the bytes of one charset can hold it: at each position of a match, the set of bytes
// that stand there in a match. In UTF-8 a position is a byte of the needle; in a single-byte
// charset (CP437 among them) a character of it.
class ByteFinder {
 public:
  // needle: valid UTF-8, as the search field gives it.
  ByteFinder(std::string_view needle, text::Charset charset);

  // False for an empty needle, one that is not valid UTF-8, or one with a character that no byte
  // of the charset shows: such a needle is found nowhere.
  bool can_match() const { return !sets_.empty(); }
  // Bytes a match spans.
  std::size_t length() const { return sets_.size(); }
  // Where the first (last) match wholly inside bytes begins, or npos.
  std::size_t find_first(std::string_view bytes) const { return find(bytes, false, Scan::kFast); }
  std::size_t find_last(std::string_view bytes) const { return find(bytes, true, Scan::kFast); }
  std::size_t find(std::string_view bytes, bool last, Scan scan) const;

  // Two places of a match whose sets a vector compare tests at once: one byte, or two that differ
  // in bit 5 alone (a letter's two cases in ASCII, in the ISO-8859 sets and in UTF-8's
  // continuation bytes), which b | mask == value tells.
  struct Anchor {
    std::size_t at = 0;
    unsigned char mask = 0, value = 0;
  };

 private:
  std::vector<ByteSet> sets_;  // one a position of a match; empty: nothing matches
  // The first and the last such place; none when no place of the needle is one (a needle of
  // CP437's accented letters alone), which leaves the byte-by-byte scan.
  std::optional<std::array<Anchor, 2>> anchors_;
};

// A needle and its finders, one for each charset it is looked for in, made when first needed.
class Needle {
 public:
  explicit Needle(std::string text = {}) : text_(std::move(text)) {}
  const std::string& text() const { return text_; }
  const ByteFinder& in(text::Charset charset) const;

 private:
  std::string text_;
  mutable std::array<std::optional<ByteFinder>, 5> finders_;
};

struct SearchResult {
  enum Outcome { kFound, kNotFound, kStopped };
  Outcome outcome = kNotFound;
  std::int64_t at = -1;  // the text offset where the match begins, for kFound
};

// Asked between pieces of a pass whether to give it up (the user pressed ESC).
using StopAsked = std::function<bool()>;

// The first match that begins at or after text offset from; the view's buffer slides over the
// text meanwhile (its edges keep their places in the text).
SearchResult search_forward(TextView& view, const Needle& needle, std::int64_t from,
                            const StopAsked& stop);
// The last match that begins before text offset before.
SearchResult search_backward(TextView& view, const Needle& needle, std::int64_t before,
                             const StopAsked& stop);

}  // namespace pager
