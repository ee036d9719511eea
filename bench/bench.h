// The benchmarks of orvane_bench. Each one is a function taking the arguments after its name
// and returning the process status; bench/main.cpp lists them by name. A new benchmark declares
// its function here and adds one row to the table in bench/main.cpp.
#pragma once

namespace bench {

// orvane_bench scan [--sizes N,N,...] [--runs N]: scan_group_dir against a bare readdir loop.
int run_scan_bench(int argc, char** argv);

// orvane_bench terminal [--steps N] [--binary PATH]: writes and bytes sent to the terminal for
// each screen update (start-up, a picker move, a pager row, ...), on the real program in a
// pseudo-terminal.
int run_terminal_bench(int argc, char** argv);

// orvane_bench view [--end-mb N] [--pass-mb N] [--runs N]: the text view's End on a large file
// against a plain read of its tail, and a forward row pass against a bare read + memchr pass.
int run_view_bench(int argc, char** argv);

// orvane_bench pager [--mb N] [--runs N]: paging, scrolling and saving a large text against
// the bare row reads and a plain copy.
int run_pager_bench(int argc, char** argv);

// orvane_bench articles [--runs N] [--calls N] [--group N]: the header summary of a typical article
// and of one with a 1 MB first line against a bare open + 4 KB read + close; times and bytes read.
int run_articles_bench(int argc, char** argv);

// The browser in the real program in a pseudo-terminal: the bytes for n against a full
// repaint (steps rounds), and Enter and Space on a group of `articles` articles with the
// program's peak memory. Part of orvane_bench articles.
int run_browser_bench(int steps, long articles);

// orvane_bench readstate [--mb N] [--runs N]: lookup and stores in a large ORVANERC.DAT, time
// and peak memory, against a bare read of the whole file.
int run_readstate_bench(int argc, char** argv);

// orvane_bench finding [--group N] [--runs N]: the article list on a group of N articles (the heads
// it reads, its time against the scan alone), the thread pass over 20,000 INN articles against
// reading every head once (and from INN's overview), and a search through them against reading
// each whole once.
int run_finding_bench(int argc, char** argv);

}  // namespace bench
