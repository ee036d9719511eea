// Times read_state_entry on a large ORVANERC.DAT whose group line is the last but one: a lookup, a
// store of the same length (rewritten in place) and a store of another length (the file
// replaced), against a bare read of the whole file through a 256 KB buffer. Each call runs in a
// process of its own, which reports its time and its peak memory (ru_maxrss), so one call's
// memory does not hide another's. Runs are interleaved on a warm cache; the medians and their
// ratios to the bare read are printed. The file lives in a temporary directory removed after.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench.h"
#include "spool/read_state.h"
#include "testutil/temp_tree.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kGroup = "BENCH.LAST.GROUP";

long peak_rss_kb() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Fills path with lines of other groups up to about megabytes, then the group's own line and
// one more, so that a line of another length cannot simply be rewritten at the end.
bool build_file(const std::string& path, long megabytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const auto target = static_cast<std::size_t>(megabytes) << 20;
  std::string chunk;
  std::size_t written = 0;
  bool ok = true;
  for (long n = 0; ok && written < target; ++n) {
    char line[64];
    const int len = std::snprintf(line, sizeof line, "COMP.GROUP.%ld %-7ld\r\n", n, n % 9999);
    chunk.append(line, static_cast<std::size_t>(len));
    if (chunk.size() >= (1 << 20)) {
      ok = ::write(fd, chunk.data(), chunk.size()) == static_cast<ssize_t>(chunk.size());
      written += chunk.size();
      chunk.clear();
    }
  }
  chunk += std::string(kGroup) + " 5      \r\nZZZ.AFTER.LAST 1      \r\n";
  ok = ok && ::write(fd, chunk.data(), chunk.size()) == static_cast<ssize_t>(chunk.size());
  return ::close(fd) == 0 && ok;
}

// The least a pass over the file can cost: every byte read, the lines counted.
long bare_read(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  std::vector<char> buffer(256 * 1024);
  long lines = 0;
  for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) {
    const char* p = buffer.data();
    const char* end = p + n;
    while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))))
      ++lines, ++p;
  }
  ::close(fd);
  return lines;
}

struct Figure {
  double ms = 0;
  long peak_kb = 0;
  bool ok = false;
};

// Runs work in a child process; it reports the time work took, the child's peak memory and
// whether work gave the result it should.
template <class Work>
Figure in_child(Work work) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    const auto start = Clock::now();
    const bool ok = work();
    Figure f;
    f.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    f.peak_kb = peak_rss_kb();
    f.ok = ok;
    const bool sent = ::write(pipe_fds[1], &f, sizeof f) == static_cast<ssize_t>(sizeof f);
    ::_exit(sent ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  Figure f;
  if (pid < 0 || ::read(pipe_fds[0], &f, sizeof f) != static_cast<ssize_t>(sizeof f)) f = {};
  ::close(pipe_fds[0]);
  if (pid > 0) ::waitpid(pid, nullptr, 0);
  return f;
}

struct Series {
  const char* what;
  std::vector<double> ms;
  std::vector<double> kb;
};

}  // namespace

int run_readstate_bench(int argc, char** argv) {
  long megabytes = 100;
  int runs = 7;
  if (!read_mb_and_runs(argc, argv, "readstate", megabytes, runs)) return 2;
  testutil::TempTree tree;
  const std::string path = tree.path("ORVANERC.DAT");
  std::printf("read-state benchmark: %ld MB file in %s\n", megabytes, tree.root().c_str());
  std::fflush(stdout);
  if (!build_file(path, megabytes)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  const long lines = bare_read(path);  // also warms the cache

  Series bare{"bare read of the whole file", {}, {}};
  Series lookup{"lookup (the last line but one)", {}, {}};
  Series same{"store, same length (in place)", {}, {}};
  Series other{"store, other length (file rewritten)", {}, {}};
  Series* all[] = {&bare, &lookup, &same, &other};
  // The group's number alternates between 7 and 9 digits, so that the other-length store
  // always changes the line's length and the same-length store never does.
  spool::ArticleNum current = 5;
  for (int run = -1; run < runs; ++run) {  // run -1 warms up and is not counted
    Figure figures[4];
    figures[0] = in_child([&] { return bare_read(path) == lines; });
    figures[1] =
        in_child([&] { return spool::read_state_entry(path, kGroup, 0, false) == current; });
    const spool::ArticleNum same_value = current < 10000000 ? 1234567 : 123456789;
    figures[2] = in_child(
        [&] { return spool::read_state_entry(path, kGroup, same_value, true) == current; });
    current = same_value;
    const spool::ArticleNum other_value = current < 10000000 ? 123456789 : 1234567;
    figures[3] = in_child(
        [&] { return spool::read_state_entry(path, kGroup, other_value, true) == current; });
    current = other_value;
    for (int k = 0; k < 4; ++k) {
      if (!figures[k].ok) {
        std::fprintf(stderr, "%s gave a wrong result\n", all[k]->what);
        return 1;
      }
      if (run < 0) continue;
      all[k]->ms.push_back(figures[k].ms);
      all[k]->kb.push_back(static_cast<double>(figures[k].peak_kb));
    }
  }
  const double bare_ms = median(bare.ms);
  for (const Series* s : all) {
    std::printf("%-38s %9.1f ms (%.2f x bare)  peak memory %8.0f KB\n", s->what, median(s->ms),
                median(s->ms) / bare_ms, median(s->kb));
  }
  std::printf("(%d runs, medians; each call in a process of its own)\n", runs);
  return 0;
}

}  // namespace bench
