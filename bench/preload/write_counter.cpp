// Loaded into the program under test with LD_PRELOAD by `orvane_bench terminal`: logs the size of
// every write(2) and writev(2) to a terminal, one decimal line each, to the file named by
// WRITE_COUNTER_LOG, so the benchmark can count the writes each screen update takes. The calls
// themselves go straight to the kernel, unchanged.
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

int g_log_fd = -2;  // -2 until the log is opened, -1 when there is none

void record(int fd, long result) {
  if (result <= 0 || isatty(fd) == 0) return;
  if (g_log_fd == -2) {
    const char* path = std::getenv("WRITE_COUNTER_LOG");
    g_log_fd = path == nullptr
                   ? -1
                   : static_cast<int>(
                         syscall(SYS_open, path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
  }
  if (g_log_fd < 0) return;
  char line[32];
  const int length = std::snprintf(line, sizeof line, "%ld\n", result);
  if (length > 0) syscall(SYS_write, g_log_fd, line, static_cast<std::size_t>(length));
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buffer, std::size_t count) {
  const long result = syscall(SYS_write, fd, buffer, count);
  record(fd, result);
  return result;
}

extern "C" ssize_t writev(int fd, const iovec* vectors, int count) {
  const long result = syscall(SYS_writev, fd, vectors, count);
  record(fd, result);
  return result;
}
