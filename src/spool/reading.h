// An article's reading view: the header fields the summary shows, decoded, one a line, an empty
// line, and the body as its reader wants it. A body with no transfer encoding and no parts, in a
// charset ORVANE shows as it is, is paged as it is stored, from its file, with nothing copied.
// Any other body is decoded once, when the view is made, into an unnamed temporary file in UTF-8
// (a part in UTF-8 as it is: the view shows a byte not valid there as one replacement glyph):
// quoted-printable and base64 undone for every text part, multipart walked (of an alternative the
// text/plain part alone; of any other kind each text part in order, and every other part as one
// line such as "[Attachment 2: image/png, ete.png, 34 KB]"), every part's charset converted, and
// format=flowed paragraphs joined and wrapped at the pager's width with their quote marks. Memory
// stays bounded whatever the article's size.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "spool/article.h"

namespace spool {

// A place of the reading view and the place of the stored article it shows; with linear, the
// places after both go on together byte for byte.
struct Anchor {
  std::int64_t reading = 0;
  std::int64_t stored = 0;
  bool linear = false;
};

class ReadingText {
 public:
  // The reading view of article (is_article set). Rows of format=flowed paragraphs are wrapped at
  // width columns. While a body is decoded, notice is called at its start and then after every
  // 256 KB of it. Nothing when the article's
  // file cannot be opened, or no temporary file can be made for a body that must be decoded.
  static std::optional<ReadingText> make(const Article& article, int width,
                                         const std::function<void()>& notice);

  // A PagedText over the view, on a descriptor of its own.
  PagedText page() const;
  // The place of the stored article that a place of the reading view shows, and back: as near
  // as the anchors tell (the start of a decoded line at worst).
  std::int64_t to_stored(std::int64_t reading) const;
  std::int64_t to_reading(std::int64_t stored) const;
  // Whether the body was decoded (else it is paged as stored).
  bool decoded() const { return decoded_; }

 private:
  PagedText text_;  // what page() hands out, but for the descriptor, which it dups
  bool decoded_ = false;
  std::vector<Anchor> anchors_;  // ascending in both places
};

// The reading view's head: the shown header lines of article, one a line, then an empty line.
std::string reading_head(const Article& article);

// Whether article's body is paged as it is stored in its reading view: a single text part (or no
// Content-Type) with no transfer encoding (or 7bit, 8bit, binary), not format=flowed, in no
// declared charset or one that ORVANE shows as it is.
bool body_as_stored(const Article& article);

}  // namespace spool
