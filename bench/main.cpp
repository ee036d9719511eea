// Entry of orvane_bench: picks the benchmark named by the first argument from the table below.
#include <cstdio>
#include <string_view>

#include "bench.h"

namespace {

struct BenchEntry {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* usage;
};

// One row per benchmark; add new ones here (and declare their function in bench.h).
constexpr BenchEntry kBenches[] = {
    {"scan", bench::run_scan_bench, "[--sizes 200000,1000000] [--runs N]"},
    {"terminal", bench::run_terminal_bench,
     "[--steps N] [--binary PATH] [--peer PATH|none] [--mb N]"},
    {"view", bench::run_view_bench, "[--end-mb N] [--pass-mb N] [--runs N]"},
    {"pager", bench::run_pager_bench, "[--mb 16] [--runs N]"},
    {"find", bench::run_find_bench, "[--mb 100] [--runs N]"},
    {"articles", bench::run_articles_bench, "[--runs N] [--calls N] [--group N]"},
    {"readstate", bench::run_readstate_bench, "[--mb 100] [--runs N]"},
    {"nntp", bench::run_nntp_bench, "[--runs 5] [--articles 20000] [--groups 10000] [--steps 10]"},
    {"finding", bench::run_finding_bench, "[--group 1000000] [--runs N]"},
};

int usage() {
  std::fprintf(stderr, "usage: orvane_bench NAME [options]\n");
  for (const BenchEntry& entry : kBenches) {
    std::fprintf(stderr, "  orvane_bench %s %s\n", entry.name, entry.usage);
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  for (const BenchEntry& entry : kBenches) {
    if (std::string_view(argv[1]) == entry.name) return entry.run(argc - 1, argv + 1);
  }
  return usage();
}
