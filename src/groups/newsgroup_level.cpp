// The recursive newsgroup level and its key actions.
#include "groups/newsgroup_level.h"

#include <string>
#include <vector>

#include "articles/article_browser.h"
#include "articles/group_commands.h"
#include "groups/info_panel.h"
#include "groups/picker.h"
#include "spool/scan.h"
#include "ui/status.h"
#include "ui/terminate.h"
#include "util/names.h"

namespace groups {
namespace {

// Top and bottom margins of the picker's band in the base window: rows 8 to 20.
constexpr int kBandTopMargin = 7;
constexpr int kBandBottomMargin = 3;

// Appends a chosen sub-newsgroup to the path and the dotted name, and puts both back after.
void descend(const std::string& name) {
  struct Restore {
    std::size_t path_len = names::group_path.size();
    std::size_t name_len = names::group_name.size();
    ~Restore() {
      names::group_path.resize(path_len);
      names::group_name.resize(name_len);
    }
  } restore;
  names::group_path += "/" + name;
  if (!names::group_name.empty()) names::group_name += ".";
  names::group_name += name;
  newsgroup_level();
}

}  // namespace

bool newsgroup_level() {
  std::vector<std::string> subgroups;
  std::vector<spool::ArticleNum> articles;
  // Where the picker last stood: the highlight and the band come back as they were after any
  // key that does not leave the level, and on the group last entered after coming back up.
  PickerPlace place;
  bool scanned = false;
  bool running = true;

  while (running) {
    show_group_header();
    if (!scanned) {
      ui::show_status("Scanning newsgroup.");
      ui::flush();
      scanned = true;
      if (spool::scan_group_dir(names::group_path, subgroups, articles) == 0) {
        ui::alert_status(kEmptyGroupMessage);
        return false;
      }
      ui::show_status("");
    }
    const spool::ArticleNum last_read = group_info_panel(articles);

    ui::KeyCode key;
    if (subgroups.empty()) {
      ui::tw_goto(ui::window_at(0).id, 8, 2);
      ui::tw_print("[no sub-newsgroups]");
      key = ui::wait_key();
    } else {
      ui::draw_menu_bar(ui::newsgroup_menu);
      const long choice = highlight_picker(place.highlighted, subgroups, kBandTopMargin,
                                           kBandBottomMargin, ui::window_at(ui::depth()), &place);
      if (choice >= 0) {
        descend(subgroups[static_cast<std::size_t>(choice)]);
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
        articles::show_help_file();
        break;
      case LevelCommand::kResetReadState:
        // A group without articles has no first article to reset to: nothing is stored.
        if (!articles.empty()) articles::store_last_read(articles.front() - 1);
        break;
      case LevelCommand::kReadArticles:
        if (articles.empty() || last_read >= articles.back())
          ui::alert_status("Sorry! No more Articles today. Try another newsgroup.");
        else
          articles::article_browser(articles, last_read);
        break;
    }
  }
  return true;
}

}  // namespace groups
