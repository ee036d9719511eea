// The recursive newsgroup level and its key actions.
#include "groups/newsgroup_level.h"

#include <string>
#include <vector>

#include "groups/info_panel.h"
#include "groups/picker.h"
#include "pager/pager.h"
#include "spool/read_state.h"
#include "spool/scan.h"
#include "startup/startup.h"
#include "ui/status.h"

namespace groups {
namespace {

// Top and bottom margins of the picker's band in the base window: rows 8 to 20.
constexpr int kBandTopMargin = 7;
constexpr int kBandBottomMargin = 3;

// Appends a chosen sub-newsgroup to the path and the dotted name, and puts both back after.
void descend(const std::string& name) {
  struct Restore {
    std::size_t path_len = startup::group_path.size();
    std::size_t name_len = startup::group_name.size();
    ~Restore() {
      startup::group_path.resize(path_len);
      startup::group_name.resize(name_len);
    }
  } restore;
  startup::group_path += "/" + name;
  if (!startup::group_name.empty()) startup::group_name += ".";
  startup::group_name += name;
  newsgroup_level();
}

}  // namespace

void newsgroup_level() {
  std::vector<std::string> subgroups;
  std::vector<spool::ArticleNum> articles;
  std::size_t current = 0;
  bool scanned = false;
  bool running = true;

  while (running) {
    show_group_header();
    if (!scanned) {
      ui::show_status("Scanning newsgroup.");
      ui::flush();
      scanned = true;
      if (spool::scan_group_dir(startup::group_path, subgroups, articles) == 0) {
        ui::alert_status("Sorry!   Empty newsgroup. Try another one.");
        return;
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
      const long choice = highlight_picker(current, subgroups, kBandTopMargin, kBandBottomMargin,
                                           ui::window_at(ui::depth()));
      if (choice >= 0) {
        current = static_cast<std::size_t>(choice);
        descend(subgroups[current]);
        continue;
      }
      key = static_cast<ui::KeyCode>(-choice);
    }

    switch (key) {
      case ui::key::kEsc:
        running = false;
        break;
      case ui::key::kF1:
        startup::terminate(0, "");
      case ui::key::kF2:
        if (startup::help_missing)
          ui::alert_status("Sorry. Can't find help file orvane.hlp");
        else
          pager::page_file(startup::help_path);
        break;
      case ui::key::kF3:
        // A group without articles has no first article to reset to: nothing is stored.
        if (!articles.empty()) spool::read_state_entry(articles.front() - 1, true);
        break;
      case ui::key::kSpace:
        if (articles.empty() || last_read >= articles.back())
          ui::alert_status("Sorry! No more Articles today. Try another newsgroup.");
        // Reading the articles opens the article browser, which is not part of this build.
        break;
      default:
        break;
    }
  }
}

}  // namespace groups
