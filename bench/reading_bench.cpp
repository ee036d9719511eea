// Part of orvane_bench view: the reading view of articles, side by side with bare reads.
//   decode: read_article + ReadingText::make + the first page (23 rows) of a quoted-printable
//           and of a base64 article of ordinary UTF-8 text, 1 MB and the pass size, against a
//           bare read + memchr pass over the same file;
//   end:    End (the last page) on a 1 GB plain article in the reading view, against End on the
//           article as stored: time and the bytes each reads.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench.h"
#include "pager/text_view.h"
#include "spool/article.h"
#include "spool/reading.h"
#include "util/unique_fd.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPageRows = 23;
constexpr int kWidth = 80;
constexpr std::int64_t kMb = 1024 * 1024;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void append_qp_line(std::string_view line, std::string& out) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::size_t column = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    const bool plain =
        (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && i + 1 < line.size());
    const std::size_t width = plain ? 1 : 3;
    if (column + width > 75) {
      out += "=\n";
      column = 0;
    }
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('=');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
    column += width;
  }
  out.push_back('\n');
}

void append_base64(std::string_view bytes, std::string& out) {
  constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < bytes.size(); i += 57) {  // 76 characters a line
    const std::size_t end = std::min(bytes.size(), i + 57);
    for (std::size_t k = i; k < end; k += 3) {
      const std::size_t n = std::min<std::size_t>(3, end - k);
      std::uint32_t group = 0;
      for (std::size_t j = 0; j < 3; ++j)
        group = group << 8 | (j < n ? static_cast<unsigned char>(bytes[k + j]) : 0u);
      for (std::size_t j = 0; j < 4; ++j)
        out.push_back(j <= n ? kAlphabet[group >> (18 - 6 * j) & 63] : '=');
    }
    out.push_back('\n');
  }
}

// Writes an article whose body is the first size bytes of the text at text_path, encoded.
bool write_encoded(const std::string& path, const std::string& text_path, std::int64_t size,
                   bool base64) {
  std::ifstream in(text_path, std::ios::binary);
  std::ofstream out(path, std::ios::binary);
  out << "From: =?UTF-8?Q?J=C3=BCrgen?= <j@example.org>\nSubject: a long article\n"
         "MIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\n"
         "Content-Transfer-Encoding: "
      << (base64 ? "base64" : "quoted-printable") << "\n\n";
  std::string chunk(static_cast<std::size_t>(57 * 18396), '\0');  // a multiple of 57 bytes
  std::string encoded;
  std::string line;
  for (std::int64_t done = 0; done < size && in;) {
    encoded.clear();
    if (base64) {
      const auto want = static_cast<std::streamsize>(
          std::min<std::int64_t>(static_cast<std::int64_t>(chunk.size()), size - done));
      in.read(chunk.data(), want);
      append_base64(std::string_view(chunk.data(), static_cast<std::size_t>(in.gcount())), encoded);
      done += in.gcount();
    } else {
      while (encoded.size() < static_cast<std::size_t>(kMb) && done < size &&
             std::getline(in, line)) {
        append_qp_line(line, encoded);
        done += static_cast<std::int64_t>(line.size()) + 1;
      }
    }
    out << encoded;
  }
  return static_cast<bool>(out);
}

// A bare read + memchr pass over the file, as the view benchmark's.
double bare_pass(const std::string& path, std::size_t& checksum) {
  std::vector<char> buffer(pager::kBufferSize);
  const Clock::time_point start = Clock::now();
  util::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n <= 0) break;
    const char* p = buffer.data();
    const char* end = p + n;
    while ((p = static_cast<const char*>(
                std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr) {
      ++checksum;
      ++p;
    }
  }
  return seconds_since(start);
}

struct PageRun {
  double seconds = -1;
  std::int64_t bytes_read = 0;
};

// Opens the article's reading view (or the article as stored) and reads its first page, or its
// last with end.
PageRun page_of(pager::TextView& view, const std::string& path, bool reading, bool end,
                std::size_t& checksum) {
  PageRun run;
  const Clock::time_point start = Clock::now();
  const std::optional<spool::Article> article = spool::read_article(path);
  if (!article) return run;
  std::optional<spool::ReadingText> text;
  std::optional<spool::PagedText> page;
  if (reading) {
    text = spool::ReadingText::make(*article, kWidth - 1, nullptr);
    if (text) page = text->page();
  } else {
    page = spool::stored_text(*article);
  }
  if (!page || pager::view_open(view, std::move(*page)) != 0) return run;
  if (end) pager::view_end(view, kPageRows, kWidth);
  std::string scratch;
  std::string_view row;
  for (int i = 0; i < kPageRows; ++i) {
    if (pager::read_row(view, row, scratch, kWidth, pager::BOTTOM_DOWN) != 0) break;
    checksum += row.size();
  }
  run.bytes_read = view.bytes_read;
  pager::view_close(view);
  run.seconds = seconds_since(start);
  return run;
}

}  // namespace

int run_reading_bench(const std::string& dir, const std::string& utf8_text,
                      const std::string& plain_article, std::int64_t pass_mb, int runs) {
  std::size_t checksum = 0;
  auto view = std::make_unique<pager::TextView>();
  for (const std::int64_t mb : {std::int64_t{1}, pass_mb}) {
    for (const bool base64 : {false, true}) {
      const std::string path = dir + "/encoded-" + std::to_string(mb) + (base64 ? ".b64" : ".qp");
      if (!write_encoded(path, utf8_text, mb * kMb, base64)) {
        std::perror("writing an encoded article");
        return 1;
      }
      std::vector<double> decode_s, bare_s;
      bare_pass(path, checksum);  // warms the file's pages
      for (int i = 0; i < runs; ++i) {
        const bool bare_first = i % 2 == 0;
        if (bare_first) bare_s.push_back(bare_pass(path, checksum));
        const PageRun r = page_of(*view, path, true, false, checksum);
        if (r.seconds < 0) {
          std::fprintf(stderr, "%s: no reading view\n", path.c_str());
          return 1;
        }
        decode_s.push_back(r.seconds);
        if (!bare_first) bare_s.push_back(bare_pass(path, checksum));
      }
      const double d = median(decode_s) * 1e3, b = median(bare_s) * 1e3;
      std::printf(
          "reading view, %s article of %lld MB of UTF-8 text: decode + first page %.1f ms, "
          "read + memchr %.1f ms, ratio %.2f (goal at most 4)\n",
          base64 ? "base64" : "quoted-printable", static_cast<long long>(mb), d, b, d / b);
      std::fflush(stdout);
      ::unlink(path.c_str());
    }
  }
  std::vector<double> reading_s, stored_s;
  std::int64_t reading_bytes = 0, stored_bytes = 0;
  for (int i = 0; i < 20 * runs; ++i) {
    const PageRun r = page_of(*view, plain_article, true, true, checksum);
    const PageRun s = page_of(*view, plain_article, false, true, checksum);
    if (r.seconds < 0 || s.seconds < 0) {
      std::fprintf(stderr, "%s: cannot be paged\n", plain_article.c_str());
      return 1;
    }
    reading_s.push_back(r.seconds);
    stored_s.push_back(s.seconds);
    reading_bytes = std::max(reading_bytes, r.bytes_read);
    stored_bytes = std::max(stored_bytes, s.bytes_read);
  }
  std::printf(
      "End on a plain article of 1 GB (head read included): reading view %.1f us, the view "
      "read %lld bytes; as stored %.1f us, %lld bytes\n",
      median(reading_s) * 1e6, static_cast<long long>(reading_bytes), median(stored_s) * 1e6,
      static_cast<long long>(stored_bytes));
  std::printf("(reading checksum %zu)\n", checksum);
  return 0;
}

}  // namespace bench
