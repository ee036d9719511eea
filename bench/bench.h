// The benchmarks of orvane_bench. Each one is a function taking the arguments after its name
// and returning the process status; bench/main.cpp lists them by name. A new benchmark declares
// its function here and adds one row to the table in bench/main.cpp.
#pragma once

namespace bench {

// orvane_bench scan [--sizes N,N,...] [--runs N]: scan_group_dir against a bare readdir loop.
int run_scan_bench(int argc, char** argv);

// orvane_bench pager [--mb N] [--runs N]: paging, scrolling and saving a large text against
// the bare row reads and a plain copy.
int run_pager_bench(int argc, char** argv);

}  // namespace bench
