// The pager's screen, its key loop and its commands over the sliding text buffer.
#include "pager/pager.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "pager/search.h"
#include "save/save.h"
#include "spool/reading.h"
#include "text/find.h"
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
  // The text last looked for (empty: none yet), and the same for its matches on the screen.
  Needle needle;
  std::optional<text::TextFinder> on_screen;
  bool marked = false;  // the text window may show matches in reverse video
  // For each row of the text window, whether its line goes on in the row below.
  std::vector<bool> goes_on;
  // Keys typed while a search ran, carried out after it; and when the keyboard was last looked at.
  std::deque<ui::KeyCode> typed_ahead;
  std::int64_t keys_polled = 0;

  void start_work() {
    work_started = ui::milliseconds_now();
    notice_shown = false;
  }
  // Before a read from the file or while an article is decoded: "Reading file", once, when the
  // command has gone on long enough for a notice to be worth an update of its own.
  void reading_notice();
  // Between pieces of a search: whether ESC was typed. Looks at the keyboard every
  // kKeyPollMilliseconds; other keys wait in typed_ahead (ESC drops them with the search).
  bool stop_asked();
  // A key typed ahead, or the next key read.
  ui::KeyCode next_key();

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

// How often a search looks for ESC: often enough to seem at once, seldom enough to cost nothing.
constexpr std::int64_t kKeyPollMilliseconds = 20;

bool PagerRun::stop_asked() {
  const std::int64_t now = ui::milliseconds_now();
  if (now - keys_polled < kKeyPollMilliseconds) return false;
  keys_polled = now;
  while (const std::optional<ui::KeyCode> key = ui::poll_key()) {
    if (*key == ui::key::kEsc) {
      typed_ahead.clear();
      return true;
    }
    typed_ahead.push_back(*key);
  }
  return false;
}

ui::KeyCode PagerRun::next_key() {
  if (typed_ahead.empty()) return ui::get_key();
  const ui::KeyCode key = typed_ahead.front();
  typed_ahead.pop_front();
  return key;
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
// byte, any other charset's as the characters its bytes encode. goes_on: the row's line goes on
// in the next row of the text; kept for the window's rows as they scroll.
void write_row(PagerRun& run, std::string_view row, int mode, bool goes_on) {
  const TextView& view = run.view;
  if (view.row_charset == text::Charset::kCp437)
    ui::tw_write_line(view.window, row, mode);
  else
    ui::tw_write_line(view.window, text::decode_text(row, view.row_charset), mode);
  std::vector<bool>& rows = run.goes_on;
  rows.resize(static_cast<std::size_t>(run.page_rows()), false);
  if (rows.empty()) return;
  if (mode == 0) {
    rows[std::min(static_cast<std::size_t>(view.rows_shown), rows.size() - 1)] = goes_on;
  } else if (mode == 1) {
    rows.erase(rows.begin());
    rows.push_back(goes_on);
  } else if (mode == 3) {
    rows.pop_back();
    rows.insert(rows.begin(), goes_on);
  }
}

// Which cells of the text window show a match of the text last looked for: matches are found in
// the characters the cells show, the rows of one line joined, by the program's one search rule.
std::vector<std::vector<bool>> matched_cells(PagerRun& run, int rows, int cols) {
  std::vector<std::vector<bool>> hit(static_cast<std::size_t>(rows),
                                     std::vector<bool>(static_cast<std::size_t>(cols), false));
  if (!run.on_screen) return hit;
  run.goes_on.resize(static_cast<std::size_t>(run.page_rows()), false);
  const ui::Grid& grid = ui::grid();
  auto cell = [&grid](int r, int c) -> const ui::Cell& {
    return grid[static_cast<std::size_t>(r + 1)][static_cast<std::size_t>(c)];
  };
  const std::size_t length = run.needle.text().size();
  std::string line;
  std::vector<std::pair<int, int>> cell_of;  // the row and column each byte of line shows in
  for (int r = 0; r < rows; ++r) {
    line.clear();
    cell_of.clear();
    for (;; ++r) {
      const bool goes_on = run.goes_on[static_cast<std::size_t>(r)] && r + 1 < rows;
      int used = cols;  // a row that ends its line: not the blanks after it
      while (!goes_on && used > 0 && cell(r, used - 1).ch == ' ' && cell(r, used - 1).uc == 0)
        --used;
      for (int c = 0; c < used; ++c) {
        const std::string shown = ui::cell_utf8(cell(r, c));
        line += shown;
        cell_of.insert(cell_of.end(), shown.size(), {r, c});
      }
      if (!goes_on) break;
    }
    for (std::size_t from = 0; from < line.size();) {
      const std::size_t at = run.on_screen->find_in(std::string_view(line).substr(from));
      if (at == std::string_view::npos) break;
      for (std::size_t b = from + at; b < from + at + length; ++b) {
        const auto [row, col] = cell_of[b];
        auto& cells = hit[static_cast<std::size_t>(row)];
        cells[static_cast<std::size_t>(col)] = true;
        // The right half of a wide character goes with it.
        if (col + 1 < cols && cell(row, col + 1).uc == ui::kWideRight)
          cells[static_cast<std::size_t>(col + 1)] = true;
      }
      from += at + length;
    }
  }
  return hit;
}

// Shows the matches on the page in reverse video and every other cell of the text window in the
// text colours; nothing to do while no text has been looked for.
void mark_matches(PagerRun& run) {
  if (!run.marked && !run.on_screen) return;
  const int rows = std::min(run.page_rows(), ui::grid().rows() - 2);
  const int cols = std::min(run.row_width(), ui::grid().cols());
  const std::uint8_t plain = ui::color_scheme()[ui::kPagerColors].attribute();
  const auto reverse = static_cast<std::uint8_t>((plain >> 4) | ((plain & 0x0F) << 4));
  const std::vector<std::vector<bool>> hit = matched_cells(run, rows, cols);
  std::vector<ui::Cell> cells;
  for (int r = 0; r < rows; ++r) {
    ui::scr_copy_rect(r + 1, 0, r + 1, cols - 1, cells, 0);
    bool changed = false;
    for (int c = 0; c < cols; ++c) {
      const std::uint8_t attr =
          hit[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] ? reverse : plain;
      ui::Cell& cell = cells[static_cast<std::size_t>(c)];
      changed = changed || cell.attr != attr;
      cell.attr = attr;
    }
    if (changed) ui::scr_copy_rect(r + 1, 0, r + 1, cols - 1, cells, 1);
  }
  run.marked = run.on_screen.has_value();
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
      run.goes_on.assign(static_cast<std::size_t>(run.page_rows()), false);
    }
    write_row(run, row, 0, !line_ends_at(view, bottom_offset(view)));
    ++view.rows_shown;
    ++read;
  }
  if (read == 0) return -1;
  mark_matches(run);
  return 0;
}

void row_forward(PagerRun& run) {
  TextView& view = run.view;
  std::string scratch;
  std::string_view row;
  if (read_row(view, row, scratch, run.row_width(), BOTTOM_DOWN) == 0) {
    write_row(run, row, 1, !line_ends_at(view, bottom_offset(view)));
    if (view.rows_shown >= run.page_rows())
      read_row(view, row, scratch, run.row_width(), TOP_DOWN);
    else
      ++view.rows_shown;
    mark_matches(run);
  }
  run.show_status("");
}

void row_back(PagerRun& run) {
  TextView& view = run.view;
  std::string scratch;
  std::string_view row;
  const std::int64_t row_end = top_offset(view);
  if (read_row(view, row, scratch, run.row_width(), TOP_UP) != 0) {
    run.show_status("Beginning of text.");
    return;
  }
  write_row(run, row, 3, !line_ends_at(view, row_end));
  if (view.rows_shown >= run.page_rows())
    read_row(view, row, scratch, run.row_width(), BOTTOM_UP);
  else
    ++view.rows_shown;
  mark_matches(run);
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

// The key list. For an article, two rows more, over rows of text alone: the key between its two
// views and the keys that find text. The help file's list keeps its ten rows (the help text
// itself tells of finding).
void open_help_window(std::optional<ui::Window>& help, bool article) {
  help.emplace(6, 15, article ? 19 : 17, 64, ui::color_scheme()[ui::kHelpColors].attribute());
  for (std::string_view line : help_lines) ui::tw_write_line(help->id(), line, 1);
  if (!article) return;
  ui::tw_write_line(help->id(), toggle_help_line, 1);
  ui::tw_write_line(help->id(), find_help_line, 1);
}

// Puts the row of the text that holds offset at on top of the page: the row of its line, cut from
// the line's start when that lies in the bytes loaded around it (view_seek), that takes it.
void show_row_at(PagerRun& run, std::int64_t at) {
  TextView& view = run.view;
  view_seek(view, at);
  std::string scratch;
  std::string_view row;
  for (;;) {
    const std::int64_t start = bottom_offset(view);
    if (read_row(view, row, scratch, run.row_width(), BOTTOM_DOWN) != 0 ||
        bottom_offset(view) > at) {
      view.top = view.bottom = start - view.first_block * kBlockSize;
      break;
    }
  }
  view.rows_shown = 0;
  fill_page(run);
}

// Where the page's top row ends; the page is left as it was.
std::int64_t end_of_top_row(PagerRun& run) {
  TextView& view = run.view;
  const std::int64_t top = top_offset(view);
  std::string scratch;
  std::string_view row;
  std::int64_t end = top;
  if (read_row(view, row, scratch, run.row_width(), TOP_DOWN) == 0) end = top_offset(view);
  view.top = top - view.first_block * kBlockSize;
  return end;
}

// Looks for the text last asked for below the page's top row (forward) or above it, and puts
// the row that holds it on top of the page; the page stays where it is when none does.
void find_again(PagerRun& run, bool forward) {
  run.start_work();
  run.keys_polled = ui::milliseconds_now();
  TextView& view = run.view;
  auto stop = [&run] { return run.stop_asked(); };
  const SearchResult result = forward ? search_forward(view, run.needle, end_of_top_row(run), stop)
                                      : search_backward(view, run.needle, top_offset(view), stop);
  switch (result.outcome) {
    case SearchResult::kFound:
      show_row_at(run, result.at);
      run.show_status("");
      break;
    case SearchResult::kNotFound:
      run.show_status("Not found.");
      break;
    case SearchResult::kStopped:
      run.show_status("Search stopped.");
      break;
  }
}

// Asks for a text to find, offering the one last asked for, and looks for it forward or back. ESC
// in the field changes nothing; an empty text takes the marks away.
void find_text(PagerRun& run, bool forward) {
  std::string typed = run.needle.text();
  if (ui::prompt_input(find_prompt, typed, kFindWidth, kFindTop, kFindLeft,
                       ui::FieldChars::kText) == 0)
    return;
  run.needle = Needle(typed);
  if (typed.empty())
    run.on_screen.reset();
  else
    run.on_screen.emplace(typed);
  // The page shows the new text's matches whether or not it is found further on.
  mark_matches(run);
  if (typed.empty()) {
    run.show_status("");
    return;
  }
  find_again(run, forward);
}

// n and N: the text last asked for further on or further back; asked for when there is none.
void find_next(PagerRun& run, bool forward) {
  if (run.needle.text().empty())
    find_text(run, forward);
  else
    find_again(run, forward);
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
    const ui::KeyCode key = run->next_key();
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
      case Command::kFind:
        find_text(*run, true);
        break;
      case Command::kFindNext:
        find_next(*run, true);
        break;
      case Command::kFindPrevious:
        find_next(*run, false);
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
