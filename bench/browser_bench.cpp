// The article browser in the real program, in a pseudo-terminal at 80 x 25:
//   - the bytes written for n (the next article) on the sample spool's comp.lang.c, against a
//     full repaint of the same screen (a resize);
//   - the time from Enter on a group of N articles (its scan) and from Space there to the
//     browser's first screen, and the program's peak memory.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench.h"
#include "harness.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

template <class T>
T median_of(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? T{} : v[v.size() / 2];
}

e2e::TerminalOptions options_for(const std::filesystem::path& spool,
                                 const std::filesystem::path& work) {
  e2e::TerminalOptions opt;
  opt.argv = {ORVANE_BINARY};
  opt.env["ORVANEDIR"] = spool.string();
  opt.env["PATH"] = "/usr/bin:/bin";
  opt.cwd = work;
  return opt;
}

// Bytes the program writes for what send() starts, once the screen has settled again.
template <class Send>
std::size_t bytes_for(e2e::Terminal& term, Send send) {
  term.wait_quiet(e2e::Millis{60});
  term.reset_byte_count();
  send();
  term.wait_for([&] { return term.bytes_received() > 0; }, e2e::Millis{2000});
  term.wait_quiet(e2e::Millis{60});
  return term.bytes_received();
}

// The peak resident size of a running process, in KB, or -1.
long peak_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

int next_article_bytes(int steps) {
  const std::filesystem::path source = ORVANE_SOURCE_DIR;
  e2e::TempDir dir;
  e2e::write_file(dir.path() / "ORVANERC.DAT", "");
  e2e::Terminal term(options_for(source / "examples" / "spool", dir.path()));
  if (!term.wait_for_text("SUB-NEWSGROUPS")) {
    std::fprintf(stderr, "the program did not start:\n%s\n", term.dump().c_str());
    return 1;
  }
  // comp, lang, c: the first names at each level but the root's.
  term.send("c");
  term.send_key(e2e::Key::Enter);
  term.wait_for_text("Newsgroup: comp ");
  term.send_key(e2e::Key::Enter);
  term.wait_for_text("Newsgroup: comp.lang ");
  term.send_key(e2e::Key::Enter);
  term.wait_for_text("Newsgroup: comp.lang.c ");
  std::vector<std::size_t> next, back, repaint;
  for (int i = 0; i < steps; ++i) {
    term.send(" ");  // from the first article: the browser's first screen
    term.wait_for_text("Article #: 5001");
    for (int k = 0; k < 7; ++k) next.push_back(bytes_for(term, [&] { term.send("n"); }));
    for (int k = 0; k < 7; ++k) back.push_back(bytes_for(term, [&] { term.send("p"); }));
    repaint.push_back(bytes_for(term, [&] { term.resize(25, 81); }));
    term.resize(25, 80);
    term.wait_quiet(e2e::Millis{60});
    term.send_key(e2e::Key::Esc);
    term.wait_for_text("SUB-NEWSGROUPS");
  }
  std::printf(
      "browser n (next article): median %zu bytes (max %zu), p: median %zu bytes, full repaint "
      "%zu bytes; ratio %.2f\n",
      median_of(next), *std::max_element(next.begin(), next.end()), median_of(back),
      median_of(repaint),
      static_cast<double>(median_of(next)) / static_cast<double>(median_of(repaint)));
  std::printf("  goal (under 1,500 bytes for a typical article change): %s\n",
              median_of(next) < 1500 ? "met" : "NOT met");
  term.send_key(e2e::Key::F1);
  term.wait_exit();
  return 0;
}

int big_group(long articles) {
  e2e::TempDir dir;
  const std::filesystem::path group = dir.path() / "spool" / "big";
  std::filesystem::create_directories(group);
  const std::string text = "Subject: one of many\nFrom: someone\nLines: 1\n\nbody\n";
  for (long n = 1; n <= articles; ++n) {
    const std::string path = group.string() + "/" + std::to_string(n);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
      std::perror(path.c_str());
      return 1;
    }
    // Only the articles the browser may open need a head.
    if (n <= 2 && ::write(fd, text.data(), text.size()) < 0) std::perror(path.c_str());
    ::close(fd);
  }
  e2e::write_file(dir.path() / "ORVANERC.DAT", "");
  e2e::Terminal term(options_for(dir.path() / "spool", dir.path()));
  if (!term.wait_for_text("SUB-NEWSGROUPS")) return 1;
  term.wait_quiet(e2e::Millis{100});
  const auto t0 = Clock::now();
  term.send_key(e2e::Key::Enter);
  if (!term.wait_for_text("Last article read: None", e2e::Millis{60000})) return 1;
  const auto t1 = Clock::now();
  term.send(" ");
  if (!term.wait_for_text("Article #: 1 ", e2e::Millis{60000})) return 1;
  if (!term.wait_for_text("Subject: one of many", e2e::Millis{60000})) return 1;
  const auto t2 = Clock::now();
  const long peak = peak_kb(term.pid());
  const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
  std::printf(
      "group of %ld articles: Enter (scan) %.0f ms, Space to the browser's first screen %.1f "
      "ms, together %.0f ms; peak memory %.1f MB\n",
      articles, ms(t1 - t0), ms(t2 - t1), ms(t2 - t0), static_cast<double>(peak) / 1024.0);
  std::printf("  goal (under 1 s and 32 MB): %s\n",
              ms(t2 - t0) < 1000 && peak >= 0 && peak < 32 * 1024 ? "met" : "NOT met");
  term.send_key(e2e::Key::F1);
  term.wait_exit();
  return 0;
}

}  // namespace

int run_browser_bench(int steps, long articles) {
  if (next_article_bytes(steps) != 0) return 1;
  return big_group(articles);
}

}  // namespace bench
