// Measures the sliding text buffer against plain reads of the same file, side by side:
//   end:  view_open + view_end(23, 80) + the 23 rows of the last page of a 1 GB text,
//         against open + pread of its last 16 KB;
//   pass: read_row(BOTTOM_DOWN) over a whole 100 MB text, against read + memchr over it;
//   wire: the pass and the end over the same 100 MB text in the wire form, against its
//         native form;
//   utf8: the pass over 100 MB and the end of 1 GB of ordinary mixed UTF-8 text, paged as UTF-8,
//         against the ASCII text of the same size and read + memchr;
//   page: 23 rows forward and backward on texts of every shape, the median page and the 99th
//         percentile;
//   reading: the reading view of articles (bench/reading_bench.cpp).
// Runs are interleaved; medians and ratios are printed. The texts are real numbered lines,
// written into a temporary directory and removed afterwards.
// Usage: orvane_bench view [--end-mb N] [--pass-mb N] [--runs N]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench.h"
#include "pager/text_view.h"
#include "testutil/temp_tree.h"
#include "testutil/view.h"
#include "text/charset.h"

namespace {

using bench::median;

using Clock = std::chrono::steady_clock;
constexpr std::int64_t kMb = 1024 * 1024;
constexpr int kPageRows = 23;
constexpr int kWidth = 80;
constexpr int kPlainChunk = pager::kBufferSize;  // the bare pass reads as much per call

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Writes numbered lines of 10 to 130 characters, every tenth with TABs and every 97th
// beginning with a dot, until their native form holds at least size bytes. In the wire form
// (wire) the same lines end in CR LF, a leading dot is doubled and a line holding a single dot
// ends the file.
bool write_text(const std::string& path, std::int64_t size, bool wire = false,
                std::string_view head = {}) {
  util::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd.is_open() || !write_all(fd.get(), head.data(), head.size())) return false;
  std::string chunk;
  chunk.reserve(kMb + 256);
  unsigned state = 12345;
  long long line = 0;
  std::int64_t native = 0;  // bytes of the native form so far
  while (native < size) {
    chunk.clear();
    while (chunk.size() < static_cast<std::size_t>(kMb) && native < size) {
      const std::size_t before = chunk.size();
      state = state * 1103515245u + 12345u;
      const unsigned length = (state >> 16) % 120;
      char number[32];
      const int n = std::snprintf(number, sizeof number, "%09lld ", line);
      const bool dot = line % 97 == 0;
      if (dot) chunk.append(wire ? ".." : ".");
      chunk.append(number, static_cast<std::size_t>(n));
      for (unsigned i = 0; i < length; ++i) {
        const bool tab = line % 10 == 0 && i % 16 == 15;
        chunk.push_back(tab ? '\t'
                            : static_cast<char>('a' + (i + static_cast<unsigned>(line)) % 26));
      }
      chunk.append(wire ? "\r\n" : "\n");
      native += static_cast<std::int64_t>(chunk.size() - before) - (wire ? 1 + (dot ? 1 : 0) : 0);
      ++line;
    }
    if (native >= size && wire) chunk.append(".\r\n");
    if (!write_all(fd.get(), chunk.data(), chunk.size())) return false;
  }
  return ::close(fd.release()) == 0;
}

}  // namespace

namespace bench {

// Words of ordinary mixed UTF-8 text, as articles of today hold it: accented Latin, Cyrillic,
// Greek, CJK, Japanese kana, Korean, em dashes, curly quotes and combining marks, among ASCII.
constexpr const char* kWords[] = {
    "Gr\u00FC\u00DFe",
    "aus",
    "K\u00F6ln",
    "tr\u00E8s",
    "na\u00EFve",
    "caf\u00E9",
    "the",
    "article",
    "\u2014",
    "\u201Cquoted\u201D",
    "it\u2019s",
    "\u041F\u0438\u043A\u043D\u0438\u043A",
    "\u043D\u0430",
    "\u043E\u0431\u043E\u0447\u0438\u043D\u0435",
    "\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1",
    "\u03BA\u03CC\u03C3\u03BC\u03B5",
    "\u5B87\u5B99\u65C5\u884C",
    "\u65B0\u805E",
    "\u3053\u3093\u306B\u3061\u306F",
    "\u30CB\u30E5\u30FC\u30B9",
    "\uC548\uB155\uD558\uC138\uC694",
    "\uC138\uACC4",
    "Ti\u00EA\u0301ng",
    "Vie\u0323\u0302t",
    "e\u0301te\u0301",
    "\u00BFqu\u00E9?",
    "Stra\u00DFe",
    "news",
};
bool write_utf8_text(const std::string& path, std::int64_t size) {
  util::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd.is_open()) return false;
  std::string chunk;
  unsigned state = 12345;
  long long line = 0;
  for (std::int64_t written = 0; written < size;) {
    chunk.clear();
    while (chunk.size() < static_cast<std::size_t>(kMb)) {
      state = state * 1103515245u + 12345u;
      const unsigned length = (state >> 16) % 120;
      char number[32];
      const int n = std::snprintf(number, sizeof number, "%09lld ", line);
      chunk.append(number, static_cast<std::size_t>(n));
      for (unsigned i = 0; i < length; i += 7) {
        state = state * 1103515245u + 12345u;
        chunk += kWords[(state >> 16) % std::size(kWords)];
        chunk.push_back(line % 10 == 0 && i % 28 == 21 ? '\t' : ' ');
      }
      chunk.push_back('\n');
      ++line;
    }
    const auto part = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(chunk.size()), size - written));
    if (!write_all(fd.get(), chunk.data(), part)) return false;
    written += static_cast<std::int64_t>(part);
  }
  return ::close(fd.release()) == 0;
}

}  // namespace bench

namespace {

using bench::write_utf8_text;

struct EndRun {
  double seconds = 0;
  std::int64_t bytes_read = 0;
  std::size_t checksum = 0;
};

// view_open, view_end and the rows of the last page, as the pager's End key does.
EndRun view_end_run(pager::TextView& view, const std::string& path,
                    text::Charset charset = text::Charset::kCp437) {
  EndRun run;
  std::string row;
  const Clock::time_point start = Clock::now();
  if (testutil::open_view(view, path, charset) != 0) return run;
  pager::view_end(view, kPageRows, kWidth);
  for (int i = 0; i < kPageRows && pager::read_row(view, row, kWidth, pager::BOTTOM_DOWN) == 0;
       ++i) {
    run.checksum += row.size();
  }
  pager::view_close(view);
  run.seconds = seconds_since(start);
  run.bytes_read = view.bytes_read;
  return run;
}

// open, fstat and pread of the file's last 16 KB.
EndRun plain_end_run(const std::string& path) {
  EndRun run;
  std::vector<char> buffer(pager::kBufferSize);
  const Clock::time_point start = Clock::now();
  util::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (!fd.is_open() || ::fstat(fd.get(), &st) != 0) return run;
  const off_t from = std::max<off_t>(0, st.st_size - pager::kBufferSize);
  const ssize_t n = ::pread(fd.get(), buffer.data(), buffer.size(), from);
  fd.reset();
  run.seconds = seconds_since(start);
  run.bytes_read = n;
  run.checksum = static_cast<std::size_t>(std::count(buffer.begin(), buffer.end(), '\n'));
  return run;
}

struct PassRun {
  double seconds = 0;
  std::int64_t units = 0;  // rows for the view, lines for the bare pass
};

PassRun view_pass_run(pager::TextView& view, const std::string& path,
                      text::Charset charset = text::Charset::kCp437) {
  PassRun run;
  std::string scratch;
  scratch.reserve(4 * kWidth + 1);
  std::string_view row;
  const Clock::time_point start = Clock::now();
  if (testutil::open_view(view, path, charset) != 0) return run;
  while (pager::read_row(view, row, scratch, kWidth, pager::BOTTOM_DOWN) == 0) ++run.units;
  pager::view_close(view);
  run.seconds = seconds_since(start);
  return run;
}

PassRun plain_pass_run(const std::string& path) {
  PassRun run;
  std::vector<char> buffer(kPlainChunk);
  const Clock::time_point start = Clock::now();
  util::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.is_open()) return run;
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n <= 0) break;
    const char* p = buffer.data();
    const char* end = p + n;
    while ((p = static_cast<const char*>(
                std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr) {
      ++run.units;
      ++p;
    }
  }
  fd.reset();
  run.seconds = seconds_since(start);
  return run;
}

// The cost of a page: 23 rows read forward (as the pager fills a page), page after page from the
// start, and 23 rows read backward (as it pages back), page after page from the end; at most
// `pages` of each. Medians and the 99th percentile, in microseconds.
struct PageCosts {
  double forward_median = 0, forward_most = 0, backward_median = 0, backward_most = 0;
};

double percentile99(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() * 99 / 100];
}

PageCosts page_costs(pager::TextView& view, const std::string& path, text::Charset charset,
                     int pages) {
  PageCosts costs;
  std::vector<double> forward, backward;
  std::string scratch;
  std::string_view row;
  if (testutil::open_view(view, path, charset) != 0) return costs;
  for (int p = 0; p < pages; ++p) {
    const Clock::time_point start = Clock::now();
    int rows = 0;
    while (rows < kPageRows && pager::read_row(view, row, scratch, kWidth, pager::BOTTOM_DOWN) == 0)
      ++rows;
    forward.push_back(seconds_since(start) * 1e6);
    if (rows < kPageRows) break;
  }
  pager::view_end(view, 0, kWidth);
  for (int p = 0; p < pages; ++p) {
    const Clock::time_point start = Clock::now();
    int rows = 0;
    while (rows < kPageRows && pager::read_row(view, row, scratch, kWidth, pager::TOP_UP) == 0)
      ++rows;
    backward.push_back(seconds_since(start) * 1e6);
    if (rows < kPageRows) break;
  }
  pager::view_close(view);
  costs.forward_median = median(forward);
  costs.forward_most = percentile99(forward);
  costs.backward_median = median(backward);
  costs.backward_most = percentile99(backward);
  return costs;
}

// Writes size bytes made of unit repeated.
bool write_repeated(const std::string& path, std::string_view unit, std::int64_t size) {
  util::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd.is_open()) return false;
  std::string chunk;
  while (chunk.size() < static_cast<std::size_t>(kMb)) chunk.append(unit);
  for (std::int64_t written = 0; written < size;) {
    const auto part = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(chunk.size()), size - written));
    if (!write_all(fd.get(), chunk.data(), part)) return false;
    written += static_cast<std::int64_t>(part);
  }
  return ::close(fd.release()) == 0;
}

bool parse_options(int argc, char** argv, std::int64_t& end_mb, std::int64_t& pass_mb, int& runs) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return false;
    const long long value = std::atoll(argv[++i]);
    if (value <= 0) return false;
    if (arg == "--end-mb") {
      end_mb = value;
    } else if (arg == "--pass-mb") {
      pass_mb = value;
    } else if (arg == "--runs") {
      runs = static_cast<int>(std::min<long long>(value, 1000));
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

namespace bench {

double bare_pass_seconds(const std::string& path, std::size_t& checksum) {
  const PassRun run = plain_pass_run(path);
  checksum += static_cast<std::size_t>(run.units);
  return run.seconds;
}

int run_view_bench(int argc, char** argv) {
  std::int64_t end_mb = 1024;
  std::int64_t pass_mb = 100;
  int runs = 7;
  if (!parse_options(argc, argv, end_mb, pass_mb, runs)) {
    std::fprintf(stderr, "usage: %s [--end-mb N] [--pass-mb N] [--runs N]\n", argv[0]);
    return 2;
  }
  testutil::TempTree dir;
  const std::string end_path = (dir.root() / "end.txt").string();
  const std::string pass_path = (dir.root() / "pass.txt").string();
  const std::string wire_path = (dir.root() / "pass-wire.txt").string();

  const Clock::time_point made = Clock::now();
  // The large text is an article too, with a short head, for End in its reading view.
  if (!write_text(end_path, end_mb * kMb, false,
                  "Subject: a plain article\nFrom: x@example.org\n\n") ||
      !write_text(pass_path, pass_mb * kMb) || !write_text(wire_path, pass_mb * kMb, true)) {
    std::perror("writing the texts");
    return 1;
  }
  std::printf("view: wrote %lld MB and %lld MB of numbered lines in %.1f s; %d interleaved runs\n",
              static_cast<long long>(end_mb), static_cast<long long>(pass_mb), seconds_since(made),
              runs);

  auto view = std::make_unique<pager::TextView>();
  std::vector<double> view_end_s, plain_end_s, view_pass_s, plain_pass_s;
  std::int64_t view_end_bytes = 0;
  std::int64_t plain_end_bytes = 0;
  std::int64_t rows = 0;
  std::int64_t lines = 0;
  std::size_t checksum = 0;
  plain_pass_run(pass_path);  // warm both files' pages equally
  plain_end_run(end_path);
  for (int i = 0; i < runs; ++i) {
    const EndRun v = view_end_run(*view, end_path);
    const EndRun p = plain_end_run(end_path);
    view_end_s.push_back(v.seconds);
    plain_end_s.push_back(p.seconds);
    view_end_bytes = std::max(view_end_bytes, v.bytes_read);
    plain_end_bytes = p.bytes_read;
    checksum += v.checksum + p.checksum;
  }
  for (int i = 0; i < runs; ++i) {
    const PassRun v = view_pass_run(*view, pass_path);
    const PassRun p = plain_pass_run(pass_path);
    view_pass_s.push_back(v.seconds);
    plain_pass_s.push_back(p.seconds);
    rows = v.units;
    lines = p.units;
  }
  // The same text in the wire form against its native form: the pass, and End.
  std::vector<double> wire_pass_s, native_pass_s, wire_end_s, native_end_s;
  std::int64_t wire_rows = 0, native_rows = 0, wire_end_bytes = 0, native_end_bytes = 0;
  plain_pass_run(wire_path);
  for (int i = 0; i < runs; ++i) {
    const PassRun w = view_pass_run(*view, wire_path);
    const PassRun n = view_pass_run(*view, pass_path);
    wire_pass_s.push_back(w.seconds);
    native_pass_s.push_back(n.seconds);
    wire_rows = w.units;
    native_rows = n.units;
  }
  // The ends in turns, each file first every other time, so that neither finds its last blocks
  // in the processor's caches more often.
  for (int i = 0; i < 100 * runs; ++i) {
    const bool wire_first = i % 2 == 0;
    const EndRun a = view_end_run(*view, wire_first ? wire_path : pass_path);
    const EndRun b = view_end_run(*view, wire_first ? pass_path : wire_path);
    const EndRun& we = wire_first ? a : b;
    const EndRun& ne = wire_first ? b : a;
    wire_end_s.push_back(we.seconds);
    native_end_s.push_back(ne.seconds);
    wire_end_bytes = std::max(wire_end_bytes, we.bytes_read);
    native_end_bytes = std::max(native_end_bytes, ne.bytes_read);
    checksum += we.checksum + ne.checksum;
  }

  const double ve = median(view_end_s) * 1e6;
  const double pe = median(plain_end_s) * 1e6;
  std::printf(
      "end of %lld MB: view %.1f us (read %lld bytes), plain pread %.1f us (%lld bytes), ratio "
      "%.2f\n",
      static_cast<long long>(end_mb), ve, static_cast<long long>(view_end_bytes), pe,
      static_cast<long long>(plain_end_bytes), ve / pe);
  const double vp = median(view_pass_s) * 1e3;
  const double pp = median(plain_pass_s) * 1e3;
  std::printf(
      "pass of %lld MB: view %.1f ms (%lld rows), read+memchr %.1f ms (%lld lines), ratio %.2f\n",
      static_cast<long long>(pass_mb), vp, static_cast<long long>(rows), pp,
      static_cast<long long>(lines), vp / pp);
  const double wp = median(wire_pass_s) * 1e3;
  const double np = median(native_pass_s) * 1e3;
  std::printf(
      "wire form, pass of %lld MB: wire %.1f ms (%lld rows), native %.1f ms (%lld rows), "
      "ratio %.2f\n",
      static_cast<long long>(pass_mb), wp, static_cast<long long>(wire_rows), np,
      static_cast<long long>(native_rows), wp / np);
  const double we = median(wire_end_s) * 1e6;
  const double ne = median(native_end_s) * 1e6;
  std::printf(
      "wire form, end of %lld MB: wire %.1f us (read %lld bytes), native %.1f us (read "
      "%lld bytes), ratio %.2f\n",
      static_cast<long long>(pass_mb), we, static_cast<long long>(wire_end_bytes), ne,
      static_cast<long long>(native_end_bytes), we / ne);

  // UTF-8 text of the same sizes, paged as UTF-8: the pass against the ASCII pass and against
  // read + memchr over the same bytes, and End with the bytes it reads.
  const std::string utf8_pass_path = (dir.root() / "pass-utf8.txt").string();
  const std::string utf8_end_path = (dir.root() / "end-utf8.txt").string();
  if (!write_utf8_text(utf8_pass_path, pass_mb * kMb) ||
      !write_utf8_text(utf8_end_path, end_mb * kMb)) {
    std::perror("writing the UTF-8 texts");
    return 1;
  }
  std::vector<double> utf8_pass_s, ascii_pass_s, utf8_plain_s, utf8_end_s, ascii_end_s;
  std::int64_t utf8_rows = 0, utf8_lines = 0, utf8_end_bytes = 0, ascii_end_bytes = 0;
  plain_pass_run(utf8_pass_path);
  for (int i = 0; i < runs; ++i) {
    const PassRun u = view_pass_run(*view, utf8_pass_path, text::Charset::kUtf8);
    const PassRun a = view_pass_run(*view, pass_path);
    const PassRun p = plain_pass_run(utf8_pass_path);
    utf8_pass_s.push_back(u.seconds);
    ascii_pass_s.push_back(a.seconds);
    utf8_plain_s.push_back(p.seconds);
    utf8_rows = u.units;
    utf8_lines = p.units;
  }
  for (int i = 0; i < runs; ++i) {
    const EndRun u = view_end_run(*view, utf8_end_path, text::Charset::kUtf8);
    const EndRun a = view_end_run(*view, end_path);
    utf8_end_s.push_back(u.seconds);
    ascii_end_s.push_back(a.seconds);
    utf8_end_bytes = std::max(utf8_end_bytes, u.bytes_read);
    ascii_end_bytes = std::max(ascii_end_bytes, a.bytes_read);
    checksum += u.checksum + a.checksum;
  }
  const double up = median(utf8_pass_s) * 1e3;
  const double ap = median(ascii_pass_s) * 1e3;
  const double mp = median(utf8_plain_s) * 1e3;
  std::printf(
      "UTF-8, pass of %lld MB: view %.1f ms (%lld rows), ASCII view %.1f ms, read+memchr %.1f ms "
      "(%lld lines); UTF-8 / ASCII %.2f, UTF-8 / read+memchr %.2f\n",
      static_cast<long long>(pass_mb), up, static_cast<long long>(utf8_rows), ap, mp,
      static_cast<long long>(utf8_lines), up / ap, up / mp);
  const double ue = median(utf8_end_s) * 1e6;
  const double ae = median(ascii_end_s) * 1e6;
  std::printf(
      "UTF-8, end of %lld MB: view %.1f us (read %lld bytes), ASCII view %.1f us (read %lld "
      "bytes), ratio %.2f\n",
      static_cast<long long>(end_mb), ue, static_cast<long long>(utf8_end_bytes), ae,
      static_cast<long long>(ascii_end_bytes), ue / ae);

  // A page of rows of texts of every shape: forward and backward, the median page and the 99th
  // percentile.
  struct PageText {
    const char* name;
    std::string path;
    text::Charset charset;
  };
  const std::string long_path = (dir.root() / "long-lines.txt").string();
  const std::string tabs_path = (dir.root() / "tabs.txt").string();
  const std::string cr_path = (dir.root() / "cr.txt").string();
  const std::string marks_path = (dir.root() / "marks.txt").string();
  const std::string bad_path = (dir.root() / "bad.txt").string();
  std::string long_line;
  for (int i = 0; i < 100000; ++i) long_line.push_back(static_cast<char>('a' + i % 26));
  long_line.push_back('\n');
  std::string bad;
  for (int i = 0; i < 4096; ++i) bad.push_back(static_cast<char>(0x80 + (i * 37) % 128));
  constexpr std::int64_t kPageTextSize = 8 * kMb;
  if (!write_repeated(long_path, long_line, kPageTextSize) ||
      !write_repeated(tabs_path, "\ta\tbc\t\tdef\t\n\t\t\t\t\t\t\t\t\t\t\tx\n", kPageTextSize) ||
      !write_repeated(cr_path, "a\rb\r\r\rc\r\r\r\r\r\r\r\r\r\r\r\r\r\rd\r\n", kPageTextSize) ||
      !write_repeated(marks_path, "e\u0301\u0302\u0303\u0304\u0305 \u4E2D\u0301 ", kPageTextSize) ||
      !write_repeated(bad_path, bad, kPageTextSize)) {
    std::perror("writing the page texts");
    return 1;
  }
  const PageText page_texts[] = {
      {"ASCII lines", pass_path, text::Charset::kCp437},
      {"ordinary UTF-8", utf8_pass_path, text::Charset::kUtf8},
      {"lines of 100 KB", long_path, text::Charset::kCp437},
      {"lines of 100 KB, UTF-8", long_path, text::Charset::kUtf8},
      {"TABs", tabs_path, text::Charset::kCp437},
      {"CR bytes", cr_path, text::Charset::kCp437},
      {"combining marks", marks_path, text::Charset::kUtf8},
      {"invalid UTF-8", bad_path, text::Charset::kUtf8},
  };
  for (const PageText& t : page_texts) {
    std::vector<double> fm, fx, bm, bx;
    for (int i = 0; i < runs; ++i) {
      const PageCosts c = page_costs(*view, t.path, t.charset, 2000);
      fm.push_back(c.forward_median);
      fx.push_back(c.forward_most);
      bm.push_back(c.backward_median);
      bx.push_back(c.backward_most);
    }
    std::printf(
        "page of 23 rows, %s: forward %.2f us (99th percentile %.1f), backward %.2f us (%.1f)\n",
        t.name, median(fm), median(fx), median(bm), median(bx));
  }
  std::printf("(checksum %zu)\n", checksum);
  return run_reading_bench(dir.root().string(), utf8_pass_path, end_path, pass_mb, runs);
}

}  // namespace bench
