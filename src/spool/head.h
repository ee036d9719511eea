// An article's head read as RFC 5322 defines it: the header fields up to the first empty line,
// folded fields unfolded, every physical line whole however long. Lines are read as text mode
// reads them (CR bytes dropped, a Ctrl-Z byte the end of the file). The head is read in blocks
// from the file's start and never past the block that holds its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <forward_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace spool {

// A field of a head, in text the Head it belongs to holds: valid while that Head lives, moved
// or not.
struct HeaderField {
  std::string_view name;  // as written, without the colon
  // The field's line, name and colon included, unfolded: each continuation line joined to the
  // line before it with the blanks it begins with, a TAB among them as a blank; no line end.
  std::string_view line;
  // The body: what follows the colon, as line holds it.
  std::string_view body() const;
};

struct Head {
  std::vector<HeaderField> fields;  // in the article's order
  std::int64_t body_offset = 0;     // file offset where the body begins (after the empty line)
  std::span<char> first_block;      // the file's first read, up to kHeadBlock bytes; the head's
                                    // own, its body's bytes free to change
  bool ended = false;               // the file ended (or a Ctrl-Z came) within the head

  // The first field named name (ASCII case ignored), or null.
  const HeaderField* field(std::string_view name) const;

  // What fields and first_block point into: the first block as read, which holds most lines
  // whole, and the lines that were not (across two blocks, after the first, folded, with CR
  // bytes inside). A node list, so that no line moves once made.
  std::unique_ptr<char[]> held_block;
  std::forward_list<std::string> held_lines;

  Head() = default;
  Head(Head&&) = default;  // what fields point into moves along unchanged
  Head& operator=(Head&&) = default;
  Head(const Head&) = delete;  // a copy's fields would point into the original
  Head& operator=(const Head&) = delete;
};

inline constexpr std::size_t kHeadBlock = 4096;
// The longest head read: a file with no empty line within its first kHeadMost bytes has no head
// (no fields, its body at offset 0), so that a huge file that is no article is not read whole.
inline constexpr std::size_t kHeadMost = 8 * 1024 * 1024;
// The most of a field's line that is kept; the rest is read past and dropped.
inline constexpr std::size_t kFieldKept = 64 * 1024;

// Reads the head of the open file fd (from its current position, which must be its start).
Head read_head(int fd);

// read_head keeping only the fields named in names (ASCII case ignored), and first_block only
// when keep_first_block: for a reader that wants a few fields of many heads.
Head read_head(int fd, std::span<const std::string_view> names, bool keep_first_block = false);

// A head from bytes already at hand (the whole file, or all of its head): for tests and for the
// heads of MIME parts.
Head parse_head(std::string_view bytes);

// The value of parameter name (ASCII case ignored) of a structured field body such as
// Content-Type's ("text/plain; charset=UTF-8; format=flowed"): unquoted, and for the RFC 2231
// forms (name*=charset'lang'%XX..., and continuations name*0*=, name*1=, ...) joined and
// percent-decoded, its charset given in charset (empty for a plain value). Nothing when the field
// has no such parameter.
struct Parameter {
  std::string value;
  std::string charset;
};
std::optional<Parameter> field_parameter(std::string_view body, std::string_view name);

// The media type of a Content-Type body, lower case ("text/plain"); empty when there is none.
std::string media_type(std::string_view body);

}  // namespace spool
