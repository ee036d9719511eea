// Times scan_group_dir on group directories of many empty article files against a bare readdir
// loop over the same directory, in interleaved runs on a warm cache, and prints the medians,
// their ratio and the peak memory. The trees live in a temporary directory removed afterwards.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "bench.h"
#include "spool/scan.h"
#include "testutil/temp_tree.h"

namespace bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// All-digit sub-directory names with leading zeros, so they cannot clash with an article file.
constexpr const char* kSubgroups[] = {"0486", "02600", "ibm", "misc", "Fan"};
constexpr const char* kOtherFiles[] = {".overview", ".nntp-state", "123.lock", "README.txt"};

bool parse_sizes(std::string_view text, std::vector<long>& sizes) {
  sizes.clear();
  while (!text.empty()) {
    std::size_t comma = text.find(',');
    long size = spool::parse_number(text.substr(0, comma));
    if (size <= 0) return false;
    sizes.push_back(size);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return !sizes.empty();
}

// Fills dir with count empty article files, the sub-directories and some files that are no
// articles; false when the file system refuses.
bool build_group(const fs::path& dir, long count) {
  std::error_code ec;
  fs::create_directory(dir, ec);
  if (ec) return false;
  int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return false;
  bool ok = true;
  for (long n = 1; ok && n <= count; ++n) {
    ok = ::mknodat(dir_fd, std::to_string(n).c_str(), S_IFREG | 0644, 0) == 0;
  }
  for (const char* name : kOtherFiles) {
    ok = ok && ::mknodat(dir_fd, name, S_IFREG | 0644, 0) == 0;
  }
  for (const char* name : kSubgroups) ok = ok && ::mkdirat(dir_fd, name, 0755) == 0;
  ::close(dir_fd);
  return ok;
}

// The least a listing can cost: every entry read, nothing kept.
std::size_t bare_readdir(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return 0;
  std::size_t entries = 0;
  while (const dirent* entry = ::readdir(dir)) entries += entry->d_name[0] != '\0' ? 1 : 0;
  ::closedir(dir);
  return entries;
}

double elapsed_ms(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long peak_rss_kb() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Runs one size; false when the tree cannot be built or the scan gives a wrong result.
bool bench_size(const fs::path& root, long count, int runs) {
  fs::path dir = root / ("group" + std::to_string(count));
  std::printf("size %ld: creating files...\n", count);
  std::fflush(stdout);
  if (!build_group(dir, count)) {
    std::fprintf(stderr, "cannot build %s\n", dir.c_str());
    return false;
  }
  const std::string path = dir.string();
  const std::size_t expected = static_cast<std::size_t>(count) + std::size(kSubgroups);

  std::vector<double> bare_ms, scan_ms, sort_ms, std_sort_ms;
  std::size_t article_bytes = 0;
  std::vector<spool::ArticleNum> unsorted;
  for (int run = -1; run < runs; ++run) {  // run -1 warms the cache and is not counted
    double bare = 0, scan = 0;
    std::size_t entries = 0, listed = 0;
    auto time_bare = [&] {
      auto start = Clock::now();
      entries = bare_readdir(path);
      bare = elapsed_ms(start);
    };
    auto time_scan = [&] {
      std::vector<std::string> subgroups;
      std::vector<spool::ArticleNum> articles;
      auto start = Clock::now();
      listed = spool::scan_group_dir(path, subgroups, articles);
      scan = elapsed_ms(start);
      if (listed != expected || articles.back() != count) listed = 0;
      article_bytes = articles.capacity() * sizeof(spool::ArticleNum);
    };
    if (run % 2 == 0) {
      time_bare();
      time_scan();
    } else {
      time_scan();
      time_bare();
    }
    if (listed == 0 || entries != expected + std::size(kOtherFiles) + 2) {
      std::fprintf(stderr, "size %ld: scan listed %zu of %zu, readdir saw %zu entries\n", count,
                   listed, expected, entries);
      return false;
    }
    if (run < 0) continue;
    bare_ms.push_back(bare);
    scan_ms.push_back(scan);
  }

  // The part of a scan spent sorting: the article numbers in directory order, sorted alone.
  DIR* order = ::opendir(path.c_str());
  if (order != nullptr) {
    while (const dirent* entry = ::readdir(order)) {
      if (spool::ArticleNum n = spool::parse_number(entry->d_name); n != 0) unsorted.push_back(n);
    }
    ::closedir(order);
  }
  // The sort the scan uses and std::sort, interleaved.
  for (int run = 0; run < runs; ++run) {
    std::vector<spool::ArticleNum> copy = unsorted;
    auto start = Clock::now();
    spool::sort_article_numbers(copy);
    sort_ms.push_back(elapsed_ms(start));
    copy = unsorted;
    start = Clock::now();
    std::sort(copy.begin(), copy.end());
    std_sort_ms.push_back(elapsed_ms(start));
  }

  double bare = median(bare_ms), scan = median(scan_ms);
  std::printf(
      "size %ld (%d runs): bare readdir %.1f ms, scan_group_dir %.1f ms, ratio %.2f; "
      "sorting the articles alone %.1f ms (std::sort %.1f ms); article list %.2f bytes an "
      "article\n",
      count, runs, bare, scan, scan / bare, median(sort_ms), median(std_sort_ms),
      static_cast<double>(article_bytes) / static_cast<double>(count));
  std::fflush(stdout);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return true;
}

}  // namespace

int run_scan_bench(int argc, char** argv) {
  std::vector<long> sizes = {200000, 1000000};
  int runs = 7;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--sizes" && i + 1 < argc && parse_sizes(argv[i + 1], sizes)) {
      ++i;
    } else if (arg == "--runs" && i + 1 < argc && spool::parse_number(argv[i + 1]) > 0) {
      runs = static_cast<int>(spool::parse_number(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: orvane_bench scan [--sizes 200000,1000000] [--runs N]\n");
      return 2;
    }
  }
  testutil::TempTree tree;
  std::printf("scan benchmark in %s\n", tree.root().c_str());
  for (long size : sizes) {
    if (!bench_size(tree.root(), size, runs)) return 1;
  }
  std::printf("peak memory (ru_maxrss): %ld KB\n", peak_rss_kb());
  return 0;
}

}  // namespace bench
