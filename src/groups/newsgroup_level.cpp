// The recursive newsgroup level and its key actions.
#include "groups/newsgroup_level.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "articles/article_browser.h"
#include "articles/group_commands.h"
#include "groups/info_panel.h"
#include "groups/picker.h"
#include "spool/scan.h"
#include "spool/spool_root.h"
#include "ui/status.h"
#include "ui/terminate.h"

namespace groups {
namespace {

// Top and bottom margins of the picker's band in the base window: rows 8 to 20.
constexpr int kBandTopMargin = 7;
constexpr int kBandBottomMargin = 3;

// The sub-newsgroup name of group: its directory inside group's, its dotted name after group's.
articles::Group subgroup(const articles::Group& group, const std::string& name) {
  return {group.path + "/" + name, group.name.empty() ? name : group.name + "." + name};
}

// Tells why group's directory listed nothing: it cannot be read (and why), or it is empty.
void alert_nothing_listed(const articles::Group& group) {
  if (const int error = spool::directory_error(group.path); error != 0)
    ui::alert_status(std::string(kUnreadableGroupMessage) + std::strerror(error) + ".");
  else
    ui::alert_status(kEmptyGroupMessage);
}

// Lists group's directory again into subgroups and articles, keeping the highlight on the
// sub-newsgroup it was on where that is still there. False when it lists nothing now.
bool rescan(const articles::Group& group, std::vector<std::string>& subgroups,
            std::vector<spool::ArticleNum>& articles, PickerPlace& place) {
  const std::string highlighted =
      place.highlighted < subgroups.size() ? subgroups[place.highlighted] : std::string();
  if (spool::scan_group_dir(group.path, subgroups, articles) == 0) return false;
  const auto it = std::lower_bound(subgroups.begin(), subgroups.end(), highlighted);
  if (it != subgroups.end() && *it == highlighted)
    place.highlighted = static_cast<std::size_t>(it - subgroups.begin());
  return true;
}

}  // namespace

spool::ArticleNum counted_last_read(spool::ArticleNum stored,
                                    const std::vector<spool::ArticleNum>& articles) {
  if (stored == -1 || articles.empty()) return 0;
  return stored;
}

bool newsgroup_level(articles::Session& session, const articles::Group& group) {
  std::vector<std::string> subgroups;
  std::vector<spool::ArticleNum> articles;
  // Where the picker last stood: the highlight and the band come back as they were after any
  // key that does not leave the level, and on the group last entered after coming back up.
  PickerPlace place;
  bool scanned = false;
  bool running = true;

  while (running) {
    show_group_header(group);
    if (!scanned) {
      ui::show_status("Scanning newsgroup.");
      ui::flush();
      scanned = true;
      if (spool::scan_group_dir(group.path, subgroups, articles) == 0) {
        alert_nothing_listed(group);
        return false;
      }
      ui::show_status("");
    }
    const spool::ArticleNum last_read =
        counted_last_read(group_info_panel(session, group, articles), articles);

    ui::KeyCode key;
    if (subgroups.empty()) {
      ui::tw_goto(ui::window_at(0).id, 8, 2);
      ui::tw_print("[no sub-newsgroups]");
      key = ui::wait_key();
    } else {
      ui::draw_menu_bar(newsgroup_menu);
      const long choice = highlight_picker(place.highlighted, subgroups, kBandTopMargin,
                                           kBandBottomMargin, ui::window_at(ui::depth()), &place);
      if (choice >= 0) {
        newsgroup_level(session, subgroup(group, subgroups[static_cast<std::size_t>(choice)]));
        continue;
      }
      key = static_cast<ui::KeyCode>(-choice);
    }

    switch (ui::find_action(level_keys, key, LevelCommand::kNone)) {
      case LevelCommand::kNone:
        break;
      case LevelCommand::kLeave:
        running = false;
        break;
      case LevelCommand::kQuit:
        ui::terminate(0, "");
      case LevelCommand::kHelp:
        articles::show_help_file(session, group);
        break;
      case LevelCommand::kResetReadState:
        // A group without articles has no first article to reset to: nothing is stored.
        if (!articles.empty()) articles::store_last_read(session, group, articles.front() - 1);
        break;
      case LevelCommand::kReadArticles:
        if (articles.empty() || last_read >= articles.back()) {
          ui::alert_status("Sorry! No more Articles today. Try another newsgroup.");
          break;
        }
        articles::article_browser(session, group, articles, last_read);
        // On a live spool articles arrive, expire and are cancelled while they are read: the
        // panel, the next Space and the go-to range follow what the directory holds now. The
        // status line keeps what the browser left there.
        if (!rescan(group, subgroups, articles, place)) {
          alert_nothing_listed(group);
          return false;
        }
        break;
    }
  }
  return true;
}

}  // namespace groups
