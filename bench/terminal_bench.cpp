// Writes and bytes sent to the terminal for each screen update: start-up to the first screen,
// entering a group, the pager's first page, and one step of the two commonest changes (a
// highlight move in the newsgroup picker, a one-row scroll in the pager), measured on the real
// program in a pseudo-terminal at 80 x 25 on the sample spool. The writes are counted by a small
// library preloaded into the program; --binary runs another build of it the same way. Then the
// one-row scroll again in a UTF-8 article (Cyrillic, CJK, accented Latin and symbols) and, side
// by side, in an ASCII article with the same columns.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench.h"
#include "harness.h"
#include "text/charset.h"
#include "ui/unicode.h"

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

// A UTF-8 article of 200 lines, and the same with each character as as many 'x' as it takes
// columns.
std::string utf8_article() {
  static const char* const kLines[] = {
      "  \u00AB\u041F\u0438\u043A\u043D\u0438\u043A \u043D\u0430 "
      "\u043E\u0431\u043E\u0447\u0438\u043D\u0435\u00BB - not hard SF, but the physics",
      "  \u300C\u4E8C\u3007\u3007\u4E00\u5E74\u5B87\u5B99\u306E\u65C5\u300D - the "
      "Japanese edition of the obvious one.",
      "crew uses a gravity assist around Jupiter and the author gives \u0394v for",
      "Gr\u00FC\u00DFe aus dem Orbit: K\u00F6nigstra\u00DFe, M\u00FChlenweg, "
      "\u00C4u\u00DFere Ringstra\u00DFe.",
      "every manoeuvre in a footnote.  \u2248 6 km/s in total, if I remember.",
  };
  std::string text = "Subject: rows\nContent-Type: text/plain; charset=utf-8\n\n";
  for (int i = 0; i < 200; ++i) text += std::to_string(i) + " " + kLines[i % 5] + "\n";
  return text;
}

std::string same_columns_in_ascii(const std::string& utf8) {
  std::string out;
  for (char32_t cp : text::decode_text(utf8, text::Charset::kUtf8))
    out.append(cp < 0x80 ? 1 : static_cast<std::size_t>(ui::char_columns(cp)),
               cp < 0x80 ? static_cast<char>(cp) : 'x');
  return out;
}

// The one-row scroll in the pager on article 1 (UTF-8) and article 2 (ASCII) of a group.
void article_scroll(const std::string& binary, int steps) {
  e2e::TempDir dir;
  const std::string text = utf8_article();
  e2e::make_article(dir.path() / "spool" / "g", 1, text);
  e2e::make_article(dir.path() / "spool" / "g", 2, same_columns_in_ascii(text));
  e2e::write_file(dir.path() / "ORVANERC.DAT", "g 0      \r\n");
  WriteLog log(dir.path() / "writes.log");
  e2e::TerminalOptions opt;
  opt.argv = {binary};
  opt.env["ORVANEDIR"] = (dir.path() / "spool").string();
  opt.env["PATH"] = "/usr/bin:/bin";
  opt.env["LD_PRELOAD"] = ORVANE_WRITE_COUNTER;
  opt.env["WRITE_COUNTER_LOG"] = log.path().string();
  opt.env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
  opt.cwd = dir.path();
  e2e::Terminal term(opt);
  if (!term.wait_for_text("SUB-NEWSGROUPS")) return;
  term.send_key(e2e::Key::Enter);
  term.wait_for_text("Article Numbers:");
  term.send(" ");
  for (const char* what : {"UTF-8 article", "ASCII article"}) {
    term.wait_for_text("Article #:");
    term.send(" ");
    if (!term.wait_for_text("ORVANE  Topic:")) return;
    std::vector<Counts> down, up;
    for (int i = 0; i < steps; ++i) down.push_back(counts_for(term, log, e2e::Key::Down));
    for (int i = 0; i < steps; ++i) up.push_back(counts_for(term, log, e2e::Key::Up));
    print_steps((std::string(what) + ": row forward").c_str(), down);
    print_steps((std::string(what) + ": row back").c_str(), up);
    term.send("q");  // on to the next article
    term.wait_quiet(e2e::Millis{100});
  }
  term.send_key(e2e::Key::F1);
  term.wait_exit();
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
  article_scroll(binary, steps);
  return 0;
}

}  // namespace bench
