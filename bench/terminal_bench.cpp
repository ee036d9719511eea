// Bytes written to the terminal for one step of the two commonest screen changes: a highlight
// move in the newsgroup picker and a one-row scroll in the pager, measured on the real program
// in a pseudo-terminal at 80 x 25 on the sample spool.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench.h"
#include "harness.h"

namespace bench {
namespace {

std::size_t median(std::vector<std::size_t> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Bytes the program writes after one key, once the screen has settled.
std::size_t bytes_for(e2e::Terminal& term, e2e::Key key) {
  term.wait_quiet(e2e::Millis{60});
  term.reset_byte_count();
  term.send_key(key);
  term.wait_for([&] { return term.bytes_received() > 0; }, e2e::Millis{2000});
  term.wait_quiet(e2e::Millis{60});
  return term.bytes_received();
}

}  // namespace

int run_terminal_bench(int argc, char** argv) {
  int steps = 20;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--steps") steps = std::max(1, std::atoi(argv[i + 1]));
  const std::filesystem::path source = ORVANE_SOURCE_DIR;
  e2e::TempDir dir;
  e2e::write_file(dir.path() / "ORVANERC.DAT", "");
  e2e::write_file(dir.path() / "ORVANE.HLP", *e2e::read_file(source / "docs" / "ORVANE.HLP"));
  e2e::TerminalOptions opt;
  opt.argv = {ORVANE_BINARY};
  opt.env["ORVANEDIR"] = (source / "examples" / "spool").string();
  opt.env["PATH"] = "/usr/bin:/bin";
  opt.cwd = dir.path();
  e2e::Terminal term(opt);
  if (!term.wait_for_text("SUB-NEWSGROUPS")) {
    std::fprintf(stderr, "the program did not start:\n%s\n", term.dump().c_str());
    return 1;
  }
  term.send_key(e2e::Key::Enter);  // alt: a full page of names
  term.wait_for_text("Newsgroup: alt");

  std::vector<std::size_t> picker;
  for (int i = 0; i < steps; ++i)
    picker.push_back(bytes_for(term, i % 2 ? e2e::Key::Left : e2e::Key::Right));
  std::printf("picker highlight move: median %zu bytes over %d steps (min %zu, max %zu)\n",
              median(picker), steps, *std::min_element(picker.begin(), picker.end()),
              *std::max_element(picker.begin(), picker.end()));

  term.send_key(e2e::Key::F2);
  if (!term.wait_for_text("ORVANE  Topic:")) {
    std::printf("pager: the help file did not open; no pager figures\n");
    return 0;
  }
  std::vector<std::size_t> down, up;
  for (int i = 0; i < steps; ++i) down.push_back(bytes_for(term, e2e::Key::Down));
  for (int i = 0; i < steps; ++i) up.push_back(bytes_for(term, e2e::Key::Up));
  std::printf("pager one row forward: median %zu bytes over %d steps (max %zu)\n", median(down),
              steps, *std::max_element(down.begin(), down.end()));
  std::printf("pager one row back:    median %zu bytes over %d steps (max %zu)\n", median(up),
              steps, *std::max_element(up.begin(), up.end()));
  term.send_key(e2e::Key::F1);
  term.send_key(e2e::Key::F1);
  term.wait_exit();
  return 0;
}

}  // namespace bench
