// The sliding text buffer: a 16384-byte window of four 4096-byte blocks over a text file of
// any size, with the page marked by two edges, top and bottom, and the four one-row moves.
// One record exists, text_view; only one text is paged at a time. The buffer always begins
// at a block boundary: buffer index i holds the file byte at first_block * 4096 + i.
// Between operations 0 <= top <= bottom <= filled <= 16384.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "pager/charset.h"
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
  int top = 0;                   // buffer index of the page's first row
  int bottom = 0;                // buffer index just past the page's last row
  int filled = 0;                // valid bytes at the front of buffer
  std::int64_t first_block = 0;  // file block the buffer begins with
  int rows_shown = 0;            // rows on the page, kept by the pager
  std::int64_t file_size = 0;    // taken at open; lowered when the file turns out shorter
  util::UniqueFd fd;             // the open file
  std::string path;
  std::int64_t bytes_read = 0;  // bytes read from the file since view_open
  // How the rows are cut and shown: CP437 after view_open; the pager sets the article's.
  Charset charset = Charset::kCp437;
  std::array<unsigned char, kBufferSize> buffer{};
};

extern TextView text_view;

// Shown before every read from the file ("Reading file"); set by the pager, may be null.
extern void (*reading_notice)();

// 0 on success; nonzero when the path names no readable regular file. On success the old
// file, if any, is closed and the edges and the buffer are reset; on failure the view is
// left as it was and no new descriptor stays open.
int view_open(TextView& view, const std::string& path);
// -1 for no row (out is then empty), 0 for a row, which goes into out (tabs expanded, at
// most width characters; width is at least 1). BOTTOM_DOWN and TOP_UP may read the file;
// BOTTOM_UP and TOP_DOWN stay between the edges and give no row only when no row lies there.
int read_row(TextView& view, std::string& out, int width, RowMove move);
// Puts both edges at the start of the file; keeps the buffer when it begins at block 0.
void view_home(TextView& view);
// Loads the end of the file and puts both edges up to rows rows above it.
void view_end(TextView& view, int rows, int width);
void view_close(TextView& view);

// The first row cut from line; returns the characters taken when the line is longer, else 0.
// In UTF-8 rows are cut by display columns (take_utf8_row) and counts are in bytes.
int cut_first_row(std::string_view line, int width, std::string& row,
                  Charset charset = Charset::kCp437);
// The last row of line; returns the characters taken by the rows before it.
int cut_last_row(std::string_view line, int width, std::string& row,
                 Charset charset = Charset::kCp437);

}  // namespace pager
