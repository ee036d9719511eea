// The benchmarks of orvane_bench. Each one is a function taking the arguments after its name
// and returning the process status; bench/main.cpp lists them by name. A new benchmark declares
// its function here and adds one row to the table in bench/main.cpp.
#pragma once

namespace bench {

// orvane_bench scan [--sizes N,N,...] [--runs N]: scan_group_dir against a bare readdir loop.
int run_scan_bench(int argc, char** argv);

}  // namespace bench
