// The sliding text buffer: a 16384-byte window of four 4096-byte blocks over a text file of
// any size, with the page marked by two edges, top and bottom, and the four one-row moves.
// One record exists, text_view; only one text is paged at a time.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace pager {

inline constexpr int kBlockSize = 4096;
inline constexpr int kBufferSize = 16384;
inline constexpr int kLinePiece = 256;  // characters of a line examined at a time

enum RowMove : int { BOTTOM_DOWN = 0, BOTTOM_UP = 1, TOP_DOWN = 2, TOP_UP = 3 };

struct TextView {
  int window = 0;             // layer window id of the pager's text window
  int top = 0;                // buffer index of the page's first row
  int bottom = 0;             // buffer index just past the page's last row
  int filled = 0;             // valid bytes at the front of buffer
  std::int64_t first_block = 0;  // file block the buffer begins with
  int rows_shown = 0;         // rows on the page, kept by the pager
  std::int64_t file_size = 0;
  int fd = -1;                // the open file, or -1
  std::string path;
  std::array<unsigned char, kBufferSize> buffer{};
};

extern TextView text_view;

// Shown before every read from the file ("Reading file"); set by the pager, may be null.
extern void (*reading_notice)();

// 0 on success; nonzero when the path names no readable regular file.
int view_open(TextView& view, const std::string& path);
// -1 for no row, 0 for a row, which goes into out (tabs expanded, at most width characters).
int read_row(TextView& view, std::string& out, int width, RowMove move);
void view_home(TextView& view);
void view_end(TextView& view, int rows, int width);
void view_close(TextView& view);

// The first row cut from line; returns the characters taken when the line is longer.
int cut_first_row(std::string_view line, int width, std::string& row);
// The last row of line; returns the characters taken by the rows before it.
int cut_last_row(std::string_view line, int width, std::string& row);

}  // namespace pager
