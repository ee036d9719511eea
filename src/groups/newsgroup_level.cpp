// The recursive newsgroup level and its key actions.
#include "groups/newsgroup_level.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "articles/article_browser.h"
#include "articles/group_commands.h"
#include "groups/info_panel.h"
#include "groups/picker.h"
#include "groups/your_groups.h"
#include "spool/scan.h"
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
  spool::GroupCounts counts;      // of the articles, as the panel shows them
  bool articles_listed = true;    // false: only counted so far (a news server's group)
  bool inn_spool_parent = false;  // INN's spool directory, one above its articles
};

// The sub-newsgroup of group in its directory dir: named as the server knows it, where it says.
articles::Group subgroup(const articles::Session& session, const articles::Group& group,
                         const std::string& dir) {
  const std::string& parent = group.dir_name.empty() ? group.name : group.dir_name;
  std::string dir_name = parent.empty() ? dir : parent + "." + dir;
  std::string path = session.source->child_path(group.path, dir);
  const auto real = session.group_names.find(dir_name);
  if (real == session.group_names.end()) return {std::move(path), std::move(dir_name)};
  return {std::move(path), real->second, std::move(dir_name)};
}

// Lists group's directory into listing; false when it lists nothing, with why in failure (empty
// for an empty group).
bool list_group(const articles::Session& session, const articles::Group& group, Listing& listing,
                std::string& failure) {
  std::vector<std::string> dirs;
  articles::WaitNotice notice(articles::kServerWaitMessage);
  const spool::Listed listed =
      session.source->list_group(group.path, dirs, listing.articles, notice.waiting());
  const bool any = listed.count != 0;
  failure = listed.failure;
  listing.inn_spool_parent = listed.inn_spool_parent;
  listing.counts = listed.counts.value_or(spool::counts_of(listing.articles));
  listing.articles_listed = !listed.counts;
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

// Lists the articles of a group whose listing only counted them; false, having told why, when
// they cannot be listed.
bool list_articles(const articles::Session& session, const articles::Group& group,
                   Listing& listing) {
  articles::WaitNotice notice(articles::kServerWaitMessage);
  const spool::Listed listed =
      session.source->list_articles(group.path, listing.articles, notice.waiting());
  if (!listed.failure.empty()) {
    ui::alert_status(std::string(kUnreadableGroupMessage) + listed.failure + ".");
    return false;
  }
  listing.articles_listed = true;
  return true;
}

// Tells why group's directory listed nothing: it cannot be read (and why), or it is empty.
void alert_nothing_listed(const std::string& failure) {
  if (!failure.empty())
    ui::alert_status(std::string(kUnreadableGroupMessage) + failure + ".");
  else
    ui::alert_status(kEmptyGroupMessage);
}

// Lists group's directory again, keeping the highlight on the sub-newsgroup it was on where
// that is still there. False when it lists nothing now.
bool relist_group(const articles::Session& session, const articles::Group& group, Listing& listing,
                  PickerPlace& place, std::string& failure) {
  const std::string highlighted =
      place.highlighted < listing.shown.size() ? listing.shown[place.highlighted] : std::string();
  if (!list_group(session, group, listing, failure)) return false;
  const auto it = std::find(listing.shown.begin(), listing.shown.end(), highlighted);
  if (it != listing.shown.end())
    place.highlighted = static_cast<std::size_t>(it - listing.shown.begin());
  return true;
}

}  // namespace

spool::ArticleNum counted_last_read(spool::ArticleNum stored,
                                    const std::vector<spool::ArticleNum>& articles) {
  return counted_last_read_in(stored, spool::counts_of(articles));
}

spool::ArticleNum counted_last_read_in(spool::ArticleNum stored, const spool::GroupCounts& counts) {
  if (stored == -1 || counts.count == 0) return 0;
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
      std::string failure;
      if (!list_group(session, group, listing, failure)) {
        alert_nothing_listed(failure);
        return false;
      }
      // Told once: the spool root is entered once a run.
      ui::show_status(group.name.empty() && listing.inn_spool_parent ? kInnSpoolParentMessage : "");
    }
    const spool::ArticleNum last_read =
        counted_last_read_in(group_counts_panel(session, group, listing.counts), listing.counts);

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
        if (listing.counts.count > 0)
          articles::store_last_read(session, group, listing.counts.first - 1);
        break;
      case LevelCommand::kReadArticles:
        if (listing.counts.count == 0 || last_read >= listing.counts.last) {
          ui::alert_status(kNoMoreArticlesMessage);
          break;
        }
        // Counted only: the numbers are listed now, and may say otherwise than the count.
        if (!listing.articles_listed && !list_articles(session, group, listing)) break;
        if (articles.empty() || last_read >= articles.back()) {
          ui::alert_status(kNoMoreArticlesMessage);
          break;
        }
        articles::article_browser(session, group, articles, last_read);
        // On a live spool articles arrive, expire and are cancelled while they are read: the
        // panel, the next Space and the go-to range follow what the directory holds now. The
        // status line keeps what the browser left there.
        if (std::string failure; !relist_group(session, group, listing, place, failure)) {
          alert_nothing_listed(failure);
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
