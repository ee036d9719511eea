// Writes and bytes sent to the terminal for each screen update: start-up to the first screen,
// entering a group, the pager's first page, and one step of the two commonest changes (a
// highlight move in the newsgroup picker, a one-row scroll in the pager), measured on the real
// program in a pseudo-terminal at 80 x 25 on the sample spool. The writes are counted by a small
// library preloaded into the program; --binary runs another build of it the same way.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench.h"
#include "harness.h"

namespace bench {
namespace {

struct Counts {
  std::size_t writes = 0;
  std::size_t bytes = 0;
};

// The preloaded library's log: one line with the byte count of each write to the terminal.
class WriteLog {
 public:
  explicit WriteLog(std::filesystem::path path) : path_(std::move(path)) {}
  const std::filesystem::path& path() const { return path_; }
  void mark() { offset_ = read_all().size(); }
  Counts since_mark() const {
    const std::string text = read_all();
    Counts counts;
    std::size_t start = std::min(offset_, text.size());
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) break;
      counts.writes += 1;
      counts.bytes += std::strtoul(text.c_str() + start, nullptr, 10);
      start = end + 1;
    }
    return counts;
  }

 private:
  std::string read_all() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::filesystem::path path_;
  std::size_t offset_ = 0;
};

std::size_t median(std::vector<std::size_t> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// What the program writes after one key, once the screen has settled.
Counts counts_for(e2e::Terminal& term, WriteLog& log, e2e::Key key) {
  term.wait_quiet(e2e::Millis{60});
  log.mark();
  term.reset_byte_count();
  term.send_key(key);
  term.wait_for([&] { return term.bytes_received() > 0; }, e2e::Millis{2000});
  term.wait_quiet(e2e::Millis{60});
  return log.since_mark();
}

void print_one(const char* what, Counts counts) {
  std::printf("%-28s %3zu writes, %5zu bytes\n", what, counts.writes, counts.bytes);
}

void print_steps(const char* what, const std::vector<Counts>& steps) {
  std::vector<std::size_t> writes, bytes;
  for (const Counts& c : steps) {
    writes.push_back(c.writes);
    bytes.push_back(c.bytes);
  }
  std::printf("%-28s %3zu writes (max %zu), %5zu bytes (max %zu), median of %zu steps\n", what,
              median(writes), *std::max_element(writes.begin(), writes.end()), median(bytes),
              *std::max_element(bytes.begin(), bytes.end()), steps.size());
}

}  // namespace

int run_terminal_bench(int argc, char** argv) {
  int steps = 20;
  std::string binary = ORVANE_BINARY;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--steps" && i + 1 < argc) {
      steps = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--binary" && i + 1 < argc) {
      binary = argv[++i];
    } else {
      std::fprintf(stderr, "usage: orvane_bench terminal [--steps N] [--binary PATH]\n");
      return 2;
    }
  }
  const std::filesystem::path source = ORVANE_SOURCE_DIR;
  e2e::TempDir dir;
  e2e::write_file(dir.path() / "ORVANERC.DAT", "");
  e2e::write_file(dir.path() / "ORVANE.HLP", *e2e::read_file(source / "docs" / "ORVANE.HLP"));
  WriteLog log(dir.path() / "writes.log");
  e2e::TerminalOptions opt;
  opt.argv = {binary};
  opt.env["ORVANEDIR"] = (source / "examples" / "spool").string();
  opt.env["PATH"] = "/usr/bin:/bin";
  opt.env["LD_PRELOAD"] = ORVANE_WRITE_COUNTER;
  opt.env["WRITE_COUNTER_LOG"] = log.path().string();
  opt.env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
  opt.cwd = dir.path();
  std::printf("terminal benchmark: %s\n", binary.c_str());
  e2e::Terminal term(opt);
  if (!term.wait_for_text("SUB-NEWSGROUPS")) {
    std::fprintf(stderr, "the program did not start:\n%s\n", term.dump().c_str());
    return 1;
  }
  term.wait_quiet(e2e::Millis{100});
  print_one("start-up to the first screen", log.since_mark());
  log.mark();
  term.send_key(e2e::Key::Enter);  // alt: a full page of names
  term.wait_for_text("Newsgroup: alt");
  term.wait_quiet(e2e::Millis{100});
  print_one("entering a group", log.since_mark());

  std::vector<Counts> picker;
  for (int i = 0; i < steps; ++i)
    picker.push_back(counts_for(term, log, i % 2 ? e2e::Key::Left : e2e::Key::Right));
  print_steps("picker highlight move", picker);

  log.mark();
  term.send_key(e2e::Key::F2);
  if (!term.wait_for_text("ORVANE  Topic:")) {
    std::printf("pager: the help file did not open; no pager figures\n");
    return 0;
  }
  term.wait_quiet(e2e::Millis{100});
  print_one("pager first page", log.since_mark());
  std::vector<Counts> down, up;
  for (int i = 0; i < steps; ++i) down.push_back(counts_for(term, log, e2e::Key::Down));
  for (int i = 0; i < steps; ++i) up.push_back(counts_for(term, log, e2e::Key::Up));
  print_steps("pager one row forward", down);
  print_steps("pager one row back", up);
  term.send_key(e2e::Key::F1);
  term.send_key(e2e::Key::F1);
  term.wait_exit();
  return 0;
}

}  // namespace bench
