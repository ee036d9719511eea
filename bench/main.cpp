// Runs the benchmarks: orvane_bench [NAME [ARGS...]]. Without a name every benchmark runs
// with its default arguments. Each benchmark gets its own name as argv[0].
#include <cstdio>
#include <cstring>

int run_view_bench(int argc, char** argv);

namespace {

struct Bench {
  const char* name;
  int (*run)(int argc, char** argv);
};

constexpr Bench kBenches[] = {
    {"view", run_view_bench},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    int status = 0;
    for (const Bench& bench : kBenches) {
      char* args[] = {const_cast<char*>(bench.name), nullptr};
      if (bench.run(1, args) != 0) status = 1;
    }
    return status;
  }
  for (const Bench& bench : kBenches) {
    if (std::strcmp(argv[1], bench.name) == 0) return bench.run(argc - 1, argv + 1);
  }
  std::fprintf(stderr, "unknown benchmark '%s'; known:", argv[1]);
  for (const Bench& bench : kBenches) std::fprintf(stderr, " %s", bench.name);
  std::fprintf(stderr, "\n");
  return 2;
}
