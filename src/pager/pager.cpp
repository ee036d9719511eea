// The pager's screen, its key loop and its commands over the sliding text buffer.
#include "pager/pager.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "save/save.h"
#include "startup/startup.h"
#include "ui/input_field.h"
#include "ui/status.h"

namespace pager {
namespace {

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

void row_forward(TextView& view) {
  std::string row;
  if (read_row(view, row, kRowWidth, BOTTOM_DOWN) == 0) {
    ui::tw_write_line(view.window, row, 1);
    if (view.rows_shown >= kPageRows)
      read_row(view, row, kRowWidth, TOP_DOWN);
    else
      ++view.rows_shown;
  }
  show_pager_status("");
}

void row_back(TextView& view) {
  std::string row;
  if (read_row(view, row, kRowWidth, TOP_UP) != 0) {
    show_pager_status("Beginning of text.");
    return;
  }
  ui::tw_write_line(view.window, row, 3);
  if (view.rows_shown >= kPageRows)
    read_row(view, row, kRowWidth, BOTTOM_UP);
  else
    ++view.rows_shown;
  show_pager_status("");
}

void page_back(TextView& view) {
  std::string row;
  for (int i = 0; i < kPageRows; ++i)
    if (read_row(view, row, kRowWidth, TOP_UP) != 0) break;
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
  std::string row;
  for (int i = 0; i < kPageRows; ++i) read_row(view, row, kRowWidth, TOP_DOWN);
  show_pager_status("");
  return false;
}

void open_help_window() {
  ui::open_window(6, 15, 17, 64, ui::color_scheme()[ui::kHelpColors].attribute());
  const int id = ui::current_window().id;
  for (std::string_view line : help_lines) ui::tw_write_line(id, line, 1);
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

void show_pager_status(std::string_view message) {
  ui::scr_reverse_on();
  const int percent = percent_read(text_view);

  std::string title = " ORVANE  Topic: " + ui::shorten_dotted_name(startup::group_name, 64) +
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

  ui::scr_reverse_off();
}

int fill_page(TextView& view) {
  ui::tw_goto(view.window, 1, 1);
  std::string row;
  int read = 0;
  while (read < kPageRows && read_row(view, row, kRowWidth, BOTTOM_DOWN) == 0) {
    if (read == 0) {
      ui::tw_clear(view.window);
      view.rows_shown = 0;
    }
    ui::tw_write_line(view.window, row, 0);
    ++view.rows_shown;
    ++read;
  }
  return read == 0 ? -1 : 0;
}

int page_file(const std::string& path) {
  if (view_open(text_view, path) != 0) {
    ui::show_status("Cannot open help topic file.");
    return 1;
  }
  PagerRun run;
  int help_counter = 0;
  text_view.rows_shown = 0;
  text_view.window =
      ui::tw_open_plain(1, 0, 23, 79, ui::color_scheme()[ui::kPagerColors].attribute());
  reading_notice = notice_reading;
  show_pager_status("");
  fill_page(text_view);
  show_pager_status("");

  for (bool running = true; running;) {
    const ui::KeyCode key = ui::get_key();
    if (help_counter != 0) {
      ui::close_window();
      help_counter = 0;
    }
    switch (find_command(pager_keys, key)) {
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
        open_help_window();
        help_counter = static_cast<int>(help_lines.size());
        break;
      case Command::kSave:
        save::save_to_file(text_view.path, save::save_name, true, true);
        break;
      case Command::kChooseSeqFile:
        ui::prompt_input_hint("Sequential file name: ", save::seq_save_name, 53, 20, 1);
        save::update_seq_name(save::seq_save_name, false, true);
        break;
      case Command::kSaveSeqAndLeave:
        save::save_to_file(text_view.path, save::seq_save_name, false, true);
        save::update_seq_name(save::seq_save_name, true, true);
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
  ui::tw_close(text_view.window);
  ui::scr_copy_rect(0, 0, 0, 79, title_row, 1);
  ui::scr_copy_rect(24, 0, 24, 78, status_row, 1);
  return 0;
}

}  // namespace pager
