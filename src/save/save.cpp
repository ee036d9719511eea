// The named save, the choice box, the sequential names and the save messages.
#include "save/save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "ui/input_field.h"
#include "ui/screen.h"
#include "ui/sound.h"
#include "ui/status.h"
#include "ui/terminate.h"
#include "util/unique_fd.h"

namespace save {

std::string save_name = "article.orv";
std::string seq_save_name = "save_1.orv";

const ChoiceEntry exists_choices[] = {
    {'a', "Append      [A]"},
    {'o', "Overwrite   [O]"},
    {0x1B, "Abort       [ESC]"},
    {0, "File already exists."},
};

namespace {

constexpr std::string_view kAborted = "File save aborted";
constexpr std::string_view kCannotSave = "Cannot save in that file name.";
constexpr std::string_view kCannotRead = "Cannot read the text to save.";

// A copy buffer, or null when there is no memory for it. The program's general handler for a
// failed allocation is held off meanwhile: the save ends the program with its own message
// and status.
std::unique_ptr<std::uint8_t[]> try_alloc(std::size_t size) {
  const std::new_handler handler = std::set_new_handler(nullptr);
  std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[size]);
  std::set_new_handler(handler);
  return block;
}

// Reads until size bytes are in, the file ends or a read fails: the count, or -1 on failure.
long read_block(int fd, std::uint8_t* out, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, out + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<long>(got);
}

// Writes every byte, going on after short writes; false when a write fails or stalls.
bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Copies in to out with a CR put before every LF; out holds 2 * size bytes. Returns the count.
std::size_t convert_line_ends(const std::uint8_t* in, std::size_t size, std::uint8_t* out) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (in[i] == '\n') out[n++] = '\r';
    out[n++] = in[i];
  }
  return n;
}

// Flushes a regular file to its disk so that a late write error shows now; devices and file
// systems that cannot be synchronised count as done.
bool sync_file(int fd, const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return true;
  while (::fsync(fd) != 0) {
    if (errno == EINTR) continue;
    return errno == EINVAL || errno == EROFS;
  }
  return true;
}

void report_failure(std::string_view message, Report report) {
  ui::play_alert();
  report(message);
}

}  // namespace

int choose_option(const ChoiceEntry* table, int fallback, int top, int left) {
  int entries = 0;
  std::size_t longest = 0;
  const ChoiceEntry* entry = table;
  for (;; ++entry) {
    ++entries;
    longest = std::max(longest, std::string_view(entry->text).size());
    if (entry->key == 0) break;
  }
  const ChoiceEntry* title = entry;
  const int width = static_cast<int>(longest);

  ui::Window box(top, left, top + entries + 1, left + width + 5,
                 ui::color_scheme()[ui::kChoiceColors].attribute());
  ui::top_window_goto(1, 1);
  ui::tw_print(title->text);
  for (int k = 0; table[k].key != 0; ++k) {
    ui::top_window_goto(k + 2, 3);
    ui::tw_print(table[k].text);
  }
  ui::top_window_goto(1, width + 2);
  ui::KeyCode key = ui::wait_key();
  box.close();

  if (key >= 'A' && key <= 'Z') key = static_cast<ui::KeyCode>(key + 0x20);
  for (int k = 0; table[k].key != 0; ++k)
    if (static_cast<unsigned char>(table[k].key) == key) return k;
  return fallback;
}

std::string saving_message(std::string_view name) {
  return "Saving file: " + std::string(name.substr(0, 66));
}

std::string saved_message(std::string_view name) {
  return "Saved file: " + std::string(name.substr(0, 67));
}

void save_to_file(const std::string& source, std::string& name, bool ask, Report report) {
  if (ask && ui::prompt_input_hint("File: ", name, 69, 20, 1) == 0) {
    report(kAborted);
    return;
  }

  bool append = false;
  struct stat existing;
  if (::lstat(name.c_str(), &existing) == 0) {
    switch (choose_option(exists_choices, 2, 16, 25)) {
      case 0:
        append = true;
        break;
      case 1:
        break;
      default:
        report(kAborted);
        return;
    }
  }

  // The source is opened first, so that a text that cannot be read never creates or empties
  // the destination.
  util::UniqueFd src(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat src_st;
  if (!src.is_open() || ::fstat(src.get(), &src_st) != 0 || S_ISDIR(src_st.st_mode)) {
    report_failure(kCannotRead, report);
    return;
  }

  const std::unique_ptr<std::uint8_t[]> block = try_alloc(kReadBlock);
  const std::unique_ptr<std::uint8_t[]> converted = try_alloc(kConvertBlock);
  if (!block || !converted) ui::terminate(-1, "\n\nOut of memory for malloc().\n\n");

  // Created without truncating: a destination that is the source itself is refused before
  // anything of it is lost, and only then is an overwritten file emptied.
  util::UniqueFd dst(
      ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : 0), 0666));
  struct stat dst_st;
  if (!dst.is_open() || ::fstat(dst.get(), &dst_st) != 0 ||
      (dst_st.st_dev == src_st.st_dev && dst_st.st_ino == src_st.st_ino) ||
      (!append && S_ISREG(dst_st.st_mode) && ::ftruncate(dst.get(), 0) != 0)) {
    report_failure(kCannotSave, report);
    return;
  }

  report(saving_message(name));
  ui::flush();

  for (;;) {
    const long got = read_block(src.get(), block.get(), kReadBlock);
    if (got < 0) {
      report_failure(kCannotRead, report);
      return;
    }
    const std::size_t size = static_cast<std::size_t>(got);
    const std::size_t n = convert_line_ends(block.get(), size, converted.get());
    if (!write_all(dst.get(), converted.get(), n)) {
      report_failure(kCannotSave, report);
      return;
    }
    if (size < kReadBlock) break;
  }

  src.close();
  const bool synced = sync_file(dst.get(), dst_st);
  const bool closed = dst.close();
  if (!synced || !closed) {
    report_failure(kCannotSave, report);
    return;
  }
  report(saved_message(name));
}

std::string rebuild_seq_name(std::string_view name, bool advance) {
  std::string compact;
  for (char c : name)
    if (c != ' ') compact.push_back(c);

  const std::size_t sep = compact.rfind('/');
  const std::size_t dot = compact.rfind('.');
  if (sep != std::string::npos && dot != std::string::npos && dot < sep) return "SAVE_1.ORV";

  const std::size_t file_start = sep == std::string::npos ? 0 : sep + 1;
  const std::string directory = compact.substr(0, file_start);
  std::string extension = "orv";
  std::string_view base = std::string_view(compact).substr(file_start);
  if (dot != std::string::npos) {
    extension = compact.substr(dot + 1, 3);
    base = std::string_view(compact).substr(file_start, dot - file_start);
  }

  // Zeros ahead of the number's first other digit add nothing to it and take none of its 8
  // places. Were they counted, digits past the 8th would join the letters, and the shorter
  // number written after them would read differently the next time the name is rebuilt.
  std::string letters, digits;
  bool zero_only = false;  // the number's digits so far are all zeros
  for (char c : base) {
    if (c == '0' && digits.empty())
      zero_only = true;
    else if (c >= '0' && c <= '9' && digits.size() < 8)
      digits.push_back(c);
    else if (letters.size() < 8)
      letters.push_back(c);
  }

  constexpr long kMaxNumber = 99999999;
  long number = 1;
  if (!digits.empty() || zero_only) {
    number = digits.empty() ? 0 : std::stol(digits);
    if (advance && number < kMaxNumber) ++number;
  }
  const std::string number_text = std::to_string(number);
  letters.resize(std::min(letters.size(), 8 - number_text.size()));
  return directory + letters + number_text + "." + extension;
}

void update_seq_name(std::string& name, bool advance, Report report) {
  name = rebuild_seq_name(name, advance);
  if (!advance) report("Sequential save file: " + name);
}

}  // namespace save
