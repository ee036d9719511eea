// The sliding text buffer and the four one-row moves over it. Rows are cut from lines as
// the pager shows them: CR dropped, TAB to the next multiple of 8, every other byte one
// column (in UTF-8 text: the columns each character takes, charset.h). A file that turns out
// shorter than its recorded size ends where reading stopped.
#include "pager/text_view.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

#include "ui/unicode.h"

namespace pager {

TextView text_view;
void (*reading_notice)() = nullptr;

namespace {

constexpr unsigned char kLf = 0x0A;
constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kTab = 0x09;
constexpr int kKeptBytes = kBufferSize - kBlockSize;  // what a one-block slide keeps
constexpr int kTabStop = 8;

std::int64_t block_offset(std::int64_t block) { return block * kBlockSize; }

// File offset of buffer index i.
std::int64_t file_offset(const TextView& view, int i) { return block_offset(view.first_block) + i; }

// True for the bytes a row cut must look at one by one.
bool is_special(unsigned char b) { return b == kLf || b == kCr || b == kTab; }

// Length of the run of bytes at s that are no LF, CR or TAB, at most limit. Eight bytes are
// tested at a time for any byte below 14, the range where those three lie; the lowest
// flagged byte of a word is exact, so on a little-endian machine the scan goes on from it.
int plain_run(const unsigned char* s, int limit) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  int n = 0;
  for (; n + 8 <= limit; n += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, s + n, sizeof word);
    const std::uint64_t low = (word - kOnes * 14) & ~word & kHighBits;
    if (low != 0) {
      if constexpr (std::endian::native == std::endian::little) n += std::countr_zero(low) / 8;
      break;
    }
  }
  while (n < limit && !is_special(s[n])) ++n;
  return n;
}

// Column after a TAB met at col: the next multiple of 8, or the width when that comes first.
int tab_column(int col, int width) { return std::min(width, (col / kTabStop + 1) * kTabStop); }

// Cuts the first row from line: returns the characters it takes and, when row is not null,
// appends the row's text to it. Characters are taken while the column is below the width.
std::size_t take_row(std::string_view line, int width, std::string* row) {
  std::size_t i = 0;
  int col = 0;
  while (i < line.size() && col < width) {
    const std::size_t room = std::min(line.size() - i, static_cast<std::size_t>(width - col));
    const char* from = line.data() + i;
    const auto* tab = static_cast<const char*>(std::memchr(from, kTab, room));
    const std::size_t run = tab != nullptr ? static_cast<std::size_t>(tab - from) : room;
    if (row != nullptr) row->append(from, run);
    i += run;
    col += static_cast<int>(run);
    if (tab != nullptr) {  // the TAB lies before the width
      const int stop = tab_column(col, width);
      if (row != nullptr) row->append(static_cast<std::size_t>(stop - col), ' ');
      col = stop;
      ++i;
    }
  }
  return i;
}

// Drops what lies past the end of the file from the buffer and keeps the edges inside it.
// A buffer that begins past the end is emptied and moved to the block where the file ends.
void clip_to_file(TextView& view) {
  const std::int64_t room = view.file_size - block_offset(view.first_block);
  if (room < 0) {
    view.first_block = view.file_size / kBlockSize;
    view.filled = 0;
  } else if (room < view.filled) {
    view.filled = static_cast<int>(room);
  }
  view.top = std::min(view.top, view.filled);
  view.bottom = std::min(view.bottom, view.filled);
}

// Reads count bytes of the file into the buffer at index at; returns the bytes read. A read
// that comes up short lowers file_size to where the file really ends now; the caller then
// clips the buffer to it, so that nothing past the end is ever shown.
int read_into(TextView& view, int at, int count) {
  if (count <= 0) return 0;
  if (reading_notice != nullptr) reading_notice();
  const std::int64_t offset = file_offset(view, at);
  int done = 0;
  while (done < count) {
    const ssize_t n =
        ::pread(view.fd.get(), view.buffer.data() + at + done,
                static_cast<std::size_t>(count - done), static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<int>(n);
  }
  view.bytes_read += done;
  if (done < count) {
    std::int64_t real_end = offset + done;
    struct stat st {};
    if (::fstat(view.fd.get(), &st) == 0) real_end = std::min<std::int64_t>(real_end, st.st_size);
    view.file_size = std::min(view.file_size, real_end);
  }
  return done;
}

// Brings in the bytes at index filled when the file goes on there, dropping the first block
// of a full buffer. p is the edge being moved and shifts with the buffer. When the page
// spans more than the 12288 bytes a slide keeps, an edge that would fall out stops at 0.
// False when nothing could be read.
bool slide_forward(TextView& view, int& p) {
  if (view.filled == kBufferSize) {
    std::memmove(view.buffer.data(), view.buffer.data() + kBlockSize, kKeptBytes);
    ++view.first_block;
    view.top = std::max(0, view.top - kBlockSize);
    view.bottom = std::max(0, view.bottom - kBlockSize);
    p = std::max(0, p - kBlockSize);
    view.filled = kKeptBytes;
  }
  const std::int64_t left = view.file_size - file_offset(view, view.filled);
  const int want = static_cast<int>(std::min<std::int64_t>(kBufferSize - view.filled, left));
  const int got = read_into(view, view.filled, want);
  view.filled += got;
  clip_to_file(view);
  p = std::min(p, view.filled);
  return got > 0;
}

// Brings in the block before the buffer, dropping the last block. False when the file could
// not give that whole block (it has shrunk); the buffer is then clipped to what was read.
// An edge that would fall past the kept bytes stops at filled.
bool slide_backward(TextView& view) {
  const int keep = std::min(view.filled, kKeptBytes);
  std::memmove(view.buffer.data() + kBlockSize, view.buffer.data(), static_cast<std::size_t>(keep));
  --view.first_block;
  view.filled = kBlockSize + keep;
  view.top = std::min(view.top + kBlockSize, view.filled);
  view.bottom = std::min(view.bottom + kBlockSize, view.filled);
  const int got = read_into(view, 0, kBlockSize);
  clip_to_file(view);
  return got == kBlockSize;
}

// The UTF-8 part of a forward move at p, below end: takes a run of characters into the row, or
// the one character there whose bytes the run could not see whole (a CR inside it is passed
// over; at the buffer's end the next block is brought in for the bottom edge). 1 when it took
// something, 0 when the byte at p is for the general loop (below 0x80), -1 when the character
// at p does not fit the row.
int utf8_step(TextView& view, int& p, int end, bool bottom_edge, int width, RowCut& cut,
              std::string& out) {
  const unsigned char* run = view.buffer.data() + p;
  if (*run == kLf || *run == kCr || *run == kTab) return 0;
  const int n = utf8_run(run, end - p, width, cut);
  if (n > 0) {
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(n));
    p += n;
    return 1;
  }
  const unsigned char lead = view.buffer[static_cast<std::size_t>(p)];
  if (lead < 0x80) return 0;
  const int need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  std::array<unsigned char, 4> seq{};
  int got = 0;
  int off = 0;  // bytes from p looked at
  while (got < need) {
    if (p + off == end) {
      // Far from p the slide would drop it; such a run of CR bytes leaves the byte bad.
      if (!bottom_edge || off > kBlockSize || !slide_forward(view, p)) break;
      end = view.filled;
      continue;
    }
    const unsigned char b = view.buffer[static_cast<std::size_t>(p + off)];
    ++off;
    if (b == kCr && got > 0) continue;
    seq[static_cast<std::size_t>(got++)] = b;
  }
  const Utf8Char c = decode_utf8(seq.data(), static_cast<std::size_t>(got));
  const bool ok = c.status == Utf8Char::kOk;
  RowCut next = cut;
  if (utf8_columns(ok ? c.cp : ui::kReplacementChar, width, next) < 0) return -1;
  cut = next;
  out.append(reinterpret_cast<const char*>(seq.data()), ok ? static_cast<std::size_t>(got) : 1);
  p += ok ? off : 1;
  return 1;
}

// BOTTOM_DOWN and TOP_DOWN: passes the edge over the row that begins at it. The row is cut
// as it is met, which gives the rows of cutting the line's first 256 characters; the edge
// ends after the LF of a line that fits, or on the first character the row did not take.
int move_forward(TextView& view, std::string& out, int width, bool bottom_edge) {
  int p = bottom_edge ? view.bottom : view.top;
  RowCut cut;
  int& col = cut.col;
  bool any = false;  // a character or the LF of the line was passed
  out.clear();
  for (;;) {
    int end = 0;
    if (bottom_edge) {
      if (file_offset(view, p) >= view.file_size) break;
      if (p == view.filled) {
        if (!slide_forward(view, p)) break;
        continue;
      }
      end = view.filled;
    } else {
      if (p >= view.bottom) break;
      end = view.bottom;
    }
    if (view.charset == Charset::kUtf8) {
      const int step = utf8_step(view, p, end, bottom_edge, width, cut, out);
      if (step < 0) break;  // the character at p starts the next row
      if (step > 0) {
        any = true;
        continue;
      }
    } else if (col < width) {
      // Copy a run of plain bytes at once.
      const unsigned char* run = view.buffer.data() + p;
      const int n = plain_run(run, std::min(end - p, width - col));
      if (n > 0) {
        out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(n));
        col += n;
        p += n;
        any = true;
        continue;
      }
    }
    const unsigned char b = view.buffer[static_cast<std::size_t>(p)];
    if (b == kCr) {
      ++p;
      continue;
    }
    if (col >= width) {
      if (b == kLf) ++p;  // the line ends exactly at the width: one row
      break;
    }
    ++p;
    any = true;
    if (b == kLf) break;
    const int stop = tab_column(col, width);  // b is a TAB
    out.append(static_cast<std::size_t>(stop - col), ' ');
    col = stop;
    cut.base = false;
  }
  if (bottom_edge) {
    view.bottom = p;
  } else {
    view.top = p;
  }
  return any ? 0 : -1;
}

// Where a piece of a long UTF-8 line that would begin at begin does begin: back over up to
// kPieceExtra continuation bytes, to the first byte of the character, never below floor or
// past the line's start.
int utf8_piece_start(const unsigned char* data, int begin, int floor) {
  for (int extra = 0; extra < kPieceExtra && begin > floor && utf8_continuation(data[begin]) &&
                      data[begin - 1] != kLf;
       ++extra)
    --begin;
  return begin;
}

// Whether the backward collection of a piece of a long line goes on past kLinePiece bytes:
// in UTF-8, while the piece would begin inside a character.
bool piece_goes_on(const TextView& view, const char* piece, int n) {
  return view.charset == Charset::kUtf8 && n < kLinePiece + kPieceExtra &&
         utf8_continuation(static_cast<unsigned char>(piece[0]));
}

// The common case of a backward move, without copying: the line before the edge lies whole
// in the buffer, holds no CR and is no piece of a longer line reaching past the buffer. The
// row is cut from the buffer's bytes as the general move would; false when it must run.
bool move_backward_in_place(TextView& view, std::string& out, int width, bool top_edge) {
  const int floor = top_edge ? 0 : view.top;  // lowest index the move may look at
  int q = (top_edge ? view.top : view.bottom) - 1;
  if (q >= floor && view.buffer[static_cast<std::size_t>(q)] == kLf) --q;  // the line's own LF
  const int lowest = std::max(floor, q - kLinePiece + 1);
  if (q < lowest) return false;
  const unsigned char* data = view.buffer.data();
  const auto* lf = static_cast<const unsigned char*>(
      ::memrchr(data + lowest, kLf, static_cast<std::size_t>(q + 1 - lowest)));
  int begin = lf != nullptr ? static_cast<int>(lf - data) + 1 : lowest;
  if (lf == nullptr && view.charset == Charset::kUtf8) begin = utf8_piece_start(data, begin, floor);
  if (lf == nullptr && begin == 0 && top_edge && view.first_block > 0) {
    return false;  // the line goes on before the buffer
  }
  const auto length = static_cast<std::size_t>(q + 1 - begin);
  if (length == 0 || std::memchr(data + begin, kCr, length) != nullptr) return false;
  const int before =
      cut_last_row(std::string_view(reinterpret_cast<const char*>(data + begin), length), width,
                   out, view.charset);
  if (top_edge) {
    view.top = begin + before;
  } else {
    view.bottom = begin + before;
  }
  return true;
}

// BOTTOM_UP and TOP_UP: passes the edge back over the row that ends at it. The line before
// the edge is collected backward, at most 256 characters of it; its last row is the row met.
// For BOTTOM_UP the top is where the text begins, as the start of the file is for TOP_UP.
int move_backward(TextView& view, std::string& out, int width, bool top_edge) {
  if (move_backward_in_place(view, out, width, top_edge)) return 0;
  constexpr int kRoom = kLinePiece + kPieceExtra;
  std::array<char, kRoom> line;           // only the collected part is read
  std::array<std::int64_t, kRoom> where;  // file offset of each character collected
  int n = 0;                              // collected, kept at the back of line
  bool lf_passed = false;
  std::int64_t begin = 0;  // file offset where the collected line begins
  int p = (top_edge ? view.top : view.bottom) - 1;
  out.clear();
  for (;;) {
    if (n >= kLinePiece && !piece_goes_on(view, line.data() + (kRoom - n), n)) {
      begin = where[static_cast<std::size_t>(kRoom - n)];
      break;
    }
    if (!top_edge) {
      if (p < view.top) {
        if (n == 0 && !lf_passed) {
          view.bottom = view.top;
          return -1;
        }
        begin = file_offset(view, view.top);
        break;
      }
    } else if (p < 0) {
      if (view.first_block == 0) {
        if (n == 0 && !lf_passed) return -1;
        begin = 0;
        break;
      }
      if (!slide_backward(view)) return -1;
      p += kBlockSize;
      continue;
    }
    const unsigned char b = view.buffer[static_cast<std::size_t>(p)];
    if (b == kLf) {
      if (n == 0 && !lf_passed) {
        lf_passed = true;  // the LF that ends the line being read
        --p;
        continue;
      }
      begin = file_offset(view, p + 1);
      break;
    }
    if (b != kCr) {
      ++n;
      line[static_cast<std::size_t>(kRoom - n)] = static_cast<char>(b);
      where[static_cast<std::size_t>(kRoom - n)] = file_offset(view, p);
    }
    --p;
  }
  const std::size_t first = static_cast<std::size_t>(kRoom - n);
  const int before = cut_last_row(
      std::string_view(line.data() + first, static_cast<std::size_t>(n)), width, out, view.charset);
  const std::int64_t start = before == 0 ? begin : where[first + static_cast<std::size_t>(before)];
  const int edge = static_cast<int>(
      std::clamp<std::int64_t>(start - block_offset(view.first_block), 0, view.filled));
  if (top_edge) {
    view.top = std::min(edge, view.bottom);
  } else {
    view.bottom = std::max(edge, view.top);
  }
  return 0;
}

// Loads the buffer from block k on, up to 16384 bytes or the end of the file, keeping what
// it already holds of those bytes.
void load_from_block(TextView& view, std::int64_t k) {
  if (k != view.first_block) {
    const std::int64_t d = k - view.first_block;
    int keep = 0;
    if (d > 0 && d < kBufferSize / kBlockSize) {
      const int shift = static_cast<int>(d) * kBlockSize;
      keep = std::max(0, view.filled - shift);
      std::memmove(view.buffer.data(), view.buffer.data() + shift, static_cast<std::size_t>(keep));
    }
    view.filled = keep;
    view.first_block = k;
    view.top = view.bottom = 0;
  }
  const std::int64_t wanted = std::min<std::int64_t>(kBufferSize, view.file_size - block_offset(k));
  if (view.filled < wanted) {
    view.filled += read_into(view, view.filled, static_cast<int>(wanted - view.filled));
    clip_to_file(view);
  }
}

}  // namespace

int cut_first_row(std::string_view line, int width, std::string& row, Charset charset) {
  row.clear();
  const std::size_t taken = charset == Charset::kUtf8
                                ? take_utf8_row(line, std::max(width, 1), &row)
                                : take_row(line, std::max(width, 1), &row);
  return taken < line.size() ? static_cast<int>(taken) : 0;
}

int cut_last_row(std::string_view line, int width, std::string& row, Charset charset) {
  width = std::max(width, 1);
  const auto take = charset == Charset::kUtf8 ? take_utf8_row : take_row;
  std::size_t before = 0;
  for (;;) {
    const std::size_t taken = take(line.substr(before), width, nullptr);
    if (before + taken >= line.size()) break;
    before += taken;
  }
  row.clear();
  take(line.substr(before), width, &row);
  return static_cast<int>(before);
}

int view_open(TextView& view, const std::string& path) {
  struct stat st {};
  // stat first, so that a directory or a FIFO is refused before it is opened.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 1;
  util::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.is_open()) return 1;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return 1;
  view.fd = std::move(fd);
  view.path = path;
  view.file_size = st.st_size;
  view.top = view.bottom = view.filled = 0;
  view.first_block = 0;
  view.bytes_read = 0;
  view.charset = Charset::kCp437;
  return 0;
}

int read_row(TextView& view, std::string& out, int width, RowMove move) {
  width = std::max(width, 1);
  switch (move) {
    case BOTTOM_DOWN:
      return move_forward(view, out, width, true);
    case TOP_DOWN:
      return move_forward(view, out, width, false);
    case BOTTOM_UP:
      return move_backward(view, out, width, false);
    case TOP_UP:
      return move_backward(view, out, width, true);
  }
  out.clear();
  return -1;
}

void view_home(TextView& view) {
  if (view.first_block != 0) view.filled = 0;
  view.top = view.bottom = 0;
  view.first_block = 0;
}

void view_end(TextView& view, int rows, int width) {
  // A read that comes up short lowers file_size; the end is then looked for again, at most
  // a few times, since each retry starts from the size the file really has.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::int64_t size = view.file_size;
    // The smallest block from which 16384 bytes would pass the end of the file.
    const std::int64_t k =
        size < kBufferSize ? 0 : size / kBlockSize - (kBufferSize / kBlockSize - 1);
    load_from_block(view, k);
    if (view.file_size == size) break;
  }
  view.top = view.bottom = view.filled;
  std::string row;
  for (int i = 0; i < rows; ++i) {
    if (read_row(view, row, width, TOP_UP) != 0) break;
  }
  view.bottom = view.top;
}

void view_close(TextView& view) { view.fd.reset(); }

}  // namespace pager
