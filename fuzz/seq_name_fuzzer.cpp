// Rebuilds arbitrary text as a sequential save name, with and without advancing the number.
// Checked for both: no blank is left; the name ends in a dot and an extension of at most 3
// characters; the file name proper (after the last '/') has at most 12 characters; the
// directory part is the text's own; rebuilding the result without advancing gives it back;
// the number never passes 99999999. The command shows the name on the status line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "save/save.h"
#include "testutil/memory_backend.h"
#include "ui/screen.h"
#include "ui/status.h"

namespace {

constexpr std::size_t kMaxNameProper = 12;  // 8 letters and digits, the dot, 3 of extension

void check_name(std::string_view text, const std::string& name) {
  fuzz::check(name.find(' ') == std::string::npos, "no blank is left");
  const std::size_t dot = name.rfind('.');
  fuzz::check(dot != std::string::npos, "the name has a dot");
  fuzz::check(name.size() - dot - 1 <= 3, "the extension has at most 3 characters");
  const std::size_t slash = name.rfind('/');
  const std::size_t proper = slash == std::string::npos ? 0 : slash + 1;
  fuzz::check(slash == std::string::npos || slash < dot, "the dot lies in the file name proper");
  fuzz::check(name.size() - proper <= kMaxNameProper, "the file name proper has at most 12");
  if (name == "SAVE_1.ORV") return;
  std::string compact;
  for (char c : text)
    if (c != ' ') compact.push_back(c);
  fuzz::check(compact.compare(0, proper, name, 0, proper) == 0, "the directory part is kept");
  std::size_t digits = 0;
  for (std::size_t i = dot; i > proper && name[i - 1] >= '0' && name[i - 1] <= '9'; --i) ++digits;
  fuzz::check(digits >= 1 && digits <= 8, "the number has 1 to 8 digits");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (bool advance : {false, true}) {
    const std::string name = save::rebuild_seq_name(text, advance);
    check_name(text, name);
    fuzz::check(save::rebuild_seq_name(name, false) == name, "a rebuilt name rebuilds to itself");
  }

  // The command itself, on a screen with the base window: it shows the name it settled on.
  ui::TestScreen screen;
  ui::open_window(0, 0, 24, 79, 0x17);
  std::string name(text);
  save::update_seq_name(name, false, ui::show_status);
  fuzz::check(name == save::rebuild_seq_name(text, false), "the command rebuilds the name");
  bool printable = true;
  for (char c : name) printable = printable && static_cast<unsigned char>(c) >= 0x20 && c != 0x7F;
  if (printable) {
    std::string want = " Sequential save file: " + name;
    want.resize(78, ' ');
    fuzz::check(ui::row_text(5).substr(1, 78) == want, "the status line shows the name");
  }
  ui::close_all_windows();
  return 0;
}
