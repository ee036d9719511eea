// The pager's screen, its key loop and its commands over the sliding text buffer.
#include "pager/pager.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "save/save.h"
#include "ui/input_field.h"
#include "ui/status.h"

namespace pager {
namespace {

// The newsgroup named in the title row while a file is paged.
std::string topic;

// Shown while the buffer reads from the file; flushed so it is seen during a slow read.
void notice_reading() {
  show_pager_status("Reading file");
  ui::flush();
}

// Puts back the reading notice and closes the file however the pager ends.
class PagerRun {
 public:
  PagerRun() : saved_notice_(reading_notice) {}
  PagerRun(const PagerRun&) = delete;
  PagerRun& operator=(const PagerRun&) = delete;
  ~PagerRun() {
    reading_notice = saved_notice_;
    view_close(text_view);
  }

 private:
  void (*saved_notice_)();
};

// Writes one row of the text into the text window (tw_write_line's modes): CP437 text byte by
// byte, any other charset's as the characters its bytes encode.
void write_row(const TextView& view, std::string_view row, int mode) {
  if (view.charset == Charset::kCp437)
    ui::tw_write_line(view.window, row, mode);
  else
    ui::tw_write_line(view.window, decode_text(row, view.charset), mode);
}

void row_forward(TextView& view) {
  std::string scratch;
  std::string_view row;
  if (read_row(view, row, scratch, kRowWidth, BOTTOM_DOWN) == 0) {
    write_row(view, row, 1);
    if (view.rows_shown >= kPageRows)
      read_row(view, row, scratch, kRowWidth, TOP_DOWN);
    else
      ++view.rows_shown;
  }
  show_pager_status("");
}

void row_back(TextView& view) {
  std::string scratch;
  std::string_view row;
  if (read_row(view, row, scratch, kRowWidth, TOP_UP) != 0) {
    show_pager_status("Beginning of text.");
    return;
  }
  write_row(view, row, 3);
  if (view.rows_shown >= kPageRows)
    read_row(view, row, scratch, kRowWidth, BOTTOM_UP);
  else
    ++view.rows_shown;
  show_pager_status("");
}

void page_back(TextView& view) {
  std::string scratch;
  std::string_view row;
  for (int i = 0; i < kPageRows; ++i)
    if (read_row(view, row, scratch, kRowWidth, TOP_UP) != 0) break;
  view.bottom = view.top;
  fill_page(view);
  show_pager_status("");
}

// Returns true when the pager is to be left (Space with no more text).
bool page_forward(TextView& view, ui::KeyCode key) {
  if (fill_page(view) != 0) {
    if (key == ui::key::kSpace) return true;
    show_pager_status("");
    return false;
  }
  std::string scratch;
  std::string_view row;
  for (int i = 0; i < kPageRows; ++i) read_row(view, row, scratch, kRowWidth, TOP_DOWN);
  show_pager_status("");
  return false;
}

void open_help_window(std::optional<ui::Window>& help) {
  help.emplace(6, 15, 17, 64, ui::color_scheme()[ui::kHelpColors].attribute());
  for (std::string_view line : help_lines) ui::tw_write_line(help->id(), line, 1);
}

}  // namespace

int percent_read(const TextView& view) {
  const std::int64_t end = text_end(view);
  if (end <= 0) return 100;
  // 128 bits: the product cannot overflow for any file size.
  const __int128 end_of_page =
      std::min<__int128>(static_cast<__int128>(view.first_block) * kBlockSize + view.bottom, end);
  return static_cast<int>(end_of_page * 100 / end);
}

std::string path_base_name(std::string_view path) {
  const std::size_t sep = path.rfind('/');
  return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

namespace {

// The title and status rows as show_pager_status last wrote them and what they were made from:
// on most keys neither changes, and they are then neither composed nor written again.
struct StatusRows {
  bool valid = false;
  std::string group, path, message;
  int percent = 0;
  std::uint8_t attr = 0;
  ui::Row title{}, status{};
  int cursor_row = 0, cursor_col = 0;

  bool still_shown(std::string_view new_message, int new_percent) const {
    const ui::Grid& grid = ui::grid();
    return valid && percent == new_percent && attr == ui::current_attribute() &&
           message == new_message && path == text_view.path && group == topic && grid[0] == title &&
           grid[ui::kRows - 1] == status;
  }
  void remember(std::string_view new_message, int new_percent) {
    valid = true;
    group = topic;
    path = text_view.path;
    message = new_message;
    percent = new_percent;
    attr = ui::current_attribute();
    title = ui::grid()[0];
    status = ui::grid()[ui::kRows - 1];
    cursor_row = ui::cursor_row();
    cursor_col = ui::cursor_col();
  }
};
StatusRows status_rows;

}  // namespace

void show_pager_status(std::string_view message) {
  ui::scr_reverse_on();
  const int percent = percent_read(text_view);
  if (status_rows.still_shown(message, percent)) {
    ui::scr_goto(status_rows.cursor_row, status_rows.cursor_col);
    ui::scr_sync_cursor();
    ui::scr_reverse_off();
    return;
  }

  std::string title = " ORVANE  Topic: " + ui::shorten_dotted_name(topic, 64) +
                      "   Article #:" + path_base_name(text_view.path);
  ui::pad_right(title, 80);
  ui::scr_goto(0, 0);
  ui::tw_print_glyphs(title);

  std::string status(message.empty() ? (percent >= 100 ? "End of text." : " -- MORE -- ")
                                     : message);
  ui::pad_right(status, 40);
  status += " '?' = Help     Text read = " + std::to_string(percent) + "%";
  ui::pad_right(status, 79);
  ui::scr_goto(24, 0);
  ui::tw_print_glyphs(status);
  // Rows that ran over their line moved others, which the two rows alone cannot stand for.
  status_rows.valid = false;
  if (title.size() == 80 && status.size() == 79) status_rows.remember(message, percent);

  ui::scr_reverse_off();
}

int fill_page(TextView& view) {
  ui::tw_goto(view.window, 1, 1);
  std::string scratch;
  std::string_view row;
  int read = 0;
  while (read < kPageRows && read_row(view, row, scratch, kRowWidth, BOTTOM_DOWN) == 0) {
    if (read == 0) {
      ui::tw_clear(view.window);
      view.rows_shown = 0;
    }
    write_row(view, row, 0);
    ++view.rows_shown;
    ++read;
  }
  return read == 0 ? -1 : 0;
}

int page_file(const std::string& path, std::string_view group_name, save::SaveNames& save_names,
              Charset charset) {
  if (view_open(text_view, path) != 0) {
    ui::show_status("Cannot open help topic file.");
    return 1;
  }
  text_view.charset = charset;
  PagerRun run;
  topic = group_name;
  text_view.rows_shown = 0;
  ui::PlainWindow text_window(1, 0, 23, 79, ui::color_scheme()[ui::kPagerColors].attribute());
  text_view.window = text_window.id();
  std::optional<ui::Window> help;  // the key list, open until the next key
  reading_notice = notice_reading;
  show_pager_status("");
  fill_page(text_view);
  show_pager_status("");

  for (bool running = true; running;) {
    const ui::KeyCode key = ui::get_key();
    help.reset();
    switch (ui::find_action(pager_keys, key, Command::kNone)) {
      case Command::kNone:
        break;
      case Command::kRowForward:
        row_forward(text_view);
        break;
      case Command::kRowBack:
        row_back(text_view);
        break;
      case Command::kPageBack:
        page_back(text_view);
        break;
      case Command::kPageForward:
        running = !page_forward(text_view, key);
        break;
      case Command::kLeave:
        running = false;
        break;
      case Command::kStart:
        view_home(text_view);
        fill_page(text_view);
        show_pager_status("");
        break;
      case Command::kEnd:
        view_end(text_view, kPageRows, kRowWidth);
        fill_page(text_view);
        show_pager_status("");
        break;
      case Command::kHelp:
        open_help_window(help);
        break;
      case Command::kSave:
        save::save_to_file(text_view.path, save_names.save_name, true, show_pager_status);
        break;
      case Command::kChooseSeqFile:
        ui::prompt_input_hint("Sequential file name: ", save_names.seq_save_name, 53, 20, 1);
        save::update_seq_name(save_names.seq_save_name, false, show_pager_status);
        break;
      case Command::kSaveSeqAndLeave:
        save::save_to_file(text_view.path, save_names.seq_save_name, false, show_pager_status);
        save::update_seq_name(save_names.seq_save_name, true, show_pager_status);
        running = false;
        break;
    }
  }

  // Closing the text window redraws the border of the window under it over rows 0 and 24;
  // the pager's last title and status are put back, so that the outcome of a save that left
  // the pager stays readable.
  std::vector<ui::Cell> title_row, status_row;
  ui::scr_copy_rect(0, 0, 0, 79, title_row, 0);
  ui::scr_copy_rect(24, 0, 24, 78, status_row, 0);
  help.reset();
  text_window.close();
  ui::scr_copy_rect(0, 0, 0, 79, title_row, 1);
  ui::scr_copy_rect(24, 0, 24, 78, status_row, 1);
  return 0;
}

}  // namespace pager
