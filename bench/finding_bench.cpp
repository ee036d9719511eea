// Measures the article list and the search in a group against bare reads, side by side, in
// alternating runs on a warm cache (the medians of the runs, and their ratio):
//   list:    opening the article list on a group of N articles (number order): the heads it reads
//            and its time, with the directory scan before it, against the scan alone.
//   threads: the thread pass over 20,000 INN articles (wire format, heads of 20 lines and more,
//            References chains) against reading every head once (open, read to the empty line,
//            close); and the same pass from INN's overview of the group.
//   search:  a search through the same 20,000 articles that finds nothing, so it reads them all,
//            against reading each article whole once.
// Usage: orvane_bench finding [--group N] [--runs N]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "articles/article_list.h"
#include "articles/group_search.h"
#include "bench.h"
#include "spool/head.h"
#include "spool/scan.h"
#include "testutil/memory_backend.h"
#include "testutil/temp_tree.h"
#include "ui/progress.h"
#include "ui/row_list.h"
#include "ui/screen.h"

namespace bench {
namespace {

using timing::time_ms;
constexpr int kInnArticles = 20000;

struct Timing {
  double a = 0, b = 0;  // medians, ms
  double ratio = 0;     // the median of the ratios b / a run by run, which holds while the
                        // machine's speed drifts
};

// Runs a and b in turn, runs times each after one run of both not counted, alternating which
// goes first.
Timing side_by_side(int runs, const std::function<void()>& a, const std::function<void()>& b) {
  std::vector<double> as, bs, ratios;
  for (int run = -1; run < runs; ++run) {
    double ta, tb;
    if (run % 2 == 0) {
      ta = time_ms(a);
      tb = time_ms(b);
    } else {
      tb = time_ms(b);
      ta = time_ms(a);
    }
    if (run >= 0) {
      as.push_back(ta);
      bs.push_back(tb);
      ratios.push_back(tb / ta);
    }
  }
  return {median(as), median(bs), median(ratios)};
}

bool write_whole(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return ::close(fd) == 0 && ok;
}

// One article as INN's traditional spool keeps it: wire format, a head of about 20 lines, a
// reply quoting the start of a thread and the article before it.
std::string inn_article(int n, std::string& overview_line) {
  const int thread = n / 10, first = thread * 10;
  const bool reply = n != first;
  auto id = [](int k) {
    std::string text(1, '<');
    text += std::to_string(k);
    return text + ".thread@news.example.net>";
  };
  std::string references;
  if (reply) {
    references = id(first);
    if (n - 1 > first) references += ' ' + id(n - 1);
  }
  const std::string subject =
      std::string(reply ? "Re: " : "") + "Question number " + std::to_string(thread);
  const std::string from =
      "Poster " + std::to_string(n % 97) + " <poster" + std::to_string(n % 97) + "@example.org>";
  const std::string date = "Tue, " + std::to_string(1 + n % 28) + " Mar 2024 10:00:00 +0000";
  std::string a = "Path: news.example.net!feeder.example.com!not-for-mail\r\nFrom: " + from +
                  "\r\nNewsgroups: news.test\r\nSubject: " + subject + "\r\nDate: " + date +
                  "\r\nOrganization: Example Online\r\nLines: 24\r\nMessage-ID: " + id(n) + "\r\n";
  if (reply) a += "References: " + references + "\r\n";
  a += "NNTP-Posting-Host: host-" + std::to_string(n % 251) +
       ".example.com\r\nMime-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8; "
       "format=fixed\r\nContent-Transfer-Encoding: 8bit\r\nX-Trace: news.example.net "
       "1709632800 12345 192.0.2.1 (5 Mar 2024 10:00:00 GMT)\r\nX-Complaints-To: "
       "abuse@example.net\r\nNNTP-Posting-Date: Tue, 5 Mar 2024 10:00:00 +0000 (UTC)\r\n"
       "User-Agent: ExampleReader/1.0\r\nCancel-Lock: sha1:bm90LWEtcmVhbC1jYW5jZWwtbG9jaw==\r\n"
       "Xref: news.example.net news.test:" +
       std::to_string(n) + "\r\n\r\n";
  for (int line = 0; line < 24; ++line)
    a += (line == 5 ? ".." : "") + std::string("This is line ") + std::to_string(line) +
         " of the body of an ordinary article, some sixty columns.\r\n";
  a += ".\r\n";
  overview_line = std::to_string(n) + "\t" + subject + "\t" + from + "\t" + date + "\t" + id(n) +
                  "\t" + references + "\t" + std::to_string(a.size()) +
                  "\t24\tXref: " + "news.example.net news.test:" + std::to_string(n) + "\r\n";
  return a;
}

// Reads the file's head: blocks from its start until the empty line that ends it.
bool bare_head(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char block[4096];
  std::string seen;
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n <= 0) break;
    seen.append(block, static_cast<std::size_t>(n));
    if (seen.find("\r\n\r\n") != std::string::npos || seen.find("\n\n") != std::string::npos) break;
  }
  ::close(fd);
  return true;
}

// Reads the whole file.
bool bare_whole(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char block[65536];
  while (::read(fd, block, sizeof block) > 0) {
  }
  ::close(fd);
  return true;
}

// The list shown with keys, then ESC: its thread pass (when it makes one) and first page. ESC is
// typed only when the list asks for a key, so that the pass never sees it.
std::size_t open_list(ui::MemoryBackend& backend, articles::ArticleList& list,
                      const std::vector<ui::KeyCode>& keys) {
  backend.clear_keys();
  backend.push_keys(keys);
  backend.on_read_key([&backend] {
    if (backend.keys_left() == 0) backend.push_keys({ui::key::kEsc});
  });
  list.show(0);
  backend.on_read_key({});
  return list.heads_read();
}

int list_bench(ui::TestScreen& screen, long count, int runs) {
  if (count <= static_cast<long>(articles::kThreadOrderMost)) {
    std::printf("list: a group of %ld articles opens in thread order; give --group above %zu\n",
                count, articles::kThreadOrderMost);
    return 0;
  }
  testutil::TempTree tree;
  const std::string dir = tree.mkdir("spool/big");
  const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return 1;
  std::string unused;
  const std::string text = inn_article(1, unused);
  bool ok = true;
  for (long n = 1; ok && n <= count; ++n) {
    const std::string name = std::to_string(n);
    if (n <= 100) {
      ok = write_whole(dir + "/" + name, text);
    } else {
      ok = ::mknodat(dir_fd, name.c_str(), S_IFREG | 0644, 0) == 0;
    }
  }
  ::close(dir_fd);
  if (!ok) {
    std::perror(dir.c_str());
    return 1;
  }
  articles::Session session;
  session.spool_root = tree.path("spool");
  const articles::Group group{dir, "big"};
  std::vector<std::string> subdirs;
  std::vector<spool::ArticleNum> numbers;
  std::size_t heads_open = 0, heads_page = 0;
  const Timing t = side_by_side(
      runs, [&] { spool::scan_group_dir(dir, subdirs, numbers); },
      [&] {
        spool::scan_group_dir(dir, subdirs, numbers);
        articles::ArticleList list(session, group, numbers, 0);
        heads_open = open_list(screen.backend, list, {});
      });
  // And a page down from there.
  spool::scan_group_dir(dir, subdirs, numbers);
  articles::ArticleList list(session, group, numbers, 0);
  heads_page = open_list(screen.backend, list, {ui::key::kPgDn});
  const int page_rows = ui::full_screen_band().height;
  std::printf(
      "list on %ld articles, number order: scan alone %.1f ms, scan and list %.1f ms, ratio "
      "%.3f; heads read: %zu on opening, %zu after a page down (%d rows a page)\n",
      count, t.a, t.b, t.ratio, heads_open, heads_page, page_rows);
  std::printf("  goal (no more head reads than rows shown): %s\n",
              heads_open <= static_cast<std::size_t>(page_rows) &&
                      heads_page <= 2 * static_cast<std::size_t>(page_rows)
                  ? "met"
                  : "NOT met");
  std::fflush(stdout);
  return 0;
}

int inn_benches(ui::TestScreen& screen, int runs) {
  testutil::TempTree tree;
  const std::string dir = tree.mkdir("news/articles/news/test");
  std::string overview, line;
  std::vector<spool::ArticleNum> numbers;
  for (int n = 1; n <= kInnArticles; ++n) {
    if (!write_whole(dir + "/" + std::to_string(n), inn_article(n, line))) {
      std::perror(dir.c_str());
      return 1;
    }
    overview += line;
    numbers.push_back(n);
  }
  articles::Session session;
  session.spool_root = tree.path("news/articles");
  const articles::Group group{dir, "news.test"};
  const auto paths = [&] {
    std::vector<std::string> p;
    for (spool::ArticleNum n : numbers) p.push_back(spool::article_path(dir, n));
    return p;
  }();

  // The thread pass from the heads, against a bare read of every head and against the program's
  // own head reader on every article (open, read_head, close).
  std::size_t heads = 0;
  bool threaded = false;
  const auto pass = [&] {
    articles::ArticleList list(session, group, numbers, 0);
    heads = open_list(screen.backend, list, {});
    threaded = list.in_thread_order();
  };
  const Timing bare = side_by_side(
      runs,
      [&] {
        for (const std::string& p : paths) bare_head(p);
      },
      pass);
  const Timing own = side_by_side(
      runs,
      [&] {
        for (const std::string& p : paths) {
          const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
          spool::read_head(fd);
          ::close(fd);
        }
      },
      pass);
  std::printf(
      "threads of %d INN articles: every head read once (open, read to the empty line, close) "
      "%.1f ms, thread pass %.1f ms, ratio %.3f; %zu heads read, thread order %s\n"
      "  against open + read_head + close on every article: %.1f ms, thread pass %.1f ms, "
      "ratio %.3f\n",
      kInnArticles, bare.a, bare.b, bare.ratio, heads, threaded ? "made" : "NOT made", own.a, own.b,
      own.ratio);
  std::printf("  goal (at most 1.3 times the bare reads): %s\n",
              threaded && bare.ratio <= 1.3 ? "met" : "NOT met");

  // The same pass from INN's overview (tradindexed: overview/n/t/news.test.DAT).
  tree.write("news/overview/n/t/news.test.DAT", overview);
  std::size_t used = 0;
  const Timing ov = side_by_side(
      runs,
      [&] {
        for (const std::string& p : paths) bare_head(p);
      },
      [&] {
        articles::ArticleList list(session, group, numbers, 0);
        heads = open_list(screen.backend, list, {});
        used = list.overview_used();
      });
  std::printf(
      "  from INN's overview instead: %.1f ms against %.1f ms of bare head reads, ratio %.3f; %zu "
      "summaries from the overview, %zu heads read\n",
      ov.b, ov.a, ov.ratio, used, heads);
  std::filesystem::remove(tree.path("news/overview/n/t/news.test.DAT"));

  // A search that finds nothing, so reads every article.
  const text::TextFinder finder("a text no article holds");
  bool found = true;
  const Timing search = side_by_side(
      runs,
      [&] {
        for (const std::string& p : paths) bare_whole(p);
      },
      [&] {
        ui::Progress progress([](std::string_view) {});
        found = articles::find_in_group(spool::local_spool(), dir, numbers, 0, finder, progress, {})
                    .outcome == articles::SearchResult::kFound;
      });
  std::printf(
      "search through %d INN articles, nothing found: each read whole once %.1f ms, search "
      "%.1f ms, ratio %.3f\n",
      kInnArticles, search.a, search.b, search.ratio);
  std::printf("  goal (at most 1.5 times): %s\n",
              !found && search.ratio <= 1.5 ? "met" : "NOT met");
  std::fflush(stdout);
  return 0;
}

}  // namespace

int run_finding_bench(int argc, char** argv) {
  long group = 1000000;
  int runs = 7;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if ((arg == "--group" || arg == "--runs") && i + 1 < argc &&
        spool::parse_number(argv[i + 1]) > 0) {
      const long value = spool::parse_number(argv[++i]);
      if (arg == "--group")
        group = value;
      else
        runs = static_cast<int>(value);
    } else {
      std::fprintf(stderr, "usage: orvane_bench finding [--group N] [--runs N]\n");
      return 2;
    }
  }
  ui::TestScreen screen;
  ui::open_window(0, 0, 24, 79, 0x17);
  std::printf("finding benchmark: %d runs of each, side by side, medians\n", runs);
  std::fflush(stdout);
  if (inn_benches(screen, runs) != 0) return 1;
  return list_bench(screen, group, runs);
}

}  // namespace bench
