// The article list's screen, its lazy reading and its thread pass.
#include "articles/article_list.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdio>

#include "articles/group_commands.h"
#include "spool/article.h"
#include "spool/overview.h"
#include "text/charset.h"
#include "ui/progress.h"
#include "ui/row_list.h"
#include "ui/screen.h"
#include "ui/status.h"

namespace articles {
namespace {

constexpr int kAuthorWidth = 18;
// Five cells, as many as the digits of kLinesMost: raising that limit means widening this column
// with it.
constexpr int kLinesWidth = 5;
constexpr std::int64_t kLinesMost = 99999;  // more shows as this
constexpr std::string_view kCannotRead = "(cannot be read)";

// Counts by dividing by ten: 105 becomes 10, then 1, which gives 3. Zero still takes one digit.
int digits(std::int64_t n) {
  int d = 1;
  while (n >= 10) {
    n /= 10;
    ++d;
  }
  return d;
}

// Text already as wide as width, or wider, comes back whole; cutting is left to the last_col of
// put_bytes.
std::string right_aligned(std::string text, int width) {
  if (static_cast<int>(text.size()) < width)
    text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  return text;
}

// Writes CP437 bytes at (row, col), each its glyph, up to last_col.
void put_bytes(int row, int col, std::string_view bytes, int last_col) {
  ui::scr_goto(row, col);
  ui::tw_print_in_row(bytes, last_col);
}

// Writes decoded text (UTF-8) at (row, col), up to last_col.
void put_text(int row, int col, std::string_view utf8, int last_col) {
  ui::scr_goto(row, col);
  ui::tw_print_in_row(text::decode_text(utf8, text::Charset::kUtf8), last_col);
}

}  // namespace

// The last number sets the column width for all rows, which holds because numbers is ascending.
// Each slot starts at 0, meaning no entry yet. A group above kThreadOrderMost opens in number
// order, so that show does not read every article first; t can still ask for threads.
ArticleList::ArticleList(const Session& session, const Group& group,
                         const std::vector<spool::ArticleNum>& numbers, spool::ArticleNum last_read)
    : source_(*session.source),
      group_(group),
      numbers_(numbers),
      last_read_(last_read),
      overview_files_(&source_ == &spool::local_spool()
                          ? spool::overview_files(session.spool_root, group.path, group.name)
                          : std::vector<std::string>()),
      number_width_(numbers.empty() ? 1 : digits(numbers.back())),
      slots_(numbers.size(), 0),
      threaded_(numbers.size() <= kThreadOrderMost) {}

// Entries are kept in the order they are read, not in article order. The slot is taken after the
// push, so it is the position plus one: the third entry gets slot 3 and entry() finds it at
// entries_[2]. An entry may be empty, for an article that could not be read; it fills its slot all
// the same, so the read is not repeated.
void ArticleList::add_entry(std::size_t index, Entry entry) {
  entries_.push_back(std::move(entry));
  slots_[index] = static_cast<std::uint32_t>(entries_.size());
}

// Reads lazily: the stored entry first, then the source's overview block, then the article's own
// head. Adding another entry may move the storage, so use the returned reference before asking for
// a further article that may still be unread.
const ArticleList::Entry& ArticleList::entry(std::size_t index) {
  // From a source with an overview, the rows of a block of articles in one go.
  if (!has_entry(index) && &source_ != &spool::local_spool() && source_overview_) {
    const std::size_t block = index / kOverviewBlock;
    if (overview_blocks_.size() <= block) overview_blocks_.resize(block + 1, false);
    if (!overview_blocks_[block]) {
      // Marked before the request, so a block that fails or lacks this article is asked for only
      // once.
      overview_blocks_[block] = true;
      const std::size_t first = block * kOverviewBlock;
      // The range is inclusive and cut at the last article. If a block were 100 articles, index
      // 230 of 250 would fetch 200 to 249.
      const std::size_t last = std::min(first + kOverviewBlock, numbers_.size()) - 1;
      take_source_overview(first, last, [] { return true; });
    }
  }
  if (!has_entry(index)) {
    ++heads_read_;
    add_entry(index,
              &source_ == &spool::local_spool() ? read_spool_head(index) : read_source_head(index));
  }
  return entries_[slots_[index] - 1];
}

// Files one overview line under its article. The binary search relies on numbers_ being ascending.
// Lines for numbers outside the list are dropped, and an entry already there wins over a later
// line for the same number.
void ArticleList::take_line(const spool::OverviewLine& line) {
  const auto it = std::lower_bound(numbers_.begin(), numbers_.end(), line.number);
  if (it == numbers_.end() || *it != line.number) return;
  const auto index = static_cast<std::size_t>(it - numbers_.begin());
  if (has_entry(index)) return;
  add_entry(index, spool::make_summary(line.fields));
  ++overview_used_;
}

// first and last are indexes into numbers_, both included, so the list must not be empty. go_on is
// asked after every line, even one that does not parse, so the user can stop at any point; the
// lines taken until then stay. Returns whether the source gave an overview, and false at once
// after an earlier failure.
bool ArticleList::take_source_overview(std::size_t first, std::size_t last,
                                       const std::function<bool()>& go_on) {
  if (!source_failure_.empty()) return false;
  spool::OverviewRead read;
  {
    WaitNotice notice(kServerWaitMessage);
    spool::OverviewLine parsed;
    read = source_.overview(
        group_.path, numbers_[first], numbers_[last],
        [&](std::string_view line) {
          if (spool::parse_overview_line(line, parsed)) take_line(parsed);
          return go_on();
        },
        notice.waiting());
  }
  source_failure_ = std::move(read.failure);
  if (!read.given) source_overview_ = false;  // none to have: each head is read from its article
  return read.given;
}

// Opens the directory on first use and keeps it for later heads. If it cannot be opened, the
// article's full path is used instead, and the next head tries the directory again.
ArticleList::Entry ArticleList::read_spool_head(std::size_t index) {
  // Each head from the group's directory, which costs less than from the root each time.
  if (!dir_fd_.is_open())
    dir_fd_.reset(::open((group_.path.empty() ? "/" : group_.path.c_str()),
                         O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return dir_fd_.is_open() ? spool::read_summary(dir_fd_.get(), std::to_string(numbers_[index]))
                           : spool::read_summary(spool::article_path(group_.path, numbers_[index]));
}

ArticleList::Entry ArticleList::read_source_head(std::size_t index) {
  // Once the source has failed (a news server out of reach, or its wait given up with ESC), the
  // articles after would fare no better: none is asked for again.
  if (!source_failure_.empty()) return std::nullopt;
  // The last article has no following number to pass on.
  const std::optional<spool::ArticleNum> next =
      index + 1 < numbers_.size() ? std::optional(numbers_[index + 1]) : std::nullopt;
  spool::ArticleFile file;
  {
    WaitNotice notice(kServerWaitMessage);
    file = source_.article_file(group_.path, numbers_[index], next, notice.waiting());
  }
  source_failure_ = std::move(file.failure);
  if (file.path.empty()) return std::nullopt;
  return spool::read_summary(file.path);
}

// Maps a screen row to an index in numbers_; row_of is the inverse. In number order the two are
// the same.
std::size_t ArticleList::article_at(std::size_t row) const {
  return in_thread_order() ? (*threads_)[row].index : row;
}

std::size_t ArticleList::row_of(std::size_t index) const {
  return in_thread_order() ? row_of_index_[index] : index;
}

// Returns true only when the user stopped the reading, not when an overview was found: a group
// without one gives false, and the heads are then read singly.
bool ArticleList::take_overview(ui::Progress& progress, const std::function<std::string()>& text) {
  bool stopped = false;
  if (&source_ != &spool::local_spool()) {
    if (numbers_.empty() || !source_overview_) return false;
    const bool given = take_source_overview(0, numbers_.size() - 1, [&] {
      stopped = progress.stopped(text);
      return !stopped;
    });
    // What the whole group's overview lacks, no block of it holds.
    if (given && !stopped) overview_blocks_.assign(numbers_.size() / kOverviewBlock + 1, true);
    return stopped;
  }
  for (const std::string& path : overview_files_) {
    const bool found = spool::read_overview(path, [&](const spool::OverviewLine& line) {
      take_line(line);
      stopped = progress.stopped(text);
      return !stopped;
    });
    // The first overview file found is the only one used.
    if (found || stopped) break;
  }
  return stopped;
}

// Reads every entry, then builds the thread rows and their inverse. Returns false when the user
// stops it, leaving threads_ unset. The entries read so far are kept, so another try goes on from
// there.
bool ArticleList::make_threads() {
  const std::size_t n = numbers_.size();
  ui::Progress progress([](std::string_view text) {
    ui::draw_list_bar(ui::list_status_row(), std::string(text), "");
  });
  const std::function<std::string()> text = [&] {
    // Room for the longest line: 50 fixed characters and two numbers of up to 20 digits.
    char line[96];
    std::snprintf(line, sizeof line, " Threading: %zu of %zu articles read. ESC: number order.",
                  entries_.size(), n);
    return std::string(line);
  };
  entries_.reserve(n);
  if (!overview_done_) {
    if (take_overview(progress, text)) return false;
    // Set only after a pass that was not stopped, so a stopped one is run again on the next try.
    overview_done_ = true;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (progress.stopped(text)) return false;
    entry(i);
  }
  std::vector<ThreadInput> in(n);
  // A second loop, because entries_ no longer grows here: the entries stay in place while the
  // inputs are filled from them. An unreadable article keeps its blank input, so that positions in
  // the input still equal indexes in numbers_.
  for (std::size_t i = 0; i < n; ++i) {
    if (const Entry& e = entry(i)) in[i] = {e->message_id, e->references, e->subject};
  }
  threads_ = thread_order(in);
  // Inverts the rows: if rows 0, 1, 2 hold articles 2, 0, 1, this becomes {1, 2, 0}. It needs each
  // article in exactly one row.
  row_of_index_.assign(n, 0);
  for (std::size_t row = 0; row < n; ++row)
    row_of_index_[(*threads_)[row].index] = static_cast<std::uint32_t>(row);
  return true;
}

void ArticleList::draw_title() const {
  const std::string name = ui::shorten_dotted_name(group_.name, 40);
  std::string right = std::to_string(numbers_.size()) +
                      (numbers_.size() == 1 ? " article" : " articles") +
                      (in_thread_order() ? " in thread order " : " in number order ");
  ui::draw_list_bar(ui::kListTitleRow, " ORVANE  Topic: " + name, right);
}

// A message given by the caller comes first, then the source's failure, then the key help.
void ArticleList::draw_status(std::string_view message, std::size_t lit) const {
  std::string left(message);
  if (left.empty() && !source_failure_.empty()) left = " " + source_failure_;
  if (left.empty())
    left = in_thread_order() ? " Enter = Read   t = Number order   ESC = Back"
                             : " Enter = Read   t = Thread order   ESC = Back";
  ui::draw_list_bar(ui::list_status_row(), left,
                    std::to_string(lit + 1) + " of " + std::to_string(numbers_.size()) + " ");
}

void ArticleList::draw_row(std::size_t row, int screen_row, bool lit) {
  const std::size_t index = article_at(row);
  // Fetched before reverse video goes on, as this may have to read the article and wait for the
  // source.
  const Entry& e = entry(index);
  if (lit) ui::scr_reverse_on();
  ui::scr_fill_rect(screen_row, 0, screen_row, ui::screen_cols() - 1);
  const int number_col = 3;
  // With three-digit numbers the day starts at column 7, the author at 14, the line count at 33
  // and the subject at 39. Fields that are skipped below stay blank from the fill above.
  const int day_col = number_col + number_width_ + 1;
  const int author_col = day_col + 7;
  const int lines_col = author_col + kAuthorWidth + 1;
  const int subject_col = lines_col + kLinesWidth + 1;
  const int last = ui::screen_cols() - 1;
  put_bytes(screen_row, 1, numbers_[index] > last_read_ ? "+" : " ", 1);
  put_bytes(screen_row, number_col, right_aligned(std::to_string(numbers_[index]), number_width_),
            day_col - 1);
  if (!e) {
    put_bytes(screen_row, subject_col, kCannotRead, last);
  } else {
    if (e->day > 0)
      put_bytes(
          screen_row, day_col,
          right_aligned(std::to_string(e->day), 2) + " " + std::string(spool::month_name(e->month)),
          author_col - 1);
    put_text(screen_row, author_col, e->author, author_col + kAuthorWidth - 1);
    // A negative count leaves the column blank; zero is shown.
    if (e->lines >= 0)
      put_bytes(screen_row, lines_col,
                right_aligned(std::to_string(std::min(e->lines, kLinesMost)), kLinesWidth),
                lines_col + kLinesWidth - 1);
    int col = subject_col;
    if (in_thread_order()) {
      const std::string& marks = (*threads_)[row].marks;
      put_bytes(screen_row, col, marks, last);
      // Marks are CP437 bytes, one cell each, so their size is their width. Deep threads may use
      // up the row, and the subject is then left out.
      col += static_cast<int>(marks.size());
    }
    if (col <= last) put_text(screen_row, col, e->subject, last);
  }
  ui::scr_reverse_off();
}

// Returns the index of the article chosen with Enter, or nothing on ESC or for an empty list. An
// index past the end is taken as the last article.
std::optional<std::size_t> ArticleList::show(std::size_t index) {
  if (numbers_.empty()) return std::nullopt;
  index = std::min(index, numbers_.size() - 1);
  // Over the whole screen, laid out again when the screen's size changes.
  ui::ScreenWindow window(0, 0, ui::color_scheme()[ui::kPagerColors].attribute());
  // Only the title for now: the list's place is not known until the threading below has settled
  // the order. The full redraw replaces this one afterwards.
  ui::tw_set_redraw(window.id(), [this] { draw_title(); });
  draw_title();
  if (threaded_ && !threads_) {
    ui::draw_list_bar(ui::list_status_row(), "", "");
    if (!make_threads()) threaded_ = false;
    draw_title();
  }
  ui::ListPlace place;
  place.lit = row_of(index);
  const std::size_t half = static_cast<std::size_t>(ui::full_screen_band().height / 2);
  // Puts the article in mid-screen: at a height of 20, row 35 gives top 25, while row 4 gives top
  // 0.
  place.top = place.lit > half ? place.lit - half : 0;
  auto draw = [this](std::size_t row, int screen_row, bool lit) { draw_row(row, screen_row, lit); };
  ui::tw_set_redraw(window.id(), [&] {
    draw_title();
    fit_list_place(place, numbers_.size(), ui::full_screen_band().height);
    ui::draw_list(ui::full_screen_band(), numbers_.size(), place, draw);
    draw_status("", place.lit);
  });
  for (;;) {
    const ui::KeyCode key = ui::run_list(ui::full_screen_band, numbers_.size(), place, draw,
                                         [&] { draw_status("", place.lit); });
    switch (key) {
      case ui::key::kEnter:
        return article_at(place.lit);
      case ui::key::kEsc:
        return std::nullopt;
      case 't':
      case 'T': {
        // The highlight stays on its article, at the same height on the screen where it can.
        const std::size_t article = article_at(place.lit);
        const std::size_t height = place.lit - place.top;
        if (in_thread_order()) {
          threaded_ = false;
        } else {
          threaded_ = true;
          // Threads built once are reused on later switches. When the user stops the building, the
          // list stays in number order.
          if (!threads_ && !make_threads()) threaded_ = false;
        }
        draw_title();
        place.lit = row_of(article);
        // With the highlight 4 rows below the top, a new row 30 gives top 26; a new row 2 cannot
        // keep that height, so top is 0.
        place.top = place.lit >= height ? place.lit - height : 0;
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace articles
