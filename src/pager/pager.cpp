// The pager's screen, its key loop and its commands over the sliding text buffer.
#include "pager/pager.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "save/save.h"
#include "spool/reading.h"
#include "ui/input_field.h"
#include "ui/sound.h"
#include "ui/status.h"

namespace pager {
namespace {

// The title and status rows as a run last wrote them and what they were made from: on most keys
// neither changes, and they are then neither composed nor written again.
struct StatusRows {
  bool valid = false;
  std::string message;
  int percent = 0;
  std::uint8_t attr = 0;
  ui::Row title{}, status{};
  int cursor_row = 0, cursor_col = 0;

  bool still_shown(std::string_view new_message, int new_percent) const {
    const ui::Grid& grid = ui::grid();
    return valid && percent == new_percent && attr == ui::current_attribute() &&
           message == new_message && grid[0] == title &&
           grid[static_cast<std::size_t>(ui::screen_rows() - 1)] == status;
  }
  void remember(std::string_view new_message, int new_percent) {
    valid = true;
    message = new_message;
    percent = new_percent;
    attr = ui::current_attribute();
    title = ui::grid()[0];
    status = ui::grid()[static_cast<std::size_t>(ui::screen_rows() - 1)];
    cursor_row = ui::cursor_row();
    cursor_col = ui::cursor_col();
  }
};

// One run of the pager: the text on the screen, the newsgroup named in the title row, and the
// rows last written there. The page is as large as the screen: all its rows but the title and
// the status row, each as wide as the screen.
struct PagerRun {
  TextView view;
  std::string topic;
  StatusRows status_rows;
  std::optional<spool::ReadingText> reading;  // an article's reading view
  bool reading_shown = false;                 // it is on the screen, rather than the article
  std::string last_message;  // what the status row says, shown again after a new layout
  // When the command now running began, and whether it has said "Reading file".
  std::int64_t work_started = 0;
  bool notice_shown = false;

  void start_work() {
    work_started = ui::milliseconds_now();
    notice_shown = false;
  }
  // Before a read from the file or while an article is decoded: "Reading file", once, when the
  // command has gone on long enough for a notice to be worth an update of its own.
  void reading_notice();

  int page_rows() const { return ui::screen_rows() - 2; }
  int row_width() const { return ui::screen_cols(); }
  // Rewrites the title row and the status row; an empty message shows "End of text." or
  // " -- MORE -- " by how much of the text has been shown.
  void show_status(std::string_view message);
  // Draws the page again from its top row, at the screen's size now.
  void redraw();
};

int fill_page(PagerRun& run);

void PagerRun::redraw() {
  const std::string message = last_message;  // a read may say "Reading file" meanwhile
  view.bottom = view.top;
  view.rows_shown = 0;
  status_rows.valid = false;
  fill_page(*this);
  show_status(message);
}

void PagerRun::reading_notice() {
  if (notice_shown || ui::milliseconds_now() - work_started < ui::kNoticeDelayMilliseconds) return;
  notice_shown = true;
  const std::string message = last_message;
  show_status("Reading file");
  last_message = message;
  ui::flush();
}

void PagerRun::show_status(std::string_view message) {
  last_message = message;
  ui::scr_reverse_on();
  const int percent = percent_read(view);
  if (status_rows.still_shown(message, percent)) {
    ui::scr_goto(status_rows.cursor_row, status_rows.cursor_col);
    ui::scr_sync_cursor();
    ui::scr_reverse_off();
    return;
  }

  std::string title = " ORVANE  Topic: " + ui::shorten_dotted_name(topic, 64) +
                      "   Article #:" + path_base_name(view.path);
  const auto width = static_cast<std::size_t>(row_width());
  ui::pad_right(title, width);
  ui::scr_goto(0, 0);
  ui::tw_print_glyphs(title);

  std::string status(message.empty() ? (percent >= 100 ? "End of text." : " -- MORE -- ")
                                     : message);
  ui::pad_right(status, 40);
  status += " '?' = Help     Text read = " + std::to_string(percent) + "%";
  ui::pad_right(status, width - 1);
  ui::scr_goto(ui::screen_rows() - 1, 0);
  ui::tw_print_glyphs(status);
  // Rows that ran over their line moved others, which the two rows alone cannot stand for.
  status_rows.valid = false;
  if (title.size() == width && status.size() == width - 1) status_rows.remember(message, percent);

  ui::scr_reverse_off();
}

// Writes one row of the text into the text window (tw_write_line's modes): CP437 text byte by
// byte, any other charset's as the characters its bytes encode.
void write_row(const TextView& view, std::string_view row, int mode) {
  if (view.row_charset == text::Charset::kCp437)
    ui::tw_write_line(view.window, row, mode);
  else
    ui::tw_write_line(view.window, text::decode_text(row, view.row_charset), mode);
}

// Fills the text window from view's bottom edge with up to a page of rows: -1 when not one row
// could be read (the window and rows_shown are then left alone), else 0.
int fill_page(PagerRun& run) {
  TextView& view = run.view;
  ui::tw_goto(view.window, 1, 1);
  std::string scratch;
  std::string_view row;
  int read = 0;
  while (read < run.page_rows() &&
         read_row(view, row, scratch, run.row_width(), BOTTOM_DOWN) == 0) {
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

void row_forward(PagerRun& run) {
  TextView& view = run.view;
  std::string scratch;
  std::string_view row;
  if (read_row(view, row, scratch, run.row_width(), BOTTOM_DOWN) == 0) {
    write_row(view, row, 1);
    if (view.rows_shown >= run.page_rows())
      read_row(view, row, scratch, run.row_width(), TOP_DOWN);
    else
      ++view.rows_shown;
  }
  run.show_status("");
}

void row_back(PagerRun& run) {
  TextView& view = run.view;
  std::string scratch;
  std::string_view row;
  if (read_row(view, row, scratch, run.row_width(), TOP_UP) != 0) {
    run.show_status("Beginning of text.");
    return;
  }
  write_row(view, row, 3);
  if (view.rows_shown >= run.page_rows())
    read_row(view, row, scratch, run.row_width(), BOTTOM_UP);
  else
    ++view.rows_shown;
  run.show_status("");
}

void page_back(PagerRun& run) {
  TextView& view = run.view;
  std::string scratch;
  std::string_view row;
  for (int i = 0; i < run.page_rows(); ++i)
    if (read_row(view, row, scratch, run.row_width(), TOP_UP) != 0) break;
  view.bottom = view.top;
  fill_page(run);
  run.show_status("");
}

// Returns true when the pager is to be left (Space with no more text).
bool page_forward(PagerRun& run, ui::KeyCode key) {
  TextView& view = run.view;
  if (fill_page(run) != 0) {
    if (key == ui::key::kSpace) return true;
    run.show_status("");
    return false;
  }
  std::string scratch;
  std::string_view row;
  for (int i = 0; i < run.page_rows(); ++i) read_row(view, row, scratch, run.row_width(), TOP_DOWN);
  run.show_status("");
  return false;
}

// The key list; with toggle, on one row more, the key between an article's two views.
void open_help_window(std::optional<ui::Window>& help, bool toggle) {
  help.emplace(6, 15, toggle ? 18 : 17, 64, ui::color_scheme()[ui::kHelpColors].attribute());
  for (std::string_view line : help_lines) ui::tw_write_line(help->id(), line, 1);
  if (toggle) ui::tw_write_line(help->id(), toggle_help_line, 1);
}

// Goes from the reading view to the article as stored, or back, at the same place of the text
// as near as it can.
void toggle_view(PagerRun& run, const spool::Article& text) {
  if (!run.reading) return;
  TextView& view = run.view;
  const std::int64_t at = top_offset(view);
  std::optional<spool::PagedText> other =
      run.reading_shown ? spool::stored_text(text) : std::optional(run.reading->page());
  if (!other || view_open(view, std::move(*other)) != 0) return;
  view_seek(view, run.reading_shown ? run.reading->to_stored(at) : run.reading->to_reading(at));
  run.reading_shown = !run.reading_shown;
  run.status_rows.valid = false;
  fill_page(run);
  run.show_status("");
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

int page_file(const std::string& path, std::string_view topic, save::SaveNames& save_names) {
  const std::optional<spool::Article> text = spool::open_text(path);
  if (!text) {
    ui::show_status("Cannot open help topic file.");
    return 1;
  }
  return page_text(*text, topic, save_names);
}

int page_text(const spool::Article& text, std::string_view topic, save::SaveNames& save_names) {
  const auto run = std::make_unique<PagerRun>();
  TextView& view = run->view;
  run->topic = topic;
  // Shown while the buffer reads from the file, and while an article is decoded, once the
  // command has gone on for a while; flushed so it is seen during a slow read.
  auto notice = [&run] { run->reading_notice(); };
  run->start_work();
  if (text.is_article) {
    run->view.path = text.path;  // for the title row while the article is decoded
    run->reading = spool::ReadingText::make(text, run->row_width(), notice);
  }
  std::optional<spool::PagedText> first =
      run->reading ? std::optional(run->reading->page()) : spool::stored_text(text);
  if (!first || view_open(view, std::move(*first)) != 0) {
    ui::show_status("Cannot open help topic file.");
    return 1;
  }
  run->reading_shown = run->reading.has_value();
  view.rows_shown = 0;
  // The pager's screen: the whole screen, so that a new layout gives back whatever lay under the
  // title and status rows too; the text window is all its rows between those two.
  const std::uint8_t text_colors = ui::color_scheme()[ui::kPagerColors].attribute();
  ui::ScreenWindow pager_screen(0, 0, text_colors);
  ui::ScreenWindow text_window(1, 1, text_colors);
  view.window = text_window.id();
  ui::tw_set_redraw(text_window.id(), [&run] { run->redraw(); });
  std::optional<ui::Window> help;  // the key list, open until the next key
  view.on_read = notice;
  const save::Report report = [&run](std::string_view message) { run->show_status(message); };
  run->show_status("");
  fill_page(*run);
  run->show_status("");

  for (bool running = true; running;) {
    const ui::KeyCode key = ui::get_key();
    run->start_work();
    help.reset();
    switch (ui::find_action(pager_keys, key, Command::kNone)) {
      case Command::kNone:
        break;
      case Command::kRowForward:
        row_forward(*run);
        break;
      case Command::kRowBack:
        row_back(*run);
        break;
      case Command::kPageBack:
        page_back(*run);
        break;
      case Command::kPageForward:
        running = !page_forward(*run, key);
        break;
      case Command::kLeave:
        running = false;
        break;
      case Command::kStart:
        view_home(view);
        fill_page(*run);
        run->show_status("");
        break;
      case Command::kEnd:
        view_end(view, run->page_rows(), run->row_width());
        fill_page(*run);
        run->show_status("");
        break;
      case Command::kHelp:
        open_help_window(help, run->reading.has_value());
        break;
      case Command::kToggleView:
        toggle_view(*run, text);
        break;
      case Command::kSave:
        save::save_to_file(text, save_names.save_name, true, report);
        break;
      case Command::kChooseSeqFile:
        ui::prompt_input_hint("Sequential file name: ", save_names.seq_save_name, 53, 20, 1);
        save::update_seq_name(save_names.seq_save_name, false, report);
        break;
      case Command::kSaveSeqAndLeave:
        save::save_to_file(text, save_names.seq_save_name, false, report);
        save::update_seq_name(save_names.seq_save_name, true, report);
        running = false;
        break;
    }
  }
  view_close(view);

  // Closing the pager's windows redraws the border of the window under them over the title and
  // status rows; the pager's last title and status are put back, so that the outcome of a save
  // that left the pager stays readable. The status goes on the grid's last row, which is the
  // screen's last but on a screen of 24 rows, where the base screens' last row shows there.
  std::vector<ui::Cell> title_row, status_row;
  const int width = ui::screen_cols();
  const int status_from = ui::screen_rows() - 1;
  const int status_to = ui::grid().rows() - 1;
  ui::scr_copy_rect(0, 0, 0, width - 1, title_row, 0);
  ui::scr_copy_rect(status_from, 0, status_from, width - 2, status_row, 0);
  help.reset();
  text_window.close();
  pager_screen.close();
  ui::scr_copy_rect(0, 0, 0, width - 1, title_row, 1);
  ui::scr_copy_rect(status_to, 0, status_to, width - 2, status_row, 1);
  return 0;
}

}  // namespace pager
