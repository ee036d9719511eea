// An installed ORVANE: the help file installed in the prefix's data directory is found from
// the binary, after the search in the current directory and along PATH.
#include <filesystem>

#include "app.h"

#ifndef ORVANE_DATA_FROM_BIN
#define ORVANE_DATA_FROM_BIN "../share/orvane"
#endif

namespace e2e {
namespace {

namespace fs = std::filesystem;

// A copy of the binary in prefix/bin and, unless empty, a help file in its data directory.
struct Installed {
  fs::path prefix;
  fs::path binary = prefix / "bin" / "orvane";
  fs::path help = (prefix / "bin" / ORVANE_DATA_FROM_BIN / "ORVANE.HLP").lexically_normal();

  Installed(fs::path at, std::string_view help_text) : prefix(std::move(at)) {
    make_dirs(binary.parent_path());
    fs::copy_file(ORVANE_BINARY, binary);
    fs::permissions(binary, fs::perms::owner_all, fs::perm_options::add);
    if (!help_text.empty()) {
      make_dirs(help.parent_path());
      write_file(help, help_text);
    }
  }
};

class InstalledHelp : public ::testing::Test {
 protected:
  void SetUp() override { make_article(app.spool / "comp", 1, "x\n"); }
  // Starts the installed copy with nothing on PATH that holds a help file, opens the help.
  std::unique_ptr<Terminal> open_help(const fs::path& binary) {
    TerminalOptions opt = app.options();
    opt.argv = {binary.string()};
    auto term = app.start(opt);
    EXPECT_TRUE(term->wait_for_text("SUB-NEWSGROUPS")) << term->dump();
    term->send_key(Key::F2);
    return term;
  }
  App app;
};

TEST_F(InstalledHelp, IsFoundFromTheBinaryWhenNothingElseHoldsIt) {
  Installed installed(app.dir.path() / "prefix", "installed help\n");
  auto term = open_help(installed.binary);
  ASSERT_TRUE(text_at(*term, 1, 0, "installed help")) << term->dump();
  EXPECT_TRUE(text_at(*term, 0, 0, " ORVANE  Topic:    Article #:ORVANE.HLP"));
}

TEST_F(InstalledHelp, IsFoundAfterThePrefixWasMoved) {
  Installed installed(app.dir.path() / "prefix", "installed help\n");
  const fs::path moved = app.dir.path() / "moved";
  fs::rename(installed.prefix, moved);
  auto term = open_help(moved / "bin" / "orvane");
  ASSERT_TRUE(text_at(*term, 1, 0, "installed help")) << term->dump();
}

TEST_F(InstalledHelp, TheCurrentDirectoryAndPathComeFirst) {
  Installed installed(app.dir.path() / "prefix", "installed help\n");
  write_file(app.bin / "ORVANE.HLP", "help on PATH\n");
  {
    auto term = open_help(installed.binary);
    ASSERT_TRUE(text_at(*term, 1, 0, "help on PATH")) << term->dump();
  }
  write_file(app.work / "ORVANE.HLP", "help in the current directory\n");
  auto term = open_help(installed.binary);
  ASSERT_TRUE(text_at(*term, 1, 0, "help in the current directory")) << term->dump();
}

TEST_F(InstalledHelp, MissingEverywhereIsReported) {
  Installed installed(app.dir.path() / "prefix", "");
  auto term = open_help(installed.binary);
  ASSERT_TRUE(text_at(*term, 5, 2, "Sorry. Can't find help file orvane.hlp")) << term->dump();
}

}  // namespace
}  // namespace e2e
