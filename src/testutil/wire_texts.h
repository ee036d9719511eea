// Test texts in the wire form some news servers store articles in, each with the native text
// it stands for: the pager must show the rows of the native text and a save must write what
// saving the native text writes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace testutil {

// The wire form of a native text: each line (a last one without LF too) with a dot put before
// a leading dot and CR LF at its end, then the line holding a single dot.
inline std::string wire_form(const std::string& native) {
  std::string out;
  std::size_t pos = 0;
  while (pos < native.size()) {
    const std::size_t lf = native.find('\n', pos);
    const std::size_t end = lf == std::string::npos ? native.size() : lf;
    if (end > pos && native[pos] == '.') out += '.';
    out.append(native, pos, end - pos);
    out += "\r\n";
    pos = end + 1;
  }
  return out + ".\r\n";
}

// A file's bytes and the native text whose rows and saved bytes it must give.
struct WireCase {
  const char* name;
  std::string file;
  std::string shown;
};

// A native article whose wire form puts doubled dots across the block edges in straddle (the
// first dot just before the edge) and begins dot lines exactly at the edges in starting.
inline std::string dots_at_edges(const std::vector<std::size_t>& straddle,
                                 const std::vector<std::size_t>& starting) {
  std::string native = "Path: news!not-for-mail\nSubject: dots at the edges\n\n";
  std::size_t wire_size = wire_form(native).size() - 3;
  auto add = [&](const std::string& line) {
    native += line + "\n";
    wire_size += line.size() + (!line.empty() && line[0] == '.' ? 3 : 2);
  };
  auto pad_to = [&](std::size_t target) {
    std::size_t gap = target - wire_size;
    while (gap > 81) {
      add(std::string(78, 'f'));
      gap -= 80;
    }
    add(std::string(gap - 2, 'g'));
  };
  std::size_t s = 0, a = 0;
  while (s < straddle.size() || a < starting.size()) {
    if (a == starting.size() || (s < straddle.size() && straddle[s] < starting[a])) {
      pad_to(straddle[s++] - 1);
      add(".straddling an edge");
    } else {
      pad_to(starting[a++]);
      add("..starting at an edge");
    }
  }
  add(".");
  add("end");
  add(".");
  return native;
}

// The table of small texts: native, wire, and wire forms that are cut short or broken.
inline std::vector<WireCase> wire_cases() {
  const std::string article =
      "Path: news!not-for-mail\nFrom: a@b.example\nSubject: dots\n\n.single dot\n..two dots\n"
      "...\n.\nend .\n\n";
  // Appended rather than "." + std::string(...), on which GCC 12 at -O3 gives a false -Wrestrict.
  const std::string line80 = std::string(".").append(79, 'a');
  const std::string line81 = std::string(".").append(80, 'b');
  const std::string wide = "Path: x\n" + line80 + "\n" + line81 + "\n.." + std::string(78, 'c') +
                           "\n." + std::string(300, 'd') + "\n";
  const std::string edges = dots_at_edges({4096, 16384, 28672}, {8192, 12288, 24576, 32768});
  const std::string wire = wire_form(article);
  const std::string cut = wire.substr(0, wire.size() - 3);
  std::string lone_lf_first = wire;
  lone_lf_first.erase(lone_lf_first.find('\r'), 1);
  std::string lone_lf_inside = wire;
  lone_lf_inside.erase(lone_lf_inside.find("\r\n...two"), 1);
  return {
      {"native", article, article},
      {"wire", wire, article},
      {"wire, no LF after the last line", wire_form("Path: y\nlast"), "Path: y\nlast\n"},
      {"wire, lines of 80 and 81 characters", wire_form(wide), wide},
      {"wire, dot lines at the block edges", wire_form(edges), edges},
      {"wire, CR LF in the article", wire_form("Path: z\r\ntwo\r\n..\r\n"),
       "Path: z\r\ntwo\r\n..\r\n"},
      {"wire, a single dot left alone", "Path: q\r\n.x\r\n.\r\n", "Path: q\n.x\n"},
      {"wire, only the final line", "\r\n.\r\n", "\n"},
      {"truncated wire, no final dot line", cut, cut},
      {"truncated wire, cut in a line", wire.substr(0, 70), wire.substr(0, 70)},
      {"wire with a LF first line", lone_lf_first, lone_lf_first},
      // Only the first line and the last five bytes decide: a LF without CR further on is a
      // line end like any other, and the line after it loses a doubled dot too.
      {"wire with a LF without CR inside", lone_lf_inside, article},
      {"native ending in a dot line", "a\nb\n..\n.\n", "a\nb\n..\n.\n"},
      {"native, CR LF after a LF first line", "Path: n\nA\r\n..B\r\n.\r\n",
       "Path: n\nA\r\n..B\r\n.\r\n"},
      {"wire form of the native cases, large", wire_form(edges + edges + edges),
       edges + edges + edges},
  };
}

}  // namespace testutil
