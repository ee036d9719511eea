// The sliding text buffer and the four one-row moves over it. Rows are cut from lines by the
// row cut (row_cut.h): CR dropped wherever it stands, TAB to the next multiple of 8; in a
// wire-format file the final dot line and the first of two dots that begin a line are passed over
// as well. A file that turns out shorter than its recorded size ends where reading stopped.
#include "pager/text_view.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

#include "spool/wire_format.h"
namespace pager {

namespace {

constexpr unsigned char kLf = 0x0A;
constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kDot = 0x2E;
constexpr int kKeptBytes = kBufferSize - kBlockSize;  // what a one-block slide keeps

std::int64_t block_offset(std::int64_t block) { return block * kBlockSize; }

// File offset of buffer index i.
std::int64_t file_offset(const TextView& view, std::int64_t i) {
  return block_offset(view.first_block) + i;
}

// The smallest block from which 16384 bytes would pass the end of a file of size bytes: a
// buffer loaded from there reaches the end and holds at least 12288 bytes of it.
std::int64_t end_block(std::int64_t size) {
  return size < kBufferSize ? 0 : size / kBlockSize - (kBufferSize / kBlockSize - 1);
}

// The lowest block from which a buffer still reaches text offset at: one loaded from there holds
// as many of the bytes before at as it can.
std::int64_t block_ending_at(std::int64_t at) {
  return std::max<std::int64_t>(0, (at - 1) / kBlockSize - (kBufferSize / kBlockSize - 1));
}

// Drops what lies past the end of the file from the buffer and keeps the edges within the
// file. A buffer that begins past the end is emptied and moved to the block where the file
// ends.
void clip_to_file(TextView& view) {
  const std::int64_t top = std::min(file_offset(view, view.top), view.file_size);
  const std::int64_t bottom = std::min(file_offset(view, view.bottom), view.file_size);
  const std::int64_t room = view.file_size - block_offset(view.first_block);
  if (room < 0) {
    view.first_block = view.file_size / kBlockSize;
    view.filled = 0;
  } else if (room < view.filled) {
    view.filled = static_cast<int>(room);
  }
  view.top = top - block_offset(view.first_block);
  view.bottom = bottom - block_offset(view.first_block);
}

// Reads count bytes of the text at offset into out (the prefix's from memory, the rest from the
// file); returns the bytes read. A read that comes up short lowers file_size to where the file
// really ends now; a caller that read into
// the buffer then clips it, so that nothing past the end is ever shown.
int read_at(TextView& view, std::int64_t offset, unsigned char* out, int count) {
  if (count <= 0) return 0;
  const auto prefix = static_cast<std::int64_t>(view.prefix.size());
  int done = 0;
  if (offset < prefix) {  // the prefix's part, from memory
    done = static_cast<int>(std::min<std::int64_t>(count, prefix - offset));
    std::memcpy(out, view.prefix.data() + offset, static_cast<std::size_t>(done));
    if (done == count) return done;
  }
  if (view.on_read) view.on_read();
  const int from_file = done;
  while (done < count) {
    const std::int64_t at = view.from + offset + done - prefix;  // in the file
    const ssize_t n = ::pread(view.fd.get(), out + done, static_cast<std::size_t>(count - done),
                              static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<int>(n);
  }
  view.bytes_read += done - from_file;
  if (done < count) {
    std::int64_t real_end = offset + done;
    struct stat st {};
    if (::fstat(view.fd.get(), &st) == 0)
      real_end = std::min<std::int64_t>(real_end, prefix + st.st_size - view.from);
    view.file_size = std::min(view.file_size, real_end);
  }
  return done;
}

// Reads count bytes of the file into the buffer at index at.
int read_into(TextView& view, int at, int count) {
  return read_at(view, file_offset(view, at), view.buffer.data() + at, count);
}

// The file byte just before buffer index 0, for a buffer beyond block 0; -1 when it cannot
// be read. It is kept from the slides that drop it and read only when nothing kept it.
int byte_before_buffer(TextView& view) {
  if (view.before_block != view.first_block) {
    unsigned char b = 0;
    if (read_at(view, block_offset(view.first_block) - 1, &b, 1) != 1) return -1;
    view.before_block = view.first_block;
    view.before_byte = b;
  }
  return view.before_byte;
}

// Whether buffer index p (0 to filled) begins a line of the file.
bool at_line_start(TextView& view, std::int64_t p) {
  if (p > 0) return view.buffer[static_cast<std::size_t>(p - 1)] == kLf;
  return view.first_block == 0 || byte_before_buffer(view) == kLf;
}

// Whether the byte at buffer index p is the dot that the wire form puts before a line that
// begins with a dot: a dot that begins a line and is followed by another within the text.
// The next byte must be in the buffer.
bool is_doubling_dot(TextView& view, std::int64_t p) {
  if (!view.wire || p + 1 >= view.filled ||
      file_offset(view, p) < static_cast<std::int64_t>(view.prefix.size()))
    return false;
  const auto i = static_cast<std::size_t>(p);
  return spool::doubled_dot(view.buffer[i], view.buffer[i + 1]) &&
         file_offset(view, p + 1) < text_end(view) && at_line_start(view, p);
}

// Brings in the bytes at index filled when the file goes on there, dropping the first block
// of a full buffer. p is the edge being moved and shifts with the buffer, as both edges do;
// an edge that falls out of the buffer keeps its place in the file. False when nothing could
// be read.
bool slide_forward(TextView& view, std::int64_t& p) {
  if (view.filled == kBufferSize) {
    // The whole blocks before the page go at once (one at least; a top already outside the
    // buffer holds none), but no more than the file can make up for, so that the buffer keeps
    // at least 12288 bytes.
    const std::int64_t left = view.file_size - file_offset(view, view.filled);
    const std::int64_t before_page = (view.top >= 0 ? std::min(view.top, p) : p) / kBlockSize;
    const int blocks = static_cast<int>(std::min<std::int64_t>(
        std::clamp<std::int64_t>(before_page, 1, kBufferSize / kBlockSize), 1 + left / kBlockSize));
    const int shift = blocks * kBlockSize;
    view.before_byte = view.buffer[static_cast<std::size_t>(shift - 1)];
    view.before_block = view.first_block + blocks;
    std::memmove(view.buffer.data(), view.buffer.data() + shift,
                 static_cast<std::size_t>(kBufferSize - shift));
    view.first_block += blocks;
    view.top -= shift;
    view.bottom -= shift;
    p -= shift;
    view.filled = kBufferSize - shift;
  }
  const std::int64_t left = view.file_size - file_offset(view, view.filled);
  const int want = static_cast<int>(std::min<std::int64_t>(kBufferSize - view.filled, left));
  const int got = read_into(view, view.filled, want);
  view.filled += got;
  clip_to_file(view);
  p = std::min<std::int64_t>(p, view.filled);
  return got > 0;
}

// Brings in the block before the buffer, dropping the last block. False when the file could
// not give that whole block (it has shrunk); the buffer is then clipped to what was read.
bool slide_backward(TextView& view) {
  const int keep = std::min(view.filled, kKeptBytes);
  std::memmove(view.buffer.data() + kBlockSize, view.buffer.data(), static_cast<std::size_t>(keep));
  --view.first_block;
  view.filled = kBlockSize + keep;
  view.top += kBlockSize;
  view.bottom += kBlockSize;
  const int got = read_into(view, 0, kBlockSize);
  clip_to_file(view);
  return got == kBlockSize;
}

// Loads the buffer from block k on, up to 16384 bytes or the end of the file, keeping what
// it already holds of those bytes. The edges keep their places in the file.
void load_from_block(TextView& view, std::int64_t k) {
  if (k != view.first_block) {
    const std::int64_t d = k - view.first_block;
    int keep = 0;
    if (d > 0 && d < kBufferSize / kBlockSize) {
      const int shift = static_cast<int>(d) * kBlockSize;
      keep = std::max(0, view.filled - shift);
      if (keep > 0) {
        view.before_byte = view.buffer[static_cast<std::size_t>(shift - 1)];
        view.before_block = k;
      }
      std::memmove(view.buffer.data(), view.buffer.data() + shift, static_cast<std::size_t>(keep));
    }
    view.filled = keep;
    view.top -= block_offset(d);
    view.bottom -= block_offset(d);
    view.first_block = k;
  }
  const std::int64_t wanted = std::min<std::int64_t>(kBufferSize, view.file_size - block_offset(k));
  if (view.filled < wanted) {
    view.filled += read_into(view, view.filled, static_cast<int>(wanted - view.filled));
    clip_to_file(view);
  }
}

// Loads the blocks around p, an index outside the buffer, so that it lies inside with the
// bytes after it (forward) or before it; p is moved with the buffer.
void load_around(TextView& view, std::int64_t& p, bool forward) {
  const std::int64_t at = file_offset(view, p);
  std::int64_t k = forward ? at / kBlockSize : block_ending_at(at);
  k = std::max<std::int64_t>(0, std::min(k, end_block(view.file_size)));
  load_from_block(view, k);
  p = at - block_offset(view.first_block);
}

// The UTF-8 character whose first byte stands at buffer index p and whose bytes the run at p did
// not hold whole: a CR splits them, or the buffer ends before them. Its bytes are gathered past
// CR bytes and, while the text goes on, past the buffer's end (the buffer then slides), and cut in
// a run of their own. p ends on the first byte the row does not take; after the character and the
// CR bytes passed over when it takes all of it.
CutResult gather_character(TextView& view, std::int64_t& p, std::int64_t stop, int width,
                           RowCut& cut, std::string& row) {
  const unsigned char lead = view.buffer[static_cast<std::size_t>(p)];
  const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  std::array<char, 4> bytes{};
  std::array<std::int64_t, 4> at{};  // the file offset of each byte gathered
  std::size_t got = 0;
  std::int64_t q = p;  // the next byte to look at
  while (got < need && file_offset(view, q) < stop) {
    if (q >= view.filled) {
      if (!slide_forward(view, q)) break;
      continue;
    }
    const unsigned char b = view.buffer[static_cast<std::size_t>(q)];
    if (got > 0 && b == kCr) {
      ++q;
      continue;
    }
    if (got > 0 && !text::utf8_continuation(b)) break;
    at[got] = file_offset(view, q);
    bytes[got++] = static_cast<char>(b);
    ++q;
  }
  const CutResult r =
      cut_row(std::string_view(bytes.data(), got), width, view.row_charset, cut, &row);
  p = r.taken < got ? at[r.taken] - block_offset(view.first_block) : q;
  return r;
}

// Where a piece of a long UTF-8 line that would begin at begin does begin: back over up to
// kPieceExtra continuation bytes, to the first byte of the character, never below floor or
// past the line's start.
std::int64_t utf8_piece_start(const unsigned char* data, std::int64_t begin, std::int64_t floor) {
  for (int extra = 0; extra < kPieceExtra && begin > floor &&
                      text::utf8_continuation(data[begin]) && data[begin - 1] != kLf;
       ++extra)
    --begin;
  return begin;
}

// Whether the backward collection of a piece of a long line goes on past kLinePiece bytes:
// in UTF-8, while the piece would begin inside a character.
bool piece_goes_on(const TextView& view, const char* piece, int n) {
  return view.row_charset == text::Charset::kUtf8 && n < kLinePiece + kPieceExtra &&
         text::utf8_continuation(static_cast<unsigned char>(piece[0]));
}

// BOTTOM_DOWN and TOP_DOWN: passes the edge over the row that begins at it, up to the end of the
// text (BOTTOM_DOWN) or the bottom edge (TOP_DOWN). The row is cut as it is met, which gives the
// rows of cutting the line from its start; the edge ends after the LF of a line that fits, or on
// the first character the row did not take. A row that lies whole in the buffer as it stands is
// handed out as the buffer's bytes; any other is built in scratch.
int move_forward(TextView& view, std::string_view& out, std::string& scratch, int width,
                 bool bottom_edge) {
  std::int64_t p = bottom_edge ? view.bottom : view.top;
  // File offset where the move stops; the end of the text is known after the first read.
  auto limit = [&view, bottom_edge] {
    return bottom_edge ? text_end(view) : file_offset(view, view.bottom);
  };
  scratch.clear();
  out = {};
  if (file_offset(view, p) >= limit()) return -1;
  view.row_charset = charset_at(view, file_offset(view, p));
  if (p < 0 || p > view.filled) load_around(view, p, true);
  RowCut cut;
  bool any = false;    // a character or the LF of the line was passed
  bool built = false;  // the row so far is in scratch; else it is the buffer's bytes from `from`
  std::int64_t from = p;
  std::size_t length = 0;
  auto build = [&] {
    if (built) return;
    scratch.assign(reinterpret_cast<const char*>(view.buffer.data() + from), length);
    built = true;
  };
  // A line that begins with a doubled dot shows one: the first is passed over.
  if (view.wire) {
    if (p == view.filled) slide_forward(view, p);
    if (p < view.filled && view.buffer[static_cast<std::size_t>(p)] == kDot) {
      if (p + 1 == view.filled && file_offset(view, p + 1) < limit()) slide_forward(view, p);
      if (is_doubling_dot(view, p)) ++p;
    }
    from = p;
  }
  for (;;) {
    const std::int64_t stop = limit();
    if (file_offset(view, p) >= stop) break;
    if (p >= view.filled) {
      if (length > 0) build();
      if (!slide_forward(view, p)) break;
      if (!built) from = p;
      continue;
    }
    const std::int64_t end =
        std::min<std::int64_t>(view.filled, stop - block_offset(view.first_block));
    const bool more = file_offset(view, end) < stop;
    const std::string_view run(reinterpret_cast<const char*>(view.buffer.data() + p),
                               static_cast<std::size_t>(end - p));
    const CutResult r =
        cut_row(run, width, view.row_charset, cut, built ? &scratch : nullptr, more);
    if (!built) length += r.taken;
    p += static_cast<std::int64_t>(r.taken);
    any = any || r.taken > 0;
    if (r.full) break;
    if (r.rebuilt && !built) {  // stopped before a TAB: the row is built from here on
      build();
      continue;
    }
    if (p == end) continue;
    const unsigned char b = view.buffer[static_cast<std::size_t>(p)];
    if (b == kLf ||
        (b == kCr && p + 1 < end && view.buffer[static_cast<std::size_t>(p + 1)] == kLf)) {
      p += b == kLf ? 1 : 2;
      any = true;
      break;
    }
    build();
    if (b == kCr) {
      ++p;
      continue;
    }
    // The first byte of a UTF-8 character that the run did not hold whole.
    const CutResult c = gather_character(view, p, stop, width, cut, scratch);
    any = any || c.taken > 0;
    if (c.full) break;
  }
  (bottom_edge ? view.bottom : view.top) = p;
  out = built ? std::string_view(scratch)
              : std::string_view(reinterpret_cast<const char*>(view.buffer.data() + from), length);
  return any ? 0 : -1;
}

// The piece of the line before the edge that a backward move cuts its row from, when it lies
// whole in the buffer as it stands: no CR in it but the one of a CR LF end, no doubled dot of a
// wire-format file at its start, and not reaching down to where the buffer begins while the text
// may go on below. Sets begin to its buffer index; false when it must be collected.
bool piece_in_buffer(const TextView& view, bool top_edge, std::int64_t& begin,
                     std::string_view& piece) {
  std::int64_t floor = top_edge ? 0 : view.top;        // lowest index the move may look at
  bool more_below = top_edge && view.first_block > 0;  // the text goes on below the floor
  if (floor < 0) {
    floor = 0;
    more_below = true;
  }
  const unsigned char* data = view.buffer.data();
  std::int64_t q = (top_edge ? view.top : view.bottom) - 1;
  if (q >= floor && data[q] == kLf) --q;  // the line's own LF
  if (q >= floor && data[q] == kCr) --q;  // and the CR before it
  const std::int64_t lowest = std::max(floor, q - kLinePiece + 1);
  if (q < lowest) return false;
  const auto* lf = static_cast<const unsigned char*>(
      ::memrchr(data + lowest, kLf, static_cast<std::size_t>(q + 1 - lowest)));
  begin = lf != nullptr ? lf - data + 1 : lowest;
  if (lf == nullptr && view.row_charset == text::Charset::kUtf8)
    begin = utf8_piece_start(data, begin, floor);
  if (lf == nullptr && begin == floor && more_below) return false;  // the line may go on below
  const auto length = static_cast<std::size_t>(q + 1 - begin);
  if (length == 0 || std::memchr(data + begin, kCr, length) != nullptr) return false;
  if (view.wire && data[begin] == kDot) return false;
  piece = std::string_view(reinterpret_cast<const char*>(data + begin), length);
  return true;
}

// BOTTOM_UP and TOP_UP: passes the edge back over the row that ends at it. The line before
// the edge is collected backward, at most 256 characters of it; its last row is the row met.
// For BOTTOM_UP the top is where the text begins, as the start of the file is for TOP_UP.
int move_backward(TextView& view, std::string& out, int width, bool top_edge) {
  out.clear();
  if (top_edge ? file_offset(view, view.top) <= 0 : view.bottom <= view.top) {
    if (!top_edge) view.bottom = view.top;
    return -1;
  }
  std::int64_t edge = top_edge ? view.top : view.bottom;
  view.row_charset = charset_at(view, file_offset(view, edge) - 1);  // the line before the edge
  if (edge < 0 || edge > view.filled) load_around(view, edge, false);
  std::int64_t& moved = top_edge ? view.top : view.bottom;
  std::int64_t in_place = 0;
  std::string_view piece;
  if (piece_in_buffer(view, top_edge, in_place, piece)) {
    moved = in_place + static_cast<std::int64_t>(cut_last_row(piece, width, out, view.row_charset));
    return 0;
  }
  constexpr int kRoom = kLinePiece + kPieceExtra;
  std::array<char, kRoom> line;           // only the collected part is read
  std::array<std::int64_t, kRoom> where;  // file offset of each character collected
  int n = 0;                              // collected, kept at the back of line
  bool lf_passed = false;
  std::int64_t begin = 0;  // file offset where the collected line begins
  std::int64_t p = edge - 1;
  for (;;) {
    if (n >= kLinePiece && !piece_goes_on(view, line.data() + (kRoom - n), n)) {
      begin = where[static_cast<std::size_t>(kRoom - n)];
      break;
    }
    if (!top_edge && p < view.top) {
      if (n == 0 && !lf_passed) {
        view.bottom = view.top;
        return -1;
      }
      begin = file_offset(view, view.top);
      break;
    }
    if (p < 0) {  // TOP_UP, or BOTTOM_UP with the top before the buffer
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
    if (b != kCr && !(b == kDot && is_doubling_dot(view, p))) {
      ++n;
      line[static_cast<std::size_t>(kRoom - n)] = static_cast<char>(b);
      where[static_cast<std::size_t>(kRoom - n)] = file_offset(view, p);
    }
    --p;
  }
  const std::size_t first = static_cast<std::size_t>(kRoom - n);
  const std::size_t before =
      cut_last_row(std::string_view(line.data() + first, static_cast<std::size_t>(n)), width, out,
                   view.row_charset);
  const std::int64_t start = before == 0 ? begin : where[first + before];
  const std::int64_t at = start - block_offset(view.first_block);
  if (top_edge) {
    view.top = std::min(at, view.bottom);
  } else {
    view.bottom = std::max(at, view.top);
  }
  return 0;
}
}  // namespace

std::int64_t text_end(const TextView& view) {
  return view.wire_end >= 0 ? std::min(view.wire_end, view.file_size) : view.file_size;
}

int view_open(TextView& view, spool::PagedText text) {
  struct stat st {};
  if (!text.fd.is_open() || ::fstat(text.fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return 1;
  const auto prefix = static_cast<std::int64_t>(text.prefix.size());
  view.fd = std::move(text.fd);
  view.path = std::move(text.name);
  view.prefix = std::move(text.prefix);
  view.from = std::min<std::int64_t>(text.from, st.st_size);
  view.file_size = prefix + st.st_size - view.from;
  view.top = view.bottom = view.filled = 0;
  view.first_block = 0;
  view.bytes_read = 0;
  view.charset = view.row_charset = text.charset;
  view.wire = text.wire;
  view.wire_end = text.wire ? prefix + text.wire_end - view.from : -1;
  view.before_block = -1;
  return 0;
}

int read_row(TextView& view, std::string_view& row, std::string& scratch, int width, RowMove move) {
  width = std::max(width, 1);
  switch (move) {
    case BOTTOM_DOWN:
    case TOP_DOWN:
      return move_forward(view, row, scratch, width, move == BOTTOM_DOWN);
    case BOTTOM_UP:
    case TOP_UP: {
      const int result = move_backward(view, scratch, width, move == TOP_UP);
      row = scratch;
      return result;
    }
  }
  scratch.clear();
  row = scratch;
  return -1;
}

int read_row(TextView& view, std::string& out, int width, RowMove move) {
  std::string_view row;
  const int result = read_row(view, row, out, width, move);
  if (row.data() != out.data()) out.assign(row);
  return result;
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
    load_from_block(view, end_block(size));
    if (view.file_size == size) break;
  }
  view.top = view.bottom = text_end(view) - block_offset(view.first_block);
  std::string row;
  for (int i = 0; i < rows; ++i) {
    if (read_row(view, row, width, TOP_UP) != 0) break;
  }
  view.bottom = view.top;
}

void view_seek(TextView& view, std::int64_t at) {
  at = std::clamp<std::int64_t>(at, 0, text_end(view));
  // Two blocks before it, for the start of its line.
  const std::int64_t k =
      std::clamp<std::int64_t>(at / kBlockSize - 2, 0, end_block(view.file_size));
  load_from_block(view, k);
  const std::int64_t p =
      std::clamp<std::int64_t>(at - block_offset(view.first_block), 0, view.filled);
  std::int64_t q = p;
  while (q > 0 && view.buffer[static_cast<std::size_t>(q - 1)] != kLf) --q;
  if (q == 0 && view.first_block > 0) {  // a line longer than the bytes held: where it was
    q = p;
    if (charset_at(view, file_offset(view, q)) == text::Charset::kUtf8)
      while (q < view.filled && text::utf8_continuation(view.buffer[static_cast<std::size_t>(q)]))
        ++q;
  }
  view.top = view.bottom = q;
}

std::int64_t top_offset(const TextView& view) { return file_offset(view, view.top); }

std::int64_t bottom_offset(const TextView& view) { return file_offset(view, view.bottom); }

text::Charset charset_at(const TextView& view, std::int64_t offset) {
  return offset < static_cast<std::int64_t>(view.prefix.size()) ? view.prefix_charset
                                                                : view.charset;
}

bool line_ends_at(TextView& view, std::int64_t at) {
  if (at <= 0 || at >= text_end(view)) return true;
  const std::int64_t i = at - 1 - block_offset(view.first_block);
  if (i >= 0 && i < view.filled) return view.buffer[static_cast<std::size_t>(i)] == kLf;
  unsigned char b = 0;
  return read_at(view, at - 1, &b, 1) != 1 || b == kLf;
}

std::string_view view_bytes_from(TextView& view, std::int64_t at) {
  if (at < 0 || at >= text_end(view)) return {};
  load_from_block(view, at / kBlockSize);
  const auto prefix = static_cast<std::int64_t>(view.prefix.size());
  const std::int64_t end =
      std::min(at < prefix ? prefix : text_end(view), file_offset(view, view.filled));
  if (end <= at) return {};
  return {reinterpret_cast<const char*>(view.buffer.data() + (at - block_offset(view.first_block))),
          static_cast<std::size_t>(end - at)};
}

std::string_view view_bytes_before(TextView& view, std::int64_t at) {
  at = std::min(at, text_end(view));
  if (at <= 0) return {};
  load_from_block(view, block_ending_at(at));
  const auto prefix = static_cast<std::int64_t>(view.prefix.size());
  const std::int64_t begin = std::max(at > prefix ? prefix : 0, block_offset(view.first_block));
  const std::int64_t end = std::min(at, file_offset(view, view.filled));
  if (end <= begin) return {};
  return {
      reinterpret_cast<const char*>(view.buffer.data() + (begin - block_offset(view.first_block))),
      static_cast<std::size_t>(end - begin)};
}

void view_close(TextView& view) { view.fd.reset(); }

}  // namespace pager
