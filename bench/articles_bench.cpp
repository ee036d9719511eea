// Measures the article level against bare file reads, side by side:
//   summary: show_header_summary on a typical article (the sample spool's comp.lang.c 5006) and
//            on one whose first line is 1 MB long, against open + one read of the article's
//            first 4 KB + close. Batches of calls alternate between the two; the medians of
//            the batches, their ratio, and the bytes and read calls of one call of each are
//            printed. Bytes and read calls come from the kernel's own count (/proc/self/io);
//   encoded: show_header_summary on a head of today with encoded words in its shown fields,
//            against the same head in plain UTF-8.
// Usage: orvane_bench articles [--runs N] [--calls N]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "articles/header_summary.h"
#include "bench.h"
#include "spool/article.h"
#include "spool/scan.h"
#include "testutil/temp_tree.h"
#include "ui/screen.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kBareRead = 4096;

// The least a look at an article's head can cost: open, one read of its first 4 KB, close.
bool bare_read(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[kBareRead];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  return n >= 0;
}

// The process's read counters; each sample knows what its own reading of them added.
struct ReadCount {
  long long bytes = -1;  // rchar: bytes returned by read calls
  long long calls = -1;  // syscr: read calls
  long long own_bytes = 0;
};

ReadCount sample_reads() {
  ReadCount count;
  const int fd = ::open("/proc/self/io", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return count;
  char text[1024];
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return count;
  text[n] = '\0';
  count.own_bytes = n;
  if (const char* p = std::strstr(text, "rchar:")) count.bytes = std::atoll(p + 6);
  if (const char* p = std::strstr(text, "syscr:")) count.calls = std::atoll(p + 6);
  return count;
}

struct Reads {
  long long bytes = -1, calls = -1;
};

// Bytes and read calls of one call of f, less the sample's own read.
template <class F>
Reads reads_of(F f) {
  const ReadCount start = sample_reads();
  f();
  const ReadCount end = sample_reads();
  if (start.bytes < 0 || end.bytes < 0) return {};
  return {end.bytes - start.bytes - start.own_bytes, end.calls - start.calls - 1};
}

std::string reads_text(const Reads& r) {
  if (r.bytes < 0) return "n/a (no /proc/self/io)";
  return std::to_string(r.bytes) + " bytes in " + std::to_string(r.calls) + " read call" +
         (r.calls == 1 ? "" : "s");
}

// Times calls of one article; false when a call fails.
bool bench_article(const char* label, const std::string& dir, spool::ArticleNum number, int runs,
                   int calls) {
  const std::string path = dir + "/" + std::to_string(number);
  std::vector<double> bare_us, summary_us;
  bool ok = true;
  auto time_bare = [&] {
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i) ok = bare_read(path) && ok;
    bare_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() /
                      calls);
  };
  auto time_summary = [&] {
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i) ok = articles::show_header_summary(dir, number) && ok;
    summary_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() /
                         calls);
  };
  for (int run = -1; run < runs; ++run) {  // run -1 warms the cache and is not counted
    if (run % 2 == 0) {
      time_bare();
      time_summary();
    } else {
      time_summary();
      time_bare();
    }
    if (run < 0) {
      bare_us.clear();
      summary_us.clear();
    }
  }
  if (!ok) {
    std::fprintf(stderr, "%s: %s cannot be read\n", label, path.c_str());
    return false;
  }
  const Reads bare_reads = reads_of([&] { bare_read(path); });
  const Reads summary_reads = reads_of([&] { articles::show_header_summary(dir, number); });
  const double bare = median(bare_us), summary = median(summary_us);
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  std::printf(
      "%s, %llu bytes: bare open + 4 KB read + close %.2f us, show_header_summary %.2f us, "
      "ratio %.2f\n"
      "  read by one call: bare %s; show_header_summary %s\n",
      label, ec ? 0ULL : static_cast<unsigned long long>(size), bare, summary, summary / bare,
      reads_text(bare_reads).c_str(), reads_text(summary_reads).c_str());
  // The head is read whole and nothing of the body: no more than the 4 KB blocks that hold the
  // head, and one read call more (the one that finds the end of a file).
  const std::optional<spool::Article> article = spool::read_article(path);
  const long long head_blocks =
      article ? (article->body_offset + static_cast<long long>(kBareRead) - 1) /
                    static_cast<long long>(kBareRead)
              : 0;
  const bool time_goal = summary <= 3 * bare;
  const bool read_goal = summary_reads.bytes >= 0 && summary_reads.calls <= head_blocks + 1 &&
                         summary_reads.bytes <= head_blocks * static_cast<long long>(kBareRead);
  std::printf(
      "  goal (the blocks of the head and no more, within 3 times the time): reads %s, time %s\n",
      summary_reads.bytes < 0 ? "not measured" : (read_goal ? "met" : "NOT met"),
      time_goal ? "met" : "NOT met");
  std::fflush(stdout);
  return true;
}

// Times the summaries of two articles in alternating batches: one whose head has encoded words
// and one with the same head in plain UTF-8.
bool bench_encoded(const std::string& dir, int runs, int calls) {
  std::vector<double> encoded_us, plain_us;
  bool ok = true;
  auto time = [&](spool::ArticleNum number, std::vector<double>& out) {
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i) ok = articles::show_header_summary(dir, number) && ok;
    out.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / calls);
  };
  for (int run = -1; run < runs; ++run) {
    if (run % 2 == 0) {
      time(2, encoded_us);
      time(3, plain_us);
    } else {
      time(3, plain_us);
      time(2, encoded_us);
    }
    if (run < 0) encoded_us.clear(), plain_us.clear();
  }
  if (!ok) return false;
  const double e = median(encoded_us), p = median(plain_us);
  std::printf(
      "head with encoded words: show_header_summary %.2f us, the same head in plain UTF-8 %.2f "
      "us, ratio %.2f (goal at most 1.5)\n",
      e, p, e / p);
  std::fflush(stdout);
  return true;
}

// A head as news software writes it today, its shown fields in encoded words (encoded) or in
// plain UTF-8.
std::string modern_head(bool encoded) {
  std::string head =
      "Path: news.example.net!feeder.example.org!not-for-mail\n"
      "From: " +
      std::string(encoded ? "=?UTF-8?Q?J=C3=BCrgen_M=C3=BCller?=" : "J\u00FCrgen M\u00FCller") +
      " <juergen@example.org>\n"
      "Newsgroups: de.rec.sf.misc,de.sci.raumfahrt\n"
      "Subject: " +
      std::string(encoded ? "=?UTF-8?Q?Re:_Gr=C3=BC=C3=9Fe_aus_K=C3=B6ln_und_ein_paar_Fragen?=\n"
                            " =?UTF-8?Q?_zur_Raumfahrt?="
                          : "Re: Gr\u00FC\u00DFe aus K\u00F6ln und ein paar Fragen\n"
                            " zur Raumfahrt") +
      "\n"
      "Date: Tue, 22 Dec 2026 18:04:11 +0100\n"
      "Organization: " +
      std::string(encoded ? "=?ISO-8859-1?Q?Universit=E4t_zu_K=F6ln?="
                          : "Universit\u00E4t zu K\u00F6ln") +
      "\n"
      "Lines: 12\n"
      "Message-ID: <a1b2c3d4e5@news.example.org>\n"
      "References: <x1@example.org> <x2@example.org> <x3@example.org>\n"
      "Mime-Version: 1.0\n"
      "Content-Type: text/plain; charset=UTF-8\n"
      "Content-Transfer-Encoding: 8bit\n"
      "User-Agent: a newsreader/2.6\n"
      "X-Complaints-To: abuse@example.net\n"
      "NNTP-Posting-Date: Tue, 22 Dec 2026 17:04:11 UTC\n\n";
  return head + "Body text.\n";
}

}  // namespace

int run_articles_bench(int argc, char** argv) {
  int runs = 21, calls = 200;
  long group = 1000000;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if ((arg == "--runs" || arg == "--calls" || arg == "--group") && i + 1 < argc &&
        spool::parse_number(argv[i + 1]) > 0) {
      const long value = static_cast<long>(spool::parse_number(argv[++i]));
      if (arg == "--group")
        group = value;
      else
        (arg == "--runs" ? runs : calls) = static_cast<int>(value);
    } else {
      std::fprintf(stderr, "usage: orvane_bench articles [--runs N] [--calls N] [--group N]\n");
      return 2;
    }
  }

  ui::reset_layer();
  ui::open_window(0, 0, 24, 79, 0x17);

  testutil::TempTree tree;
  tree.write("1", "Subject: " + std::string(1 << 20, 'x') + "\nFrom: someone\n\nbody\n");
  std::printf("articles benchmark: %d batches of %d calls each, medians per call\n", runs, calls);
  const std::string sample = std::string(ORVANE_SOURCE_DIR) + "/examples/spool/comp/lang/c";
  if (!bench_article("typical article (comp.lang.c 5006)", sample, 5006, runs, calls)) return 1;
  if (!bench_article("1 MB first line", tree.root().string(), 1, runs, calls)) return 1;
  tree.write("2", modern_head(true));
  tree.write("3", modern_head(false));
  if (!bench_encoded(tree.root().string(), runs, calls)) return 1;
  ui::close_all_windows();
  return run_browser_bench(3, group);
}

}  // namespace bench
