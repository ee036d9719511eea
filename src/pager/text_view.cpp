// The sliding text buffer and the four one-row moves over it. Rows are cut from lines as
// the pager shows them: CR dropped, TAB to the next multiple of 8, every other byte one
// column (in UTF-8 text: the columns each character takes, charset.h); in a wire-format file
// the final dot line and the first of two dots that begin a line are passed over as well. A file
// that turns out shorter than its recorded size ends where reading stopped.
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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ui/unicode.h"

namespace pager {

TextView text_view;
void (*reading_notice)() = nullptr;

namespace {

constexpr unsigned char kLf = 0x0A;
constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kTab = 0x09;
constexpr unsigned char kDot = 0x2E;
constexpr int kKeptBytes = kBufferSize - kBlockSize;  // what a one-block slide keeps
constexpr int kTabStop = 8;
constexpr int kHeadProbe = 512;  // first piece read to find a first line away from the buffer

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

// True for the bytes a row cut must look at one by one.
bool is_special(unsigned char b) { return b == kLf || b == kCr || b == kTab; }

// Length of the run of bytes at s that are no LF, CR or TAB (with kAscii, and below 0x80: in
// UTF-8 text what such a run passes is one-column characters only), at most limit; readable
// bytes (at least limit) may be looked at. With SSE2, sixteen bytes are compared at a time, the
// last sixteen reaching past limit when they are readable; otherwise eight bytes are tested at
// a time for any byte below 14, the range where those three lie (or above 0x7F): the lowest
// flagged byte of a word is exact, so on a little-endian machine the scan goes on from it.
template <bool kAscii>
[[gnu::always_inline]] inline int run_of(const unsigned char* s, int limit, int readable) {
  int n = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8(static_cast<char>(kLf));
  const __m128i cr = _mm_set1_epi8(static_cast<char>(kCr));
  const __m128i tab = _mm_set1_epi8(static_cast<char>(kTab));
  for (; n < limit && n + 16 <= readable; n += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n));
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)),
                               _mm_cmpeq_epi8(v, tab));
    if constexpr (kAscii) hit = _mm_or_si128(hit, v);  // the high bit of bytes from 0x80
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask != 0) return std::min(limit, n + std::countr_zero(mask));
  }
  if (n >= limit) return limit;
#else
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  for (; n + 8 <= limit; n += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, s + n, sizeof word);
    std::uint64_t low = (word - kOnes * 14) & ~word & kHighBits;
    if constexpr (kAscii) low |= word & kHighBits;
    if (low != 0) {
      if constexpr (std::endian::native == std::endian::little) n += std::countr_zero(low) / 8;
      break;
    }
  }
#endif
  (void)readable;
  while (n < limit && !(kAscii && s[n] >= 0x80) && !is_special(s[n])) ++n;
  return n;
}

[[gnu::always_inline]] inline int plain_run(const unsigned char* s, int limit, int readable) {
  return run_of<false>(s, limit, readable);
}
[[gnu::always_inline]] inline int ascii_run(const unsigned char* s, int limit, int readable) {
  return run_of<true>(s, limit, readable);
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
  view.marked = std::min(view.marked, view.filled);
  view.top = top - block_offset(view.first_block);
  view.bottom = bottom - block_offset(view.first_block);
}

// Reads count bytes of the file at offset into out; returns the bytes read. A read that
// comes up short lowers file_size to where the file really ends now; a caller that read into
// the buffer then clips it, so that nothing past the end is ever shown.
int read_at(TextView& view, std::int64_t offset, unsigned char* out, int count) {
  if (count <= 0) return 0;
  if (reading_notice != nullptr) reading_notice();
  int done = 0;
  while (done < count) {
    const ssize_t n = ::pread(view.fd.get(), out + done, static_cast<std::size_t>(count - done),
                              static_cast<off_t>(offset + done));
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

// Reads count bytes of the file into the buffer at index at. The marks of the bytes from two
// before at on no longer hold.
int read_into(TextView& view, int at, int count) {
  view.marked = std::min(view.marked, std::max(0, at - 2));
  return read_at(view, file_offset(view, at), view.buffer.data() + at, count);
}

// The buffer's bytes moved shift bytes (a whole number of blocks) toward its start: the marks
// that still hold move with them.
void shift_marks(TextView& view, int shift) {
  if (view.marked <= shift) {
    view.marked = 0;
    return;
  }
  const int words = shift / 64;
  const int kept = (view.marked + 63) / 64 - words;
  std::memmove(view.marks.data(), view.marks.data() + words,
               static_cast<std::size_t>(kept) * sizeof(Utf8Marks));
  view.marked -= shift;
}

// Decides, at the first read of the file, whether it is in the wire form. What the buffer
// holds is looked at first; the file's first line or last five bytes are read only when the
// other part already matches.
void classify(TextView& view) {
  if (view.format != TextFormat::kUnknown) return;
  view.format = TextFormat::kNative;
  view.wire_end = -1;
  const std::int64_t size = view.file_size;
  const auto trailer = static_cast<std::int64_t>(kWireTrailer.size());
  if (size < trailer) return;
  const std::int64_t from = block_offset(view.first_block);
  const auto* data = reinterpret_cast<const char*>(view.buffer.data());
  if (from == 0 && !wire_first_line(std::string_view(data, static_cast<std::size_t>(view.filled))))
    return;
  if (from + view.filled >= size && from <= size - trailer) {
    const auto at = static_cast<std::size_t>(size - trailer - from);
    if (std::string_view(data + at, kWireTrailer.size()) != kWireTrailer) return;
  } else {
    std::array<unsigned char, kWireTrailer.size()> last{};
    if (read_at(view, size - trailer, last.data(), static_cast<int>(last.size())) != trailer ||
        std::memcmp(last.data(), kWireTrailer.data(), last.size()) != 0)
      return;
  }
  if (from != 0) {
    // The first line, read apart from the buffer: a short piece, and the rest of the first
    // 16384 bytes only when the piece holds no LF.
    std::array<unsigned char, kWireHeadBytes> head;
    const int want = static_cast<int>(std::min<std::int64_t>(size, kWireHeadBytes));
    int got = read_at(view, 0, head.data(), std::min(want, kHeadProbe));
    if (got == kHeadProbe && std::memchr(head.data(), kLf, kHeadProbe) == nullptr)
      got += read_at(view, got, head.data() + got, want - got);
    if (!wire_first_line(std::string_view(reinterpret_cast<const char*>(head.data()),
                                          static_cast<std::size_t>(got))))
      return;
  }
  if (view.file_size != size) return;  // the file changed under the probes
  view.format = TextFormat::kWire;
  view.wire_end = size - kWireEndLine;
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
  if (view.format != TextFormat::kWire || p + 1 >= view.filled) return false;
  const auto i = static_cast<std::size_t>(p);
  return view.buffer[i] == kDot && view.buffer[i + 1] == kDot &&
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
    shift_marks(view, shift);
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
  classify(view);
  return got > 0;
}

// Brings in the block before the buffer, dropping the last block. False when the file could
// not give that whole block (it has shrunk); the buffer is then clipped to what was read.
bool slide_backward(TextView& view) {
  const int keep = std::min(view.filled, kKeptBytes);
  std::memmove(view.buffer.data() + kBlockSize, view.buffer.data(), static_cast<std::size_t>(keep));
  view.marked = 0;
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
      shift_marks(view, shift);
    } else {
      view.marked = 0;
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
  classify(view);
}

// Loads the blocks around p, an index outside the buffer, so that it lies inside with the
// bytes after it (forward) or before it; p is moved with the buffer.
void load_around(TextView& view, std::int64_t& p, bool forward) {
  const std::int64_t at = file_offset(view, p);
  std::int64_t k =
      forward ? at / kBlockSize
              : std::max<std::int64_t>(0, (at - 1) / kBlockSize - (kBufferSize / kBlockSize - 1));
  k = std::max<std::int64_t>(0, std::min(k, end_block(view.file_size)));
  load_from_block(view, k);
  p = at - block_offset(view.first_block);
}

// The UTF-8 character at buffer index p that a run could not see whole: its bytes are
// completed past CR bytes and, for the bottom edge, past the end of the buffer, the next block
// brought in (p shifts with the buffer). 1 when the row takes it (p is then past it), -1 when
// it does not fit the row.
int utf8_char(TextView& view, std::int64_t& p, std::int64_t stop, bool bottom_edge, int width,
              RowCut& cut, std::string& out) {
  const unsigned char lead = view.buffer[static_cast<std::size_t>(p)];
  const int need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  std::array<unsigned char, 4> seq{};
  int got = 0;
  int off = 0;  // bytes from p looked at
  while (got < need) {
    const std::int64_t end =
        std::min<std::int64_t>(view.filled, stop - block_offset(view.first_block));
    if (p + off >= end) {
      // Far from p the slide would drop it; such a run of CR bytes leaves the byte bad.
      if (!bottom_edge || off > kBlockSize || p + off < view.filled || !slide_forward(view, p))
        break;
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

// Where a piece of a long UTF-8 line that would begin at begin does begin: back over up to
// kPieceExtra continuation bytes, to the first byte of the character, never below floor or
// past the line's start.
std::int64_t utf8_piece_start(const unsigned char* data, std::int64_t begin, std::int64_t floor) {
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

// The TABs of a row that has none (CP437 rows with TABs are cut the general way).
const RowTabs kNoTabs{};

// The row of n bytes at from with its TABs (tabs) turned into spaces.
[[gnu::noinline]] void assign_with_tabs(std::string& out, const char* from, int n,
                                        const RowTabs& tabs) {
  out.clear();
  int at = 0;
  for (int t = 0; t < tabs.count; ++t) {
    const int tab = tabs.at[static_cast<std::size_t>(t)];
    out.append(from + at, static_cast<std::size_t>(tab - at));
    out.append(static_cast<std::size_t>(tabs.spaces[static_cast<std::size_t>(t)]), ' ');
    at = tab + 1;
  }
  out.append(from + at, static_cast<std::size_t>(n - at));
}

// Ends a move in place: the row is the n bytes at buffer index p, its TABs (tabs) turned into
// spaces, and the edge passes next. A row without TABs is handed out as the buffer's bytes;
// one with TABs is built in scratch.
[[gnu::always_inline]] inline void take_in_place(TextView& view, std::string_view& row,
                                                 std::string& scratch, bool bottom_edge,
                                                 std::int64_t p, int n, int next,
                                                 const RowTabs& tabs) {
  const char* from = reinterpret_cast<const char*>(view.buffer.data() + p);
  if (tabs.count == 0) {
    row = std::string_view(from, static_cast<std::size_t>(n));
  } else {
    assign_with_tabs(scratch, from, n, tabs);
    row = scratch;
  }
  (bottom_edge ? view.bottom : view.top) = p + next;
}

// move_forward_in_place for UTF-8 text, from buffer index p with the move to stop at end: the
// row is cut from the marks of the buffer's bytes (utf8_row), which are made here as far as
// the buffer is filled; where they do not know its bytes, the row is one run of characters
// (utf8_run) followed by the line's LF or CR LF, or by a byte below 0x80 or a whole character
// that the full row does not take.
bool utf8_forward_in_place(TextView& view, std::string_view& out, std::string& scratch, int width,
                           bool bottom_edge, std::int64_t p, std::int64_t end) {
  const unsigned char* data = view.buffer.data() + p;
  const int limit = static_cast<int>(end - p);
  const int readable = kBufferSize - static_cast<int>(p);
  int next = 0;  // bytes the edge passes
  RowTabs tabs;
  if (view.marked < view.filled) {
    mark_utf8(view.buffer.data(), view.marked / 64 * 64, view.filled, kBufferSize,
              view.marks.data());
    view.marked = view.filled;
  }
  const int row = utf8_row(view.buffer.data(), view.marks.data(), static_cast<int>(p), limit,
                           readable, width, next, tabs);
  if (row >= 0) {
    take_in_place(view, out, scratch, bottom_edge, p, row, next, tabs);
    return true;
  }
  if (row == -2 || tabs.count > 0) return false;
  // Bytes below 0x80 first, as in CP437 (one column each); the run of characters goes on from
  // the first byte above.
  const int plain = ascii_run(data, width, kBufferSize - static_cast<int>(p));
  RowCut cut;
  cut.col = plain;
  cut.base = plain > 0 && data[plain - 1] >= 0x20 && data[plain - 1] != 0x7F;
  int n = plain;
  if (data[plain] >= 0x80)
    n += utf8_run(data + plain, static_cast<int>(end - p) - plain, width, cut);
  if (p + n + 1 >= end) return false;
  if (data[n] == kLf) {
    next = n + 1;
  } else if (data[n] == kCr && data[n + 1] == kLf) {
    next = n + 2;
  } else if (data[n] < 0x80 ? !is_special(data[n])
                            : utf8_ends_row(data + n, static_cast<int>(end - p) - n, width, cut)) {
    next = n;  // the line goes on in the next row
  } else {
    return false;
  }
  take_in_place(view, out, scratch, bottom_edge, p, n, next, tabs);
  return true;
}

// The common case of a forward move: the row and its line end lie in the buffer before where
// the move must stop, hold no CR but one before the LF and no TAB (in UTF-8 text at most
// RowTabs::kMost, turned into spaces), and the row begins with no dot of a wire-format file.
// The row is cut as the general move would; false when it must run.
bool move_forward_in_place(TextView& view, std::string_view& out, std::string& scratch, int width,
                           bool bottom_edge) {
  const std::int64_t p = bottom_edge ? view.bottom : view.top;
  if (p < 0) return false;
  const std::int64_t stop = bottom_edge ? text_end(view) : file_offset(view, view.bottom);
  const std::int64_t end =
      std::min<std::int64_t>(view.filled, stop - block_offset(view.first_block));
  if (p + width + 2 > end) return false;
  const unsigned char* data = view.buffer.data() + p;
  if (view.format == TextFormat::kWire && data[0] == kDot) return false;
  if (view.charset == Charset::kUtf8)
    return utf8_forward_in_place(view, out, scratch, width, bottom_edge, p, end);
  const int n = plain_run(data, width, kBufferSize - static_cast<int>(p));
  int next = 0;  // bytes the edge passes
  if (data[n] == kLf) {
    next = n + 1;
  } else if (n < width && data[n] == kCr && data[n + 1] == kLf) {
    next = n + 2;
  } else if (n == width && !is_special(data[n])) {
    next = n;  // the line goes on in the next row
  } else {
    return false;
  }
  take_in_place(view, out, scratch, bottom_edge, p, n, next, kNoTabs);
  return true;
}

// BOTTOM_DOWN and TOP_DOWN: passes the edge over the row that begins at it. The row is cut
// as it is met, which gives the rows of cutting the line's first 256 characters; the edge
// ends after the LF of a line that fits, or on the first character the row did not take.
// BOTTOM_DOWN goes up to the end of the text, TOP_DOWN up to the bottom edge.
int move_forward(TextView& view, std::string& out, int width, bool bottom_edge) {
  std::int64_t p = bottom_edge ? view.bottom : view.top;
  // File offset where the move stops; the end of the text is known after the first read.
  auto limit = [&view, bottom_edge] {
    return bottom_edge ? text_end(view) : file_offset(view, view.bottom);
  };
  out.clear();
  if (file_offset(view, p) >= limit()) return -1;
  if (p < 0 || p > view.filled) load_around(view, p, true);
  RowCut cut;  // in UTF-8 also whether the last character carries combining marks
  int& col = cut.col;
  bool any = false;        // a character or the LF of the line was passed
  bool first_byte = true;  // the byte at p is the row's first
  for (;;) {
    const std::int64_t stop = limit();
    if (file_offset(view, p) >= stop) break;
    if (p == view.filled) {
      if (!slide_forward(view, p)) break;
      continue;
    }
    if (first_byte) {
      first_byte = false;
      // A line that begins with a doubled dot shows one: the first is passed over.
      if (view.format == TextFormat::kWire && view.buffer[static_cast<std::size_t>(p)] == kDot) {
        if (p + 1 == view.filled && file_offset(view, p + 1) < stop) slide_forward(view, p);
        if (is_doubling_dot(view, p)) {
          ++p;
          continue;
        }
      }
    }
    // The bytes up to the end of the buffer or the stop, walked without leaving them.
    const unsigned char* data = view.buffer.data();
    const int end = static_cast<int>(
        std::min<std::int64_t>(view.filled, stop - block_offset(view.first_block)));
    auto i = static_cast<int>(p);
    bool done = false;
    while (i < end) {
      if (view.charset == Charset::kUtf8) {
        const int n = utf8_run(data + i, end - i, width, cut);
        if (n > 0) {
          out.append(reinterpret_cast<const char*>(data + i), static_cast<std::size_t>(n));
          i += n;
          any = true;
          continue;
        }
        if (data[i] >= 0x80) {
          // A character the run could not see whole; its bytes may reach past the buffer.
          p = i;
          if (utf8_char(view, p, stop, bottom_edge, width, cut, out) < 0) {
            done = true;
          } else {
            any = true;
          }
          i = static_cast<int>(p);
          break;  // the buffer may have moved
        }
      } else if (col < width) {
        // Copy a run of plain bytes at once; when it stops short, a LF, CR or TAB follows.
        const int most = std::min(end - i, width - col);
        const int n = plain_run(data + i, most, kBufferSize - i);
        if (n > 0) {
          out.append(reinterpret_cast<const char*>(data + i), static_cast<std::size_t>(n));
          col += n;
          i += n;
          any = true;
          if (n == most) continue;
        }
      }
      const unsigned char b = data[i];
      if (b == kCr) {
        ++i;
        continue;
      }
      done = true;
      if (col >= width) {
        if (b == kLf) ++i;  // the line ends exactly at the width: one row
        break;
      }
      ++i;
      any = true;
      if (b == kLf) break;
      done = false;
      const int tab_stop = tab_column(col, width);  // b is a TAB
      out.append(static_cast<std::size_t>(tab_stop - col), ' ');
      col = tab_stop;
      cut.base = false;
    }
    p = i;
    if (done) break;
  }
  if (bottom_edge) {
    view.bottom = p;
  } else {
    view.top = p;
  }
  return any ? 0 : -1;
}

// The common case of a backward move, without copying: the line before the edge lies whole
// in the buffer, holds no CR but the one of a CR LF end, does not begin with a dot of a
// wire-format file, and is no piece of a longer line reaching past the buffer. The row is
// cut from the buffer's bytes as the general move would; false when it must run.
bool move_backward_in_place(TextView& view, std::string& out, int width, bool top_edge) {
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
  std::int64_t begin = lf != nullptr ? lf - data + 1 : lowest;
  if (lf == nullptr && view.charset == Charset::kUtf8) begin = utf8_piece_start(data, begin, floor);
  if (lf == nullptr && begin == floor && more_below) return false;  // the line may go on below
  const auto length = static_cast<std::size_t>(q + 1 - begin);
  if (length == 0 || std::memchr(data + begin, kCr, length) != nullptr) return false;
  if (view.format == TextFormat::kWire && data[begin] == kDot) return false;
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
  out.clear();
  if (top_edge ? file_offset(view, view.top) <= 0 : view.bottom <= view.top) {
    if (!top_edge) view.bottom = view.top;
    return -1;
  }
  std::int64_t edge = top_edge ? view.top : view.bottom;
  if (edge < 0 || edge > view.filled) load_around(view, edge, false);
  if (move_backward_in_place(view, out, width, top_edge)) return 0;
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
  const int before = cut_last_row(
      std::string_view(line.data() + first, static_cast<std::size_t>(n)), width, out, view.charset);
  const std::int64_t start = before == 0 ? begin : where[first + static_cast<std::size_t>(before)];
  const std::int64_t at = start - block_offset(view.first_block);
  if (top_edge) {
    view.top = std::min(at, view.bottom);
  } else {
    view.bottom = std::max(at, view.top);
  }
  return 0;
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

std::int64_t text_end(const TextView& view) {
  return view.wire_end >= 0 ? std::min(view.wire_end, view.file_size) : view.file_size;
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
  view.marked = 0;
  view.first_block = 0;
  view.bytes_read = 0;
  view.format = TextFormat::kUnknown;
  view.wire_end = -1;
  view.before_block = -1;
  view.charset = Charset::kCp437;
  return 0;
}

int read_row(TextView& view, std::string_view& row, std::string& scratch, int width, RowMove move) {
  width = std::max(width, 1);
  int result = -1;
  switch (move) {
    case BOTTOM_DOWN:
    case TOP_DOWN: {
      const bool bottom_edge = move == BOTTOM_DOWN;
      if (move_forward_in_place(view, row, scratch, width, bottom_edge)) return 0;
      result = move_forward(view, scratch, width, bottom_edge);
      break;
    }
    case BOTTOM_UP:
    case TOP_UP:
      result = move_backward(view, scratch, width, move == TOP_UP);
      break;
    default:
      scratch.clear();
      break;
  }
  row = scratch;
  return result;
}

int read_row(TextView& view, std::string& out, int width, RowMove move) {
  std::string_view row;
  const int result = read_row(view, row, out, width, move);
  if (row.data() != out.data()) out.assign(row);
  return result;
}

void view_home(TextView& view) {
  if (view.first_block != 0) view.filled = view.marked = 0;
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

void view_close(TextView& view) { view.fd.reset(); }

}  // namespace pager
