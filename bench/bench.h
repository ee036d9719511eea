// The benchmarks of orvane_bench. Each one is a function taking the arguments after its name
// and returning the process status; bench/main.cpp lists them by name. A new benchmark declares
// its function here and adds one row to the table in bench/main.cpp.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// Timing helpers for the benchmarks.
namespace timing {

// The median of values; 0 for none.
inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// How long work takes, in milliseconds.
inline double time_ms(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace timing

using timing::median;

// Reads the options --mb N and --runs N (numbers above 0) of the benchmark `name` into megabytes
// and runs: false, after its usage line on standard error, for anything else.
inline bool read_mb_and_runs(int argc, char** argv, const char* name, long& megabytes, int& runs) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--mb" && i + 1 < argc && std::atol(argv[i + 1]) > 0) {
      megabytes = std::atol(argv[++i]);
    } else if (arg == "--runs" && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
      runs = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: orvane_bench %s [--mb N] [--runs N]\n", name);
      return false;
    }
  }
  return true;
}

// orvane_bench scan [--sizes N,N,...] [--runs N]: scan_group_dir against a bare readdir loop.
int run_scan_bench(int argc, char** argv);

// orvane_bench terminal [--steps N] [--binary PATH]: writes and bytes sent to the terminal for
// each screen update (start-up, a picker move, a pager row, ...), on the real program in a
// pseudo-terminal.
int run_terminal_bench(int argc, char** argv);

// orvane_bench view [--end-mb N] [--pass-mb N] [--runs N]: the text view's End on a large file
// against a plain read of its tail, and a forward row pass against a bare read + memchr pass.
int run_view_bench(int argc, char** argv);

// A bare read + memchr pass over the file at path, as the view benchmark's baseline: its
// seconds; the lines it found are added to checksum.
double bare_pass_seconds(const std::string& path, std::size_t& checksum);

// Part of orvane_bench view: decoding an article into its reading view and its first page
// against a bare pass over the file, and End on a 1 GB plain article in the reading view
// against End on it as stored. The texts are in dir: utf8_text (ordinary UTF-8, at least
// pass_mb MB) and plain_article.
int run_reading_bench(const std::string& dir, const std::string& utf8_text,
                      const std::string& plain_article, std::int64_t pass_mb, int runs);

// orvane_bench pager [--mb N] [--runs N]: paging, scrolling and saving a large text against
// the bare row reads and a plain copy.
int run_pager_bench(int argc, char** argv);

// orvane_bench find [--mb N] [--runs N]: the pager's search through a large text against memmem
// over the same bytes, in memory and read from the file.
int run_find_bench(int argc, char** argv);

// Writes size bytes of numbered lines of words of ordinary mixed UTF-8 text (accented Latin,
// Cyrillic, Greek, CJK, kana, Korean, marks and punctuation among ASCII), 10 to 130 columns,
// every tenth with TABs; false when the file cannot be written.
bool write_utf8_text(const std::string& path, std::int64_t size);

// orvane_bench articles [--runs N] [--calls N] [--group N]: the header summary of a typical article
// and of one with a 1 MB first line against a bare open + 4 KB read + close; times and bytes read.
int run_articles_bench(int argc, char** argv);

// The browser in the real program in a pseudo-terminal: the bytes for n against a full
// repaint (steps rounds), and Enter and Space on a group of `articles` articles with the
// program's peak memory. Part of orvane_bench articles.
int run_browser_bench(int steps, long articles);

// orvane_bench readstate [--mb N] [--runs N]: lookup and stores in a large ORVANERC.DAT, time
// and peak memory, against a bare read of the whole file.
int run_readstate_bench(int argc, char** argv);

// orvane_bench nntp [--runs N] [--articles N] [--groups N] [--steps N]: over NNTP against a
// private INN, beside the local spool scan and tin and slrn: entering a large group, n with a
// 50 ms round trip, and start-up with many groups.
int run_nntp_bench(int argc, char** argv);

// orvane_bench finding [--group N] [--runs N]: the article list on a group of N articles (the heads
// it reads, its time against the scan alone), the thread pass over 20,000 INN articles against
// reading every head once (and from INN's overview), and a search through them against reading
// each whole once.
int run_finding_bench(int argc, char** argv);

}  // namespace bench
