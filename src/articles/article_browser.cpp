// The browser's loop over the article list and its commands.
#include "articles/article_browser.h"

#include <algorithm>
#include <optional>
#include <string>

#include "articles/group_commands.h"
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

// The leaving rule: the article on the screen counts as not yet read.
void store_before(Session& session, const Group& group, StoreRule rule,
                  const std::vector<spool::ArticleNum>& numbers, std::size_t index) {
  store_last_read(session, group, index > 0 ? numbers[index - 1] : numbers[0] - 1, rule);
}

}  // namespace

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

  std::size_t index = static_cast<std::size_t>(
      std::upper_bound(numbers.begin(), numbers.end(), last_read) - numbers.begin());
  std::string goto_field;
  std::optional<spool::Article> article;  // the article on the screen
  bool show = true;

  for (bool running = true; running;) {
    if (show) {
      show = false;
      if (index >= numbers.size()) {
        store_last_read(session, group, numbers.back(), rule);
        break;
      }
      article = show_header_summary(group.path, numbers[index]);
      if (!article) {
        ui::alert_status("Cannot read articles. ");
        break;
      }
      goto_field = std::to_string(numbers[index]);
    }

    switch (ui::find_action(browser_keys, ui::wait_key(), BrowserCommand::kNone)) {
      case BrowserCommand::kNone:
        break;
      case BrowserCommand::kLeave:
        store_before(session, group, rule, numbers, index);
        running = false;
        break;
      case BrowserCommand::kNext:
        ++index;
        show = true;
        break;
      case BrowserCommand::kPrevious:
        if (index > 0) --index;
        show = true;
        break;
      case BrowserCommand::kGoTo: {
        if (ui::prompt_input("Article #:", goto_field, 12, 20, 27) == 0) break;
        const GoToTarget target = find_article(numbers, spool::parse_number(goto_field));
        if (target.index < 0) {
          ui::alert_status("Illegal Article Number");
          break;
        }
        if (!target.exact) ui::alert_status("Article does not exist. Here is closest article.");
        index = static_cast<std::size_t>(target.index);
        show = true;
        break;
      }
      case BrowserCommand::kRead:
        pager::page_text(*article, group.name, session.save_names);
        ++index;
        show = true;
        break;
      case BrowserCommand::kQuit:
        store_before(session, group, rule, numbers, index);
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
        ++index;
        show = true;
        break;
      case BrowserCommand::kHelp:
        show_help_file(session, group);
        break;
    }
  }
  ui::scr_copy_rect(kTop, kLeft, kBottom, kRight, saved, 1);
}

}  // namespace articles
