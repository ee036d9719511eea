// Part of orvane_bench view: the reading view of articles, side by side with bare reads.
//   decode: read_article + ReadingText::make + the first page (23 rows) of a quoted-printable
//           and of a base64 article of ordinary UTF-8 text, 1 MB and the pass size, against a
//           bare read + memchr pass over the same file;
//   end:    End (the last page) on a 1 GB plain article in the reading view, against End on the
//           article as stored: time and the bytes each reads.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench.h"
#include "pager/text_view.h"
#include "spool/article.h"
#include "spool/reading.h"
#include "testutil/encoders.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPageRows = 23;
constexpr int kWidth = 80;
constexpr std::int64_t kMb = 1024 * 1024;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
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
      testutil::append_base64_body(
          std::string_view(chunk.data(), static_cast<std::size_t>(in.gcount())), encoded);
      done += in.gcount();
    } else {
      while (encoded.size() < static_cast<std::size_t>(kMb) && done < size &&
             std::getline(in, line)) {
        line.push_back('\n');
        testutil::append_quoted_printable(line, encoded);
        done += static_cast<std::int64_t>(line.size());
      }
    }
    out << encoded;
  }
  return static_cast<bool>(out);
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
      bare_pass_seconds(path, checksum);  // warms the file's pages
      for (int i = 0; i < runs; ++i) {
        const bool bare_first = i % 2 == 0;
        if (bare_first) bare_s.push_back(bare_pass_seconds(path, checksum));
        const PageRun r = page_of(*view, path, true, false, checksum);
        if (r.seconds < 0) {
          std::fprintf(stderr, "%s: no reading view\n", path.c_str());
          return 1;
        }
        decode_s.push_back(r.seconds);
        if (!bare_first) bare_s.push_back(bare_pass_seconds(path, checksum));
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
