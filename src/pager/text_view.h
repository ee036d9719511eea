// The sliding text buffer: a 16384-byte window of four 4096-byte blocks over a text file of
// any size, with the page marked by two edges, top and bottom, and the four one-row moves.
// The pager owns one record while it shows a text. The buffer always begins
// at a block boundary: buffer index i holds the file byte at first_block * 4096 + i, and the
// edges are counted the same way. Between operations top <= bottom and filled <= 16384, and
// the edges lie in the buffer (0 <= top <= bottom <= filled) unless a page has spanned more
// than the 12288 bytes a one-block slide keeps, which only long runs of CR bytes make (or
// moves of one edge alone, far away from the other). An edge may then lie outside the
// buffer; a move from such an edge first loads the blocks around it.
//
// A file in the wire form some news servers store articles in (every line ends in CR LF, a
// line that begins with a dot has that dot doubled, and a line holding a single dot ends the
// file) shows the rows of the article it stands for: the doubling dots and the final dot line
// are passed over like CR bytes. The text's form and charset come with it (spool::PagedText).
//
// The text paged is a prefix held in memory (the reading view's head, in UTF-8) followed by the
// file's bytes from an offset on. Offsets, file_size and the edges count the text so made: the
// prefix first. Rows never run from the prefix into the file: the prefix ends with a LF.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "pager/row_cut.h"
#include "spool/article.h"
#include "text/charset.h"
#include "util/unique_fd.h"

namespace pager {

inline constexpr int kBlockSize = 4096;
inline constexpr int kBufferSize = 16384;
inline constexpr int kLinePiece = 256;  // characters of a line examined at a time
// In UTF-8 a piece is kLinePiece bytes, and up to this many more when it would begin inside a
// character: it then begins at the character's first byte.
inline constexpr int kPieceExtra = 3;

enum RowMove : int { BOTTOM_DOWN = 0, BOTTOM_UP = 1, TOP_DOWN = 2, TOP_UP = 3 };

struct TextView {
  int window = 0;                // layer window id of the pager's text window
  std::int64_t top = 0;          // buffer index of the page's first row
  std::int64_t bottom = 0;       // buffer index just past the page's last row
  int filled = 0;                // valid bytes at the front of buffer
  std::int64_t first_block = 0;  // file block the buffer begins with
  int rows_shown = 0;            // rows on the page, kept by the pager
  std::int64_t file_size = 0;    // of the text: taken at open; lowered when the file shrinks
  util::UniqueFd fd;             // the open file
  std::string path;              // what the title row names
  std::string prefix;            // the text's first bytes, held in memory
  std::int64_t from = 0;         // the file's byte that follows the prefix
  std::int64_t bytes_read = 0;   // bytes read from the file since view_open
  text::Charset charset = text::Charset::kCp437;        // how the file's rows are cut and shown
  text::Charset prefix_charset = text::Charset::kUtf8;  // and the prefix's
  text::Charset row_charset = text::Charset::kCp437;    // the charset of the row read last
  bool wire = false;                                    // the file's bytes are in the wire form
  std::int64_t wire_end = -1;  // where a wire-format text's final dot line begins, else -1
  // Called before every read from the file, so that the caller can say so ("Reading file").
  std::function<void()> on_read;
  // The file byte just before the buffer, once read for the buffer beginning at before_block.
  std::int64_t before_block = -1;
  unsigned char before_byte = 0;
  std::array<unsigned char, kBufferSize> buffer{};
};

// Opens the text, taking its file: 0 on success; nonzero when the file is no regular file. On
// success the old file, if any, is closed and the edges and the buffer are reset; on failure the
// view is left as it was. on_read is kept.
int view_open(TextView& view, spool::PagedText text);
// -1 for no row (out is then empty), 0 for a row, which goes into out (tabs expanded, at
// most width characters; width is at least 1). BOTTOM_DOWN and TOP_UP may read the file;
// BOTTOM_UP and TOP_DOWN stay between the edges and give no row only when no row lies there.
int read_row(TextView& view, std::string& out, int width, RowMove move);
// read_row without a copy: row is left on the row's bytes in the buffer, or on scratch when the
// row had to be built there. It stays valid until the next call on the view or on scratch.
int read_row(TextView& view, std::string_view& row, std::string& scratch, int width, RowMove move);
// Puts both edges at the start of the file; keeps the buffer when it begins at block 0.
void view_home(TextView& view);
// Loads the end of the file and puts both edges up to rows rows above it.
void view_end(TextView& view, int rows, int width);
// Puts both edges at the start of the line that holds text offset `at`, when that start lies
// within the bytes loaded around it, else at `at` (on a character's first byte).
void view_seek(TextView& view, std::int64_t at);
// The text offsets of the page's first row and of the row below the page.
std::int64_t top_offset(const TextView& view);
std::int64_t bottom_offset(const TextView& view);
void view_close(TextView& view);

// The charset of the text at offset: the prefix's or the file's.
text::Charset charset_at(const TextView& view, std::int64_t offset);
// Whether a row that ends at text offset `at` ends its line there: at is where the text begins or
// ends, or follows a LF. May read the byte before at.
bool line_ends_at(TextView& view, std::int64_t at);

// For a pass over the text's bytes (a search): the bytes from text offset `at` on that the buffer
// holds once it is loaded from at's block, up to where the text ends, and from the prefix up to
// where the prefix ends, so that a piece is all in one charset. Over 12 KB unless the text or the
// prefix ends first; empty at the end of the text. Valid until the next call on the view.
std::string_view view_bytes_from(TextView& view, std::int64_t at);
// The same backward: the bytes before offset `at` that the buffer holds once it is loaded to end at
// or past at, from where the buffer begins or, past the prefix, from where the prefix ends.
std::string_view view_bytes_before(TextView& view, std::int64_t at);

// Where the text shown ends: the file's size, or where a wire-format file's final dot line
// begins. The share read is counted against it.
std::int64_t text_end(const TextView& view);

}  // namespace pager
