// The recursive newsgroup level and its key actions.
#include "groups/newsgroup_level.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "articles/article_browser.h"
#include "articles/group_commands.h"
#include "groups/info_panel.h"
#include "groups/picker.h"
#include "groups/your_groups.h"
#include "spool/scan.h"
#include "spool/spool_root.h"
#include "ui/status.h"
#include "ui/terminate.h"

namespace groups {
namespace {

// Top and bottom margins of the picker's band in the base window: rows 8 to 20.
constexpr int kBandTopMargin = 7;
constexpr int kBandBottomMargin = 3;

// One listing of a level's directory: its sub-newsgroups, as the picker shows them, and its
// articles.
struct Listing {
  std::vector<std::string> shown;          // each sub-newsgroup's last name component, sorted
  std::vector<articles::Group> subgroups;  // in the same order
  std::vector<spool::ArticleNum> articles;
  bool inn_spool_parent = false;  // INN's spool directory, one above its articles
};

// The sub-newsgroup of group in its directory dir: named as the server knows it, where it says.
articles::Group subgroup(const articles::Session& session, const articles::Group& group,
                         const std::string& dir) {
  const std::string& parent = group.dir_name.empty() ? group.name : group.dir_name;
  std::string dir_name = parent.empty() ? dir : parent + "." + dir;
  std::string path = group.path + "/" + dir;
  const auto real = session.group_names.find(dir_name);
  if (real == session.group_names.end()) return {std::move(path), std::move(dir_name)};
  return {std::move(path), real->second, std::move(dir_name)};
}

// Lists group's directory into listing; false when it lists nothing.
bool list_group(const articles::Session& session, const articles::Group& group, Listing& listing) {
  std::vector<std::string> dirs;
  const bool any = spool::scan_group_dir(group.path, dirs, listing.articles) != 0;
  listing.inn_spool_parent = spool::inn_spool_parent(dirs, listing.articles);
  // Each with the last component of its name, which the picker shows, in byte order of those:
  // the server's names may order them otherwise than their directories.
  std::vector<std::pair<std::string, articles::Group>> named;
  for (const std::string& dir : dirs) {
    articles::Group g = subgroup(session, group, dir);
    std::string shown = g.name.substr(g.name.rfind('.') + 1);
    named.emplace_back(std::move(shown), std::move(g));
  }
  std::stable_sort(named.begin(), named.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  listing.shown.clear();
  listing.subgroups.clear();
  for (auto& [shown, g] : named) {
    listing.shown.push_back(std::move(shown));
    listing.subgroups.push_back(std::move(g));
  }
  return any;
}

// Tells why group's directory listed nothing: it cannot be read (and why), or it is empty.
void alert_nothing_listed(const articles::Group& group) {
  if (const int error = spool::directory_error(group.path); error != 0)
    ui::alert_status(std::string(kUnreadableGroupMessage) + std::strerror(error) + ".");
  else
    ui::alert_status(kEmptyGroupMessage);
}

// Lists group's directory again, keeping the highlight on the sub-newsgroup it was on where
// that is still there. False when it lists nothing now.
bool relist_group(const articles::Session& session, const articles::Group& group, Listing& listing,
                  PickerPlace& place) {
  const std::string highlighted =
      place.highlighted < listing.shown.size() ? listing.shown[place.highlighted] : std::string();
  if (!list_group(session, group, listing)) return false;
  const auto it = std::find(listing.shown.begin(), listing.shown.end(), highlighted);
  if (it != listing.shown.end())
    place.highlighted = static_cast<std::size_t>(it - listing.shown.begin());
  return true;
}

}  // namespace

spool::ArticleNum counted_last_read(spool::ArticleNum stored,
                                    const std::vector<spool::ArticleNum>& articles) {
  if (stored == -1 || articles.empty()) return 0;
  return stored;
}

bool newsgroup_level(articles::Session& session, const articles::Group& group) {
  Listing listing;
  const std::vector<spool::ArticleNum>& articles = listing.articles;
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
      if (!list_group(session, group, listing)) {
        alert_nothing_listed(group);
        return false;
      }
      // Told once: the spool root is entered once a run.
      ui::show_status(group.name.empty() && listing.inn_spool_parent ? kInnSpoolParentMessage : "");
    }
    const spool::ArticleNum last_read =
        counted_last_read(group_info_panel(session, group, articles), articles);

    ui::KeyCode key;
    if (listing.subgroups.empty()) {
      ui::tw_goto(ui::window_at(0).id, 8, 2);
      ui::tw_print("[no sub-newsgroups]");
      key = ui::wait_key();
    } else {
      ui::draw_menu_bar(newsgroup_menu);
      const long choice = highlight_picker(place.highlighted, listing.shown, kBandTopMargin,
                                           kBandBottomMargin, ui::window_at(ui::depth()), &place);
      if (choice >= 0) {
        newsgroup_level(session, listing.subgroups[static_cast<std::size_t>(choice)]);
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
          ui::alert_status(kNoMoreArticlesMessage);
          break;
        }
        articles::article_browser(session, group, articles, last_read);
        // On a live spool articles arrive, expire and are cancelled while they are read: the
        // panel, the next Space and the go-to range follow what the directory holds now. The
        // status line keeps what the browser left there.
        if (!relist_group(session, group, listing, place)) {
          alert_nothing_listed(group);
          return false;
        }
        break;
      case LevelCommand::kYourGroups:
        your_groups(session);
        break;
    }
  }
  return true;
}

}  // namespace groups
