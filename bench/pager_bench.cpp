// Times the pager and the save on a large text in a temporary directory, each side by side with
// the least its work can cost: paging to the end with Space against bare forward row reads,
// scrolling row by row against the two row moves alone, and save_to_file against a plain
// read/write copy with the same fsync; and paging, End and saving the same text in the wire
// form against its native form. The screen is the in-memory grid; prints medians and ratios.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "bench.h"
#include "pager/pager.h"
#include "save/save.h"
#include "testutil/memory_backend.h"
#include "testutil/temp_tree.h"
#include "testutil/view.h"
#include "ui/screen.h"
#include "ui/status.h"

namespace bench {
namespace {

using timing::median;
using timing::time_ms;

namespace fs = std::filesystem;

// Lines of 0 to 99 characters, some with tabs and every 97th beginning with a dot, until the
// text holds at least size bytes; returns the number of LF bytes. The same lines go into
// wire_path in the wire form: CR LF line ends, a leading dot doubled, a final dot line.
std::size_t write_text(const fs::path& path, std::size_t size, const fs::path& wire_path) {
  std::string text, wire;
  text.reserve(size);
  wire.reserve(size + size / 8);
  std::size_t lines = 0;
  unsigned seed = 12345;
  while (text.size() < size) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t length = (seed >> 16) % 100;
    const std::size_t start = text.size();
    if (lines % 97 == 0) text.push_back('.');
    for (std::size_t i = 0; i < length; ++i)
      text.push_back(i % 23 == 7 ? '\t' : static_cast<char>('a' + (i + lines) % 26));
    if (lines % 97 == 0) wire.push_back('.');
    wire.append(text, start, text.size() - start);
    wire.append("\r\n");
    text.push_back('\n');
    ++lines;
  }
  wire.append(".\r\n");
  std::ofstream(path, std::ios::binary) << text;
  std::ofstream(wire_path, std::ios::binary) << wire;
  return lines;
}

// The bytes this process has read from files so far (rchar of /proc/self/io), -1 when unknown.
std::int64_t bytes_read_so_far() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::int64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

// Pages path with keys in the pager; returns the bytes read meanwhile (the text's first bytes,
// where it is classified, and the pager's own reads).
std::int64_t page_with(ui::MemoryBackend& keys, const std::string& path,
                       const std::vector<ui::KeyCode>& k) {
  keys.clear_keys();
  keys.push_keys(k);
  save::SaveNames names;
  const std::int64_t before = bytes_read_so_far();
  pager::page_file(path, "", names);
  return bytes_read_so_far() - before;
}

// The text at path as the screens hand it to the pager and to saving.
spool::Article text_at(const std::string& path) {
  const std::optional<spool::Article> text = spool::open_text(path);
  return text ? *text : spool::Article{path};
}

// A copy with nothing converted, synced like a save.
bool bare_copy(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool ok = in >= 0 && out >= 0;
  std::vector<char> block(save::kReadBlock);
  while (ok) {
    const ssize_t n = ::read(in, block.data(), block.size());
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    ok = ::write(out, block.data(), static_cast<std::size_t>(n)) == n;
  }
  ok = ok && ::fsync(out) == 0;
  if (in >= 0) ::close(in);
  if (out >= 0) ok = ::close(out) == 0 && ok;
  return ok;
}

// Rows of the text read forward from the start, with no screen.
long count_rows(const std::string& path) {
  pager::TextView view;
  if (testutil::open_view(view, path) != 0) return -1;
  std::string scratch;
  std::string_view row;
  long rows = 0;
  while (pager::read_row(view, row, scratch, pager::kRowWidth, pager::BOTTOM_DOWN) == 0) ++rows;
  pager::view_close(view);
  return rows;
}

// Scrolls steps rows forward with the two moves a row forward makes, with no screen.
void bare_scroll(const std::string& path, long steps) {
  pager::TextView view;
  if (testutil::open_view(view, path) != 0) return;
  std::string scratch;
  std::string_view row;
  for (int i = 0; i < pager::kPageRows; ++i)
    pager::read_row(view, row, scratch, pager::kRowWidth, pager::BOTTOM_DOWN);
  for (long i = 0; i < steps; ++i) {
    if (pager::read_row(view, row, scratch, pager::kRowWidth, pager::BOTTOM_DOWN) != 0) break;
    pager::read_row(view, row, scratch, pager::kRowWidth, pager::TOP_DOWN);
  }
  pager::view_close(view);
}

}  // namespace

int run_pager_bench(int argc, char** argv) {
  long megabytes = 16;
  int runs = 7;
  if (!read_mb_and_runs(argc, argv, "pager", megabytes, runs)) return 2;
  testutil::TempTree dir;
  const std::string text = (dir.root() / "article").string();
  const std::string wire = (dir.root() / "article-wire").string();
  const std::size_t lines = write_text(text, static_cast<std::size_t>(megabytes) << 20, wire);
  const std::size_t size = static_cast<std::size_t>(fs::file_size(text));
  const long rows = count_rows(text);
  std::printf("pager benchmark in %s: %ld MB, %zu lines, %ld rows, %d runs\n", dir.root().c_str(),
              megabytes, lines, rows, runs);

  ui::reset_layer();
  ui::MemoryBackend keys;
  ui::set_backend(&keys);
  ui::open_window(0, 0, 24, 79, ui::color_scheme()[ui::kBaseColors].attribute());

  // Space pages forward until the last page, and once more to leave.
  const long pages = (rows + pager::kPageRows - 1) / pager::kPageRows;
  const long scroll_steps = std::min<long>(rows - pager::kPageRows, 200000);
  std::vector<double> page_ms, bare_page_ms, scroll_ms, bare_scroll_ms, save_ms, copy_ms;
  std::vector<double> wire_page_ms, native_page_ms, wire_end_ms, native_end_ms, wire_save_ms;
  std::int64_t wire_end_bytes = 0, native_end_bytes = 0;
  save::SaveNames names;
  for (int run = -1; run < runs; ++run) {  // run -1 warms the cache and is not counted
    keys.clear_keys();
    keys.push_keys(std::vector<ui::KeyCode>(static_cast<std::size_t>(pages), ui::key::kSpace));
    const double paged = time_ms([&] { pager::page_file(text, "", names); });
    const bool paged_to_the_end = keys.keys_left() == 0;
    const double bare_paged = time_ms([&] { count_rows(text); });

    keys.clear_keys();
    keys.push_keys(
        std::vector<ui::KeyCode>(static_cast<std::size_t>(scroll_steps), ui::key::kDown));
    keys.push_keys({ui::key::kEsc});
    const double scrolled = time_ms([&] { pager::page_file(text, "", names); });
    const double bare_scrolled = time_ms([&] { bare_scroll(text, scroll_steps); });

    std::string saved = (dir.root() / "saved.orv").string();
    const std::string copied = (dir.root() / "copied").string();
    fs::remove(saved);
    const double save =
        time_ms([&] { save::save_to_file(text_at(text), saved, false, ui::show_status); });
    const double copy = time_ms([&] { bare_copy(text, copied); });
    if (fs::file_size(saved) != size + lines || fs::file_size(copied) != size ||
        keys.keys_left() != 0 || !paged_to_the_end) {
      std::fprintf(stderr, "run %d: wrong result (saved %ju bytes, %zu keys left)\n", run,
                   static_cast<std::uintmax_t>(fs::file_size(saved)), keys.keys_left());
      return 1;
    }
    // The same text in the wire form against its native form: Space to the end, End alone
    // (the first page and then End, as the pager does it), and the save.
    const std::vector<ui::KeyCode> spaces(static_cast<std::size_t>(pages), ui::key::kSpace);
    const double wire_paged = time_ms([&] { page_with(keys, wire, spaces); });
    const bool wire_to_the_end = keys.keys_left() == 0;
    const double native_paged = time_ms([&] { page_with(keys, text, spaces); });
    // End in turns, each file first every other time, so that neither finds its last blocks in
    // the processor's caches more often.
    std::int64_t wire_bytes = 0, native_bytes = 0;
    std::vector<double> wire_ends, native_ends;
    for (int i = 0; i < 40; ++i) {
      for (const bool is_wire : {i % 2 == 0, i % 2 != 0}) {
        std::int64_t& bytes = is_wire ? wire_bytes : native_bytes;
        (is_wire ? wire_ends : native_ends).push_back(time_ms([&] {
          bytes = page_with(keys, is_wire ? wire : text, {ui::key::kEnd, ui::key::kEsc});
        }));
      }
    }
    const double wire_ended = median(wire_ends), native_ended = median(native_ends);
    std::string wire_saved = (dir.root() / "wire.orv").string();
    fs::remove(wire_saved);
    const double wire_save =
        time_ms([&] { save::save_to_file(text_at(wire), wire_saved, false, ui::show_status); });
    if (!wire_to_the_end || fs::file_size(wire_saved) != size + lines) {
      std::fprintf(stderr, "run %d: wrong result for the wire form (saved %ju bytes)\n", run,
                   static_cast<std::uintmax_t>(fs::file_size(wire_saved)));
      return 1;
    }
    if (run < 0) continue;
    wire_page_ms.push_back(wire_paged);
    native_page_ms.push_back(native_paged);
    wire_end_ms.push_back(wire_ended);
    native_end_ms.push_back(native_ended);
    wire_end_bytes = wire_bytes;
    native_end_bytes = native_bytes;
    wire_save_ms.push_back(wire_save);
    page_ms.push_back(paged);
    bare_page_ms.push_back(bare_paged);
    scroll_ms.push_back(scrolled);
    bare_scroll_ms.push_back(bare_scrolled);
    save_ms.push_back(save);
    copy_ms.push_back(copy);
  }
  ui::set_backend(nullptr);

  const double page = median(page_ms), bare_page = median(bare_page_ms);
  const double scroll = median(scroll_ms), bare_scroll_time = median(bare_scroll_ms);
  const double save = median(save_ms), copy = median(copy_ms);
  std::printf("page to the end (%ld pages): pager %.1f ms, bare row reads %.1f ms, ratio %.2f\n",
              pages, page, bare_page, page / bare_page);
  std::printf("scroll %ld rows one by one: pager %.1f ms, bare row moves %.1f ms, ratio %.2f\n",
              scroll_steps, scroll, bare_scroll_time, scroll / bare_scroll_time);
  std::printf("save %ld MB: save_to_file %.1f ms, plain copy %.1f ms, ratio %.2f\n", megabytes,
              save, copy, save / copy);
  const double wire_page = median(wire_page_ms), native_page = median(native_page_ms);
  const double wire_end = median(wire_end_ms), native_end = median(native_end_ms);
  const double wire_save = median(wire_save_ms);
  std::printf("wire form, page to the end: wire %.1f ms, native %.1f ms, ratio %.2f\n", wire_page,
              native_page, wire_page / native_page);
  std::printf(
      "wire form, first page and End: wire %.3f ms (read %lld bytes), native %.3f ms "
      "(read %lld bytes), ratio %.2f\n",
      wire_end, static_cast<long long>(wire_end_bytes), native_end,
      static_cast<long long>(native_end_bytes), wire_end / native_end);
  std::printf("wire form, save: wire %.1f ms, native %.1f ms, ratio %.2f\n", wire_save, save,
              wire_save / save);
  return 0;
}

}  // namespace bench
