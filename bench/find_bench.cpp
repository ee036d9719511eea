// Times the pager's search through a large text of ordinary mixed UTF-8 (F8, the text, Enter,
// through to "Not found."), side by side with memmem looking for the same bytes: over the text
// held in memory, and over the text read from its file in pieces of the pager's buffer size. The
// pager ignores case and reads through its sliding buffer; memmem does neither. The screen is
// the in-memory grid; prints medians and ratios.
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench.h"
#include "pager/pager.h"
#include "save/save.h"
#include "spool/article.h"
#include "testutil/memory_backend.h"
#include "testutil/temp_tree.h"
#include "ui/screen.h"
#include "ui/status.h"
#include "util/unique_fd.h"

namespace bench {
namespace {

using timing::median;
using timing::time_ms;

// memmem over the file read in pieces of the pager's buffer size, each piece beginning early
// enough to hold a match that the one before cut: whether needle is there.
bool read_and_memmem(const std::string& path, std::string_view needle) {
  util::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.is_open()) return false;
  std::vector<char> piece(pager::kBufferSize);
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd.get(), piece.data(), piece.size(), at);
    if (n <= 0) return false;
    if (::memmem(piece.data(), static_cast<std::size_t>(n), needle.data(), needle.size()))
      return true;
    if (n < static_cast<ssize_t>(piece.size())) return false;
    at += n - static_cast<ssize_t>(needle.size()) + 1;
  }
}

}  // namespace

int run_find_bench(int argc, char** argv) {
  long megabytes = 100;
  int runs = 7;
  if (!read_mb_and_runs(argc, argv, "find", megabytes, runs)) return 2;
  testutil::TempTree dir;
  const std::string path = (dir.root() / "article").string();
  if (!write_utf8_text(path, static_cast<std::int64_t>(megabytes) << 20)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    bytes = std::move(all).str();
  }
  std::optional<spool::Article> article = spool::open_text(path);
  if (!article) return 1;
  article->charset = text::Charset::kUtf8;
  std::printf("find benchmark in %s: %ld MB of mixed UTF-8, %d runs\n", dir.root().c_str(),
              megabytes, runs);

  ui::reset_layer();
  ui::MemoryBackend keys;
  ui::set_backend(&keys);
  ui::open_window(0, 0, 24, 79, ui::color_scheme()[ui::kBaseColors].attribute());
  save::SaveNames names;
  // ESC to leave once the search is over: a key queued before would be seen by the search
  // itself, which looks at the keyboard as it goes, and stop it.
  keys.on_read_key([&keys] {
    if (keys.keys_left() == 0) keys.push_keys({ui::key::kEsc});
  });

  // Texts the file does not hold, so that every search goes through all of it: one of ASCII
  // letters, one with Latin letters, whose first and last bytes the text holds often.
  for (const std::string needle : {"quarterly report", "Gr\u00FC\u00DFe aus Paris"}) {
    if (::memmem(bytes.data(), bytes.size(), needle.data(), needle.size())) {
      std::fprintf(stderr, "the text holds \"%s\"\n", needle.c_str());
      return 1;
    }
    std::vector<ui::KeyCode> find = {ui::key::kF8};
    for (char c : needle) find.push_back(static_cast<unsigned char>(c));
    find.push_back(ui::key::kEnter);
    std::vector<double> pager_ms, memmem_ms, read_ms, memmem_ratios, read_ratios;
    for (int run = -1; run < runs; ++run) {  // run -1 warms the caches and is not counted
      keys.clear_keys();
      keys.push_keys(find);
      const double paged = time_ms([&] { pager::page_text(*article, "", names); });
      if (ui::row_text(ui::grid().rows() - 1).rfind("Not found.", 0) != 0 ||
          keys.keys_left() != 0) {
        std::fprintf(stderr, "run %d: the pager did not search to the end\n", run);
        return 1;
      }
      bool found = false;
      const double in_memory = time_ms([&] {
        found = ::memmem(bytes.data(), bytes.size(), needle.data(), needle.size()) != nullptr;
      });
      const double read = time_ms([&] { found = found || read_and_memmem(path, needle); });
      if (found) return 1;
      if (run < 0) continue;
      pager_ms.push_back(paged);
      memmem_ms.push_back(in_memory);
      read_ms.push_back(read);
      memmem_ratios.push_back(paged / in_memory);
      read_ratios.push_back(paged / read);
    }
    const double pager = median(pager_ms);
    std::printf(
        "\"%s\": pager %.1f ms (%.0f MB/s), memmem in memory %.1f ms, read + memmem %.1f ms; "
        "ratios run by run %.2f and %.2f\n",
        needle.c_str(), pager, static_cast<double>(megabytes) * 1000 / pager, median(memmem_ms),
        median(read_ms), median(memmem_ratios), median(read_ratios));
  }
  ui::set_backend(nullptr);
  return 0;
}

}  // namespace bench
