// The named save, the choice box, the sequential names and the save messages.
#include "save/save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "spool/wire_format.h"
#include "ui/input_field.h"
#include "ui/screen.h"
#include "ui/sound.h"
#include "ui/status.h"
#include "ui/terminate.h"
#include "util/links.h"
#include "util/unique_fd.h"

namespace save {

const ui::ChoiceEntry exists_choices[] = {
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

// Writes every byte, going on after short writes: 0, or the error number of the write that
// failed. A write that takes no byte is a failure too (EIO): going on would never end.
int write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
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

// Turns the blocks of a text read from its start into the bytes a save writes. A native text
// gets a CR before every LF. A text in the wire form is written as the article it stands for:
// its CR LF line ends stay, a LF without a CR gets one, the first of two dots that begin a line
// and the final dot line are left out.
class Converter {
 public:
  explicit Converter(const spool::Article& text) : wire_(text.wire), text_end_(text.text_end) {}

  // Converts the next block; out holds 2 * size + 1 bytes. Returns the count.
  std::size_t convert(const std::uint8_t* in, std::size_t size, std::uint8_t* out) {
    if (!wire_) return convert_line_ends(in, size, out);
    const std::int64_t from = offset_;
    offset_ += static_cast<std::int64_t>(size);
    if (from >= text_end_) return 0;
    size = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(size), text_end_ - from));
    std::size_t n = 0;
    std::size_t i = 0;
    if (held_dot_ && size > 0) {  // the dot that began the last block's last line
      held_dot_ = false;
      if (spool::doubled_dot('.', in[0])) i = 1;  // it was the first of two, and one is written
      out[n++] = '.';
      last_ = '.';
    }
    while (i < size) {
      if (line_start_) {
        line_start_ = false;
        if (in[i] == '.') {
          if (i + 1 == size && from + static_cast<std::int64_t>(size) < text_end_) {
            held_dot_ = true;  // the byte after it comes with the next block
            break;
          }
          if (i + 1 < size && spool::doubled_dot(in[i], in[i + 1])) ++i;
        }
      }
      const auto* lf = static_cast<const std::uint8_t*>(std::memchr(in + i, '\n', size - i));
      const std::size_t stop = lf != nullptr ? static_cast<std::size_t>(lf - in) : size;
      if (stop > i) {
        std::memcpy(out + n, in + i, stop - i);
        n += stop - i;
        last_ = in[stop - 1];
      }
      if (lf == nullptr) break;
      if (last_ != '\r') out[n++] = '\r';
      out[n++] = '\n';
      last_ = '\n';
      line_start_ = true;
      i = stop + 1;
    }
    return n;
  }

  // What is still held back when the file ends: a dot that was its text's last byte.
  std::size_t finish(std::uint8_t* out) {
    if (!held_dot_) return 0;
    held_dot_ = false;
    out[0] = '.';
    return 1;
  }

 private:
  bool wire_ = false;
  std::int64_t text_end_ = 0;  // where the final dot line begins
  std::int64_t offset_ = 0;    // file offset of the next block
  bool line_start_ = true;     // the next byte begins a line
  bool held_dot_ = false;      // a line's first byte, a dot, waits for the byte after it
  std::uint8_t last_ = 0;      // the file's byte before the next one
};

// Flushes the file to its disk so that a late write error shows now: 0, or the error number.
// File systems that cannot be synchronised count as done.
int sync_file(int fd) {
  while (::fsync(fd) != 0) {
    if (errno == EINTR) continue;
    return errno == EINVAL || errno == EROFS ? 0 : errno;
  }
  return 0;
}

void report_failure(std::string_view message, const Report& report) {
  ui::play_alert();
  report(message);
}

}  // namespace

std::string saving_message(std::string_view name) {
  return "Saving file: " + std::string(name.substr(0, 66));
}

std::string saved_message(std::string_view name) {
  return "Saved file: " + std::string(name.substr(0, 67));
}

std::string incomplete_message(int error) {
  if (error == ENOSPC || error == EDQUOT) return "Disk full: the saved file is incomplete.";
  std::string message = "Incomplete save: " + std::string(std::strerror(error));
  if (message.size() > 79) message.resize(79);
  return message;
}

void save_to_file(const spool::Article& text, std::string& name, bool ask, const Report& report) {
  const std::string& source = text.path;
  if (ask && ui::prompt_input_hint("File: ", name, 69, 20, 1) == 0) {
    report(kAborted);
    return;
  }

  bool append = false;
  struct stat existing;
  if (::lstat(name.c_str(), &existing) == 0) {
    switch (ui::choose_option(exists_choices, 2, 16, 25)) {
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

  // A symbolic link is followed only when the user or the owner of its directory owns it, so
  // that a link planted by someone else never leads the text into a file of the user's; and only
  // to a file that exists, never to create one.
  const std::optional<std::string> reached = util::follow_allowed_links(name);
  if (!reached) {
    report_failure(kCannotSave, report);
    return;
  }
  const bool through_link = *reached != name;
  // Only a regular file is saved into: opening a FIFO would wait for a reader, and a device,
  // a socket or a directory is no file to keep a text in.
  struct stat target;
  if (::stat(reached->c_str(), &target) == 0 && !S_ISREG(target.st_mode)) {
    report_failure(kCannotSave, report);
    return;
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
  // anything of it is lost, and only then is an overwritten file emptied. Opened without
  // waiting, should it have become a FIFO since it was looked at, and refused unless regular;
  // never through a link put there since the links were looked at.
  util::UniqueFd dst(::open(reached->c_str(),
                            O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW |
                                (through_link ? 0 : O_CREAT) | (append ? O_APPEND : 0),
                            0666));
  struct stat dst_st;
  if (!dst.is_open() || ::fstat(dst.get(), &dst_st) != 0 || !S_ISREG(dst_st.st_mode) ||
      (dst_st.st_dev == src_st.st_dev && dst_st.st_ino == src_st.st_ino) ||
      (!append && ::ftruncate(dst.get(), 0) != 0)) {
    report_failure(kCannotSave, report);
    return;
  }
  const int flags = ::fcntl(dst.get(), F_GETFL);
  if (flags >= 0) ::fcntl(dst.get(), F_SETFL, flags & ~O_NONBLOCK);

  report(saving_message(name));
  ui::flush();

  Converter converter(text);
  for (;;) {
    const long got = read_block(src.get(), block.get(), kReadBlock);
    if (got < 0) {
      report_failure(kCannotRead, report);
      return;
    }
    const std::size_t size = static_cast<std::size_t>(got);
    const std::size_t n = converter.convert(block.get(), size, converted.get());
    if (const int error = write_all(dst.get(), converted.get(), n); error != 0) {
      report_failure(incomplete_message(error), report);
      return;
    }
    if (size < kReadBlock) break;
  }
  const std::size_t held = converter.finish(converted.get());
  if (held > 0) {
    if (const int error = write_all(dst.get(), converted.get(), held); error != 0) {
      report_failure(incomplete_message(error), report);
      return;
    }
  }

  src.close();
  int error = sync_file(dst.get());
  if (!dst.close() && error == 0) error = errno;
  if (error != 0) {
    report_failure(incomplete_message(error), report);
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

void update_seq_name(std::string& name, bool advance, const Report& report) {
  name = rebuild_seq_name(name, advance);
  if (!advance) report("Sequential save file: " + name);
}

}  // namespace save
