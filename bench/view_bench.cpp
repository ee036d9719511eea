// Measures the sliding text buffer against plain reads of the same file, side by side:
//   end:  view_open + view_end(23, 80) + the 23 rows of the last page of a 1 GB text,
//         against open + pread of its last 16 KB;
//   pass: read_row(BOTTOM_DOWN) over a whole 100 MB text, against read + memchr over it;
// both for ASCII text and for UTF-8 text of the same size (mixed Latin, Cyrillic and CJK,
// paged as UTF-8, rows cut by display columns).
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

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::int64_t kMb = 1024 * 1024;
constexpr int kPageRows = 23;
constexpr int kWidth = 80;
constexpr int kPlainChunk = pager::kBufferSize;  // the bare pass reads as much per call

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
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

// Words of the UTF-8 text: accented Latin (2-byte), Cyrillic (2-byte), CJK (3-byte, wide).
constexpr const char* kWords[] = {
    "Gr\xC3\xBC\xC3\x9F"
    "e",
    "Tr\xC3\xA8s",
    "na\xC3\xAFve",
    "orbit",
    "transfer",
    "\xD0\x9F\xD0\xB8\xD0\xBA\xD0\xBD\xD0\xB8\xD0\xBA",
    "\xD0\xBD\xD0\xB0",
    "\xD0\xBE\xD0\xB1\xD0\xBE\xD1\x87\xD0\xB8\xD0\xBD\xD0\xB5",
    "\xE5\xAE\x87\xE5\xAE\x99",
    "\xE4\xBA\x8C\xE3\x80\x87\xE3\x80\x87\xE4\xB8\x80\xE5\xB9\xB4",
    "\xE6\x97\x85",
};

// Writes size bytes of numbered lines of 10 to 130 characters, every tenth with TABs: letters,
// or with utf8 words of kWords.
bool write_text(const std::string& path, std::int64_t size, bool utf8 = false) {
  util::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd.is_open()) return false;
  std::string chunk;
  chunk.reserve(kMb + 256);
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
      for (unsigned i = 0; utf8 && i < length; ++i) {
        state = state * 1103515245u + 12345u;
        chunk += kWords[(state >> 16) % std::size(kWords)];
        chunk.push_back(line % 10 == 0 && i % 4 == 3 ? '\t' : ' ');
        i += 6;
      }
      for (unsigned i = 0; !utf8 && i < length; ++i) {
        const bool tab = line % 10 == 0 && i % 16 == 15;
        chunk.push_back(tab ? '\t'
                            : static_cast<char>('a' + (i + static_cast<unsigned>(line)) % 26));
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

struct EndRun {
  double seconds = 0;
  std::int64_t bytes_read = 0;
  std::size_t checksum = 0;
};

// view_open, view_end and the rows of the last page, as the pager's End key does.
EndRun view_end_run(pager::TextView& view, const std::string& path, pager::Charset charset) {
  EndRun run;
  std::string row;
  const Clock::time_point start = Clock::now();
  if (pager::view_open(view, path) != 0) return run;
  view.charset = charset;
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

PassRun view_pass_run(pager::TextView& view, const std::string& path, pager::Charset charset) {
  PassRun run;
  std::string row;
  row.reserve(4 * kWidth + 1);
  const Clock::time_point start = Clock::now();
  if (pager::view_open(view, path) != 0) return run;
  view.charset = charset;
  while (pager::read_row(view, row, kWidth, pager::BOTTOM_DOWN) == 0) ++run.units;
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
  const std::string end_utf8_path = (dir.root() / "end-utf8.txt").string();
  const std::string pass_utf8_path = (dir.root() / "pass-utf8.txt").string();

  const Clock::time_point made = Clock::now();
  if (!write_text(end_path, end_mb * kMb) || !write_text(pass_path, pass_mb * kMb) ||
      !write_text(end_utf8_path, end_mb * kMb, true) ||
      !write_text(pass_utf8_path, pass_mb * kMb, true)) {
    std::perror("writing the texts");
    return 1;
  }
  std::printf(
      "view: wrote %lld MB and %lld MB of numbered lines, ASCII and UTF-8, in %.1f s; %d "
      "interleaved runs\n",
      static_cast<long long>(end_mb), static_cast<long long>(pass_mb), seconds_since(made), runs);

  using pager::Charset;
  auto view = std::make_unique<pager::TextView>();
  struct Series {
    std::vector<double> seconds;
    std::int64_t bytes = 0;  // end: most bytes read; pass: rows or lines
  };
  Series end_ascii, end_utf8, end_plain, pass_ascii, pass_utf8, pass_plain, pass_plain_utf8;
  std::size_t checksum = 0;
  plain_pass_run(pass_path);  // warm the files' pages equally
  plain_pass_run(pass_utf8_path);
  plain_end_run(end_path);
  plain_end_run(end_utf8_path);
  for (int i = 0; i < runs; ++i) {
    const EndRun a = view_end_run(*view, end_path, Charset::kCp437);
    const EndRun u = view_end_run(*view, end_utf8_path, Charset::kUtf8);
    const EndRun p = plain_end_run(end_utf8_path);
    end_ascii.seconds.push_back(a.seconds);
    end_utf8.seconds.push_back(u.seconds);
    end_plain.seconds.push_back(p.seconds);
    end_ascii.bytes = std::max(end_ascii.bytes, a.bytes_read);
    end_utf8.bytes = std::max(end_utf8.bytes, u.bytes_read);
    end_plain.bytes = p.bytes_read;
    checksum += a.checksum + u.checksum + p.checksum;
  }
  for (int i = 0; i < runs; ++i) {
    const PassRun a = view_pass_run(*view, pass_path, Charset::kCp437);
    const PassRun u = view_pass_run(*view, pass_utf8_path, Charset::kUtf8);
    const PassRun p = plain_pass_run(pass_path);
    const PassRun q = plain_pass_run(pass_utf8_path);
    pass_ascii.seconds.push_back(a.seconds);
    pass_utf8.seconds.push_back(u.seconds);
    pass_plain.seconds.push_back(p.seconds);
    pass_plain_utf8.seconds.push_back(q.seconds);
    pass_ascii.bytes = a.units;
    pass_utf8.bytes = u.units;
    pass_plain.bytes = p.units;
    pass_plain_utf8.bytes = q.units;
  }

  const double ea = median(end_ascii.seconds) * 1e6;
  const double eu = median(end_utf8.seconds) * 1e6;
  const double ep = median(end_plain.seconds) * 1e6;
  std::printf(
      "end of %lld MB: ASCII view %.1f us (read %lld bytes), UTF-8 view %.1f us (read %lld "
      "bytes), plain pread %.1f us (%lld bytes); UTF-8 / plain %.2f\n",
      static_cast<long long>(end_mb), ea, static_cast<long long>(end_ascii.bytes), eu,
      static_cast<long long>(end_utf8.bytes), ep, static_cast<long long>(end_plain.bytes), eu / ep);
  const double pa = median(pass_ascii.seconds) * 1e3;
  const double pu = median(pass_utf8.seconds) * 1e3;
  const double pp = median(pass_plain.seconds) * 1e3;
  const double pq = median(pass_plain_utf8.seconds) * 1e3;
  std::printf(
      "pass of %lld MB: ASCII view %.1f ms (%lld rows), read+memchr %.1f ms (%lld lines), "
      "ratio %.2f\n",
      static_cast<long long>(pass_mb), pa, static_cast<long long>(pass_ascii.bytes), pp,
      static_cast<long long>(pass_plain.bytes), pa / pp);
  std::printf(
      "pass of %lld MB: UTF-8 view %.1f ms (%lld rows), read+memchr %.1f ms (%lld lines), "
      "ratio %.2f; UTF-8 / ASCII view %.2f\n",
      static_cast<long long>(pass_mb), pu, static_cast<long long>(pass_utf8.bytes), pq,
      static_cast<long long>(pass_plain_utf8.bytes), pu / pq, pu / pa);
  std::printf("(checksum %zu)\n", checksum);
  return 0;
}

}  // namespace bench
