// Running ORVANE itself in the harness: a spool tree in a scratch directory, the program's
// environment, and the waits that its screens need.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "harness.h"

namespace e2e {

// A scratch directory with a spool, a working directory and a directory on PATH that holds
// the help file, and the options that start ORVANE on them.
struct App {
  TempDir dir;
  std::filesystem::path spool = dir.path() / "spool";
  std::filesystem::path work = dir.path() / "work";
  std::filesystem::path bin = dir.path() / "bin";

  App() {
    make_dirs(spool);
    make_dirs(work);
    make_dirs(bin);
  }

  TerminalOptions options() const {
    TerminalOptions opt;
    opt.argv = {ORVANE_BINARY};
    opt.env["ORVANEDIR"] = spool.string();
    opt.env["PATH"] = bin.string() + ":/usr/bin:/bin";
    opt.cwd = work;
    return opt;
  }
  // Installs the project's help file where the search along PATH finds it.
  void install_help() const {
    write_file(bin / "ORVANE.HLP",
               *read_file(std::filesystem::path(ORVANE_SOURCE_DIR) / "docs" / "ORVANE.HLP"));
  }
  std::string read_state() const { return read_file(work / "ORVANERC.DAT").value_or("<none>"); }

  // Starts ORVANE with an existing ORVANERC.DAT (so no five-second warning) and waits for
  // the title.
  std::unique_ptr<Terminal> start(const TerminalOptions& opt) const {
    if (!std::filesystem::exists(work / "ORVANERC.DAT")) write_file(work / "ORVANERC.DAT", "");
    auto term = std::make_unique<Terminal>(opt);
    term->wait_for_text(">>>>>> ORVANE <<<<<<");
    return term;
  }
  std::unique_ptr<Terminal> start() const { return start(options()); }
};

// Waits until the screen has settled and `text` stands at (row, col).
inline bool text_at(Terminal& term, int row, int col, std::string_view text) {
  return term.wait_for([&] {
    auto p = term.row_text(row, false);
    auto want = std::string(text);
    std::size_t start = 0;
    // Columns are cells; the row text is UTF-8, so walk it cell by cell.
    for (int c = 0; c < col; ++c) start += term.cell(row, c).text.size();
    return p.compare(start, want.size(), want) == 0;
  });
}

}  // namespace e2e
