// The browser's loop over the article list and its commands.
#include "articles/article_browser.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "articles/article_list.h"
#include "articles/group_commands.h"
#include "articles/group_search.h"
#include "articles/header_summary.h"
#include "pager/pager.h"
#include "save/save.h"
#include "ui/input_field.h"
#include "ui/screen.h"
#include "ui/status.h"
#include "ui/terminate.h"

namespace articles {
namespace {

// The rectangle the browser owns: the summary area, the number row and the key legends.
constexpr int kTop = 6, kLeft = 1, kBottom = 23, kRight = 78;

// The leaving rule: the article at index counts as not yet read; the one before it is the last
// article read.
spool::ArticleNum before(const std::vector<spool::ArticleNum>& numbers, std::size_t index) {
  return index > 0 ? numbers[index - 1] : numbers[0] - 1;
}

// Where the browser goes next: the article at index, or, when that one cannot be read (expired,
// cancelled, not ours to read), the next readable one in the direction of travel.
struct Move {
  std::size_t index;
  int direction;  // +1 or -1
};

// Shows the article of move, passing over those that cannot be read, and tells once when one
// could not. The index shown, with its article; none when no article is left in the direction,
// or when the source failed (faulted: it told why, and the articles after would fare no better).
std::optional<std::size_t> show_readable(Session& session, const Group& group,
                                         const std::vector<spool::ArticleNum>& numbers, Move move,
                                         std::optional<spool::Article>& article, bool& faulted) {
  bool told = false;
  faulted = false;
  for (std::size_t i = move.index; i < numbers.size();) {
    // The article in the direction of travel is the one likely to be read next.
    std::optional<spool::ArticleNum> next;
    if (move.direction > 0 && i + 1 < numbers.size()) next = numbers[i + 1];
    if (move.direction < 0 && i > 0) next = numbers[i - 1];
    spool::ArticleFile file;
    {
      WaitNotice notice(kServerWaitMessage);
      file = session.source->article_file(group.path, numbers[i], next, notice.waiting());
    }
    if (!file.failure.empty()) {
      ui::alert_status(file.failure);
      faulted = true;
      return std::nullopt;
    }
    if (!file.path.empty()) {
      if (std::optional<spool::Article> shown = show_header_summary_of(file.path, numbers[i])) {
        article = std::move(shown);
        return i;
      }
    }
    if (!std::exchange(told, true)) ui::alert_status("Cannot read articles. ");
    if (move.direction < 0 && i == 0) break;
    i = move.direction < 0 ? i - 1 : i + 1;
  }
  return std::nullopt;
}

}  // namespace

std::string catch_up_message(spool::ArticleNum last) {
  return "Caught up: all articles up to " + std::to_string(last) + " count as read.";
}

GoToTarget find_article(const std::vector<spool::ArticleNum>& numbers, spool::ArticleNum n) {
  if (numbers.empty() || n == 0 || n < numbers.front() || n > numbers.back()) return {};
  // The list is ascending: the first number not below n is the one asked for, or the closest
  // one above it.
  const auto it = std::lower_bound(numbers.begin(), numbers.end(), n);
  return {static_cast<long>(it - numbers.begin()), *it == n};
}

void article_browser(Session& session, const Group& group,
                     const std::vector<spool::ArticleNum>& numbers, spool::ArticleNum last_read) {
  if (numbers.empty()) return;
  // Started without the group's number, it never stores one below the file's.
  const StoreRule rule = browser_store_rule(session, group);
  std::vector<ui::Cell> saved;
  ui::scr_copy_rect(kTop, kLeft, kBottom, kRight, saved, 0);
  ui::scr_fill_rect(kTop, kLeft, kBottom, kRight);
  ui::draw_menu_bar(article_menu);

  std::string goto_field;
  std::optional<ArticleList> list;        // made when first shown, kept for what it has read
  std::string find_field;                 // the text searched for last
  std::optional<spool::Article> article;  // the article on the screen, once there is one
  std::size_t index = 0;                  // its index
  std::optional<Move> move =
      Move{static_cast<std::size_t>(std::upper_bound(numbers.begin(), numbers.end(), last_read) -
                                    numbers.begin()),
           1};
  // Ended from outside (a hang-up, SIGTERM) while the browser, a prompt of it or a pager it
  // opened is on the screen, the browser stores what ESC would have.
  const ui::SignalExitAction keep_on_signal([&] {
    if (article) store_last_read(session, group, before(numbers, index), rule);
  });

  for (bool running = true; running;) {
    if (move) {
      const Move wanted = *move;
      bool faulted = false;
      const std::optional<std::size_t> shown =
          show_readable(session, group, numbers, wanted, article, faulted);
      if (!shown && faulted) {
        // The source could not be reached: the article on the screen stays (nothing of it was
        // drawn over); without one the browser ends, storing nothing.
        move.reset();
        if (!article) break;
        continue;
      }
      if (!shown) {
        // Past the last article everything counts as read; with nothing readable before the
        // article on the screen, the browser ends as if left there.
        store_last_read(session, group,
                        wanted.direction > 0 ? numbers.back() : before(numbers, index), rule);
        break;
      }
      index = *shown;
      move.reset();
      goto_field = std::to_string(numbers[index]);
    }

    switch (ui::find_action(browser_keys, ui::wait_key(), BrowserCommand::kNone)) {
      case BrowserCommand::kNone:
        break;
      case BrowserCommand::kLeave:
        store_last_read(session, group, before(numbers, index), rule);
        running = false;
        break;
      case BrowserCommand::kNext:
        move = Move{index + 1, 1};
        break;
      case BrowserCommand::kPrevious:
        move = Move{index > 0 ? index - 1 : 0, -1};
        break;
      case BrowserCommand::kGoTo: {
        if (ui::prompt_input("Article #:", goto_field, 12, 20, 27) == 0) break;
        const GoToTarget target = find_article(numbers, spool::parse_number(goto_field));
        if (target.index < 0) {
          ui::alert_status("Illegal Article Number");
          break;
        }
        if (!target.exact) ui::alert_status("Article does not exist. Here is closest article.");
        move = Move{static_cast<std::size_t>(target.index), 1};
        break;
      }
      case BrowserCommand::kRead:
        pager::page_text(*article, group.name, session.save_names);
        move = Move{index + 1, 1};
        break;
      case BrowserCommand::kQuit:
        store_last_read(session, group, before(numbers, index), rule);
        ui::terminate(0, " ");
      case BrowserCommand::kSave:
        save::save_to_file(*article, session.save_names.save_name, true, ui::show_status);
        break;
      case BrowserCommand::kSetSeqFile:
        ui::prompt_input_hint("Sequential file name: ", session.save_names.seq_save_name, 53, 20,
                              1);
        save::update_seq_name(session.save_names.seq_save_name, false, ui::show_status);
        break;
      case BrowserCommand::kSaveSeq:
        save::save_to_file(*article, session.save_names.seq_save_name, false, ui::show_status);
        save::update_seq_name(session.save_names.seq_save_name, true, ui::show_status);
        move = Move{index + 1, 1};
        break;
      case BrowserCommand::kHelp:
        show_help_file(session, group);
        break;
      case BrowserCommand::kList:
        if (!list) list.emplace(session, group, numbers, last_read);
        if (const std::optional<std::size_t> chosen = list->show(index)) move = Move{*chosen, 1};
        break;
      case BrowserCommand::kFind: {
        // Any text, as in the pager: the articles are searched as they read, in UTF-8.
        const int accepted =
            ui::prompt_input(kFindPrompt, find_field, kFindWidth, 20, 1, ui::FieldChars::kText);
        if (accepted == 0) break;
        const text::TextFinder finder(find_field);
        if (finder.empty()) break;
        ui::Progress progress([](std::string_view text) { ui::show_status(text); });
        SearchResult found;
        {
          WaitNotice notice(kServerWaitMessage);
          found = find_in_group(*session.source, group.path, numbers, index + 1, finder, progress,
                                notice.waiting());
        }
        if (progress.shown()) ui::show_status("");
        if (found.outcome == SearchResult::kFound)
          move = Move{found.index, 1};
        else if (found.outcome == SearchResult::kNotFound)
          ui::alert_status("Not found.");
        else if (found.outcome == SearchResult::kFailed)
          ui::alert_status(found.failure);
        break;
      }
      case BrowserCommand::kCatchUp:
        if (store_last_read(session, group, numbers.back(), rule))
          ui::show_status(catch_up_message(numbers.back()));
        running = false;
        break;
    }
  }
  ui::scr_copy_rect(kTop, kLeft, kBottom, kRight, saved, 1);
}

}  // namespace articles
