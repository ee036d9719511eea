// The list of your groups: counting, the screen, and reading a group from it.
#include "groups/your_groups.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "articles/article_browser.h"
#include "articles/group_commands.h"
#include "groups/info_panel.h"
#include "groups/newsgroup_level.h"
#include "ui/row_list.h"
#include "ui/screen.h"
#include "ui/sound.h"
#include "ui/status.h"

namespace groups {
namespace {

// The path in the session's source of a dotted name: each part a sub-newsgroup of the one
// before, from the root (a directory of the spool, or a news server's group).
std::string path_of(const articles::Session& session, std::string_view dotted) {
  std::string path = session.spool_root;
  for (std::size_t from = 0; from <= dotted.size();) {
    const std::size_t dot = std::min(dotted.find('.', from), dotted.size());
    path = session.source->child_path(path, dotted.substr(from, dot - from));
    from = dot + 1;
  }
  return path;
}

// The directories' dotted names by the server's names for them.
using ReverseNames = std::unordered_map<std::string, std::string>;
ReverseNames reverse_names(const articles::Session& session) {
  ReverseNames reverse;
  for (const auto& [dir_name, real] : session.group_names) reverse.emplace(real, dir_name);
  return reverse;
}

std::optional<articles::Group> named(const articles::Session& session, const ReverseNames& reverse,
                                     std::string_view name) {
  if (name.empty() || name.front() == '.' || name.back() == '.' ||
      name.find("..") != std::string_view::npos || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    return std::nullopt;
  const std::string key(name);
  // A directory's dotted name the server knows by another name.
  if (const auto real = session.group_names.find(key); real != session.group_names.end())
    return articles::Group{path_of(session, key), real->second, key};
  // A name the server gives a directory of another name.
  if (const auto dir = reverse.find(key); dir != reverse.end())
    return articles::Group{path_of(session, dir->second), key, dir->second};
  return articles::Group{path_of(session, key), key};
}

// The message the base window's status line holds, as its text.
std::string status_line_text() {
  std::string text = ui::row_text(5).substr(2, 77);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Counts one group's unread articles into g: those above its number. A news server, which only
// counts a group's articles when it lists it, lists those above the number alone where some may
// be read.
void count(const articles::Session& session, YourGroup& g, std::vector<std::string>& dirs,
           std::vector<spool::ArticleNum>& articles) {
  articles::WaitNotice notice(articles::kServerWaitMessage);
  spool::Listed listed = session.source->list_group(g.group.path, dirs, articles, notice.waiting());
  const spool::GroupCounts counts = listed.counts.value_or(spool::counts_of(articles));
  const spool::ArticleNum last = counted_last_read_in(g.stored, counts);
  if (listed.counts && last >= counts.first && last < counts.last)
    listed = session.source->list_articles_above(g.group.path, last, articles, notice.waiting());
  g.failure = listed.failure;
  if (listed.counts) {
    g.unread = last >= counts.last ? 0 : counts.count;
    return;
  }
  g.unread = static_cast<std::size_t>(articles.end() -
                                      std::upper_bound(articles.begin(), articles.end(), last));
}

// Reads group g from its first unread article in the browser; the message to show after it, and
// whether it is an alert. The screen shows the newsgroup level meanwhile.
std::pair<std::string, bool> read_group(articles::Session& session, YourGroup& g) {
  std::vector<std::string> dirs;
  std::vector<spool::ArticleNum> articles;
  spool::Listed listed;
  {
    articles::WaitNotice notice(articles::kServerWaitMessage);
    listed = session.source->list_articles(g.group.path, articles, notice.waiting());
  }
  if (articles.empty()) {
    g.failure = listed.failure;
    g.unread = 0;
    if (!g.failure.empty()) return {std::string(kUnreadableGroupMessage) + g.failure + ".", true};
    return {std::string(kEmptyGroupMessage), true};
  }
  show_group_header(g.group);
  const spool::ArticleNum last_read =
      counted_last_read(group_info_panel(session, g.group, articles), articles);
  if (last_read >= articles.back()) {
    g.unread = 0;
    return {std::string(kNoMoreArticlesMessage), true};
  }
  ui::show_status("");
  articles::article_browser(session, g.group, articles, last_read);
  const std::string message = status_line_text();
  // Counted again with what the browser stored, from the group as it is now.
  g.stored = articles::look_up_last_read(session, g.group);
  count(session, g, dirs, articles);
  return {message, false};
}

}  // namespace

std::optional<articles::Group> group_named(const articles::Session& session,
                                           std::string_view name) {
  return named(session, reverse_names(session), name);
}

std::optional<std::vector<YourGroup>> count_your_groups(
    const articles::Session& session, const std::vector<spool::ReadStateLine>& lines,
    ui::Progress& progress) {
  std::vector<YourGroup> groups;
  std::unordered_map<std::string, std::size_t> by_path;
  const ReverseNames reverse = reverse_names(session);
  for (const spool::ReadStateLine& line : lines) {
    std::optional<articles::Group> group = named(session, reverse, line.name);
    if (!group) continue;
    const auto [it, added] = by_path.try_emplace(group->path, groups.size());
    if (added) {
      groups.push_back({std::move(*group), line.number});
    } else if (line.name == groups[it->second].group.name) {
      // The line under the server's name counts over one under the directory's.
      groups[it->second].stored = line.number;
    }
  }
  std::vector<std::string> dirs;
  std::vector<spool::ArticleNum> articles;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (progress.stopped([&] {
          char text[96];
          std::snprintf(text, sizeof text,
                        "Counting unread articles: %zu of %zu groups. ESC stops.", i,
                        groups.size());
          return std::string(text);
        }))
      return std::nullopt;
    count(session, groups[i], dirs, articles);
  }
  std::stable_partition(groups.begin(), groups.end(),
                        [](const YourGroup& g) { return g.unread > 0; });
  return groups;
}

void your_groups(articles::Session& session) {
  const std::optional<std::vector<spool::ReadStateLine>> lines = articles::all_last_read(session);
  if (!lines) return;
  ui::Progress progress([](std::string_view text) { ui::show_status(text); });
  std::optional<std::vector<YourGroup>> counted = count_your_groups(session, *lines, progress);
  if (progress.shown()) ui::show_status("");
  if (!counted) return;
  std::vector<YourGroup>& groups = *counted;
  if (groups.empty()) {
    ui::alert_status("ORVANERC.DAT names no newsgroup yet.");
    return;
  }

  ui::ListPlace place;
  std::string message;  // on the status row until the next key
  bool alert = false;   // with the alert melody first
  for (;;) {
    std::size_t total = 0;
    int width = 1;
    for (const YourGroup& g : groups) {
      total += g.unread;
      width = std::max(width, static_cast<int>(std::to_string(g.unread).size()));
    }
    const auto draw = [&](std::size_t index, int row, bool lit) {
      const YourGroup& g = groups[index];
      if (lit) ui::scr_reverse_on();
      ui::scr_fill_rect(row, 0, row, ui::screen_cols() - 1);
      std::string text = std::to_string(g.unread);
      text.insert(0, static_cast<std::size_t>(width) - text.size() + 2, ' ');
      text += "  " + g.group.name;
      if (!g.failure.empty()) text += "  (" + g.failure + ")";
      ui::scr_goto(row, 0);
      ui::tw_print_in_row(text, ui::screen_cols() - 1);
      ui::scr_reverse_off();
    };
    const auto status = [&] {
      if (std::exchange(alert, false)) ui::play_alert();
      ui::draw_list_bar(
          ui::list_status_row(), message.empty() ? " Enter = Read   ESC = Back" : " " + message,
          std::to_string(place.lit + 1) + " of " + std::to_string(groups.size()) + " ");
      message.clear();
    };
    const std::string title_right = std::to_string(groups.size()) +
                                    (groups.size() == 1 ? " group, " : " groups, ") +
                                    std::to_string(total) + " unread articles ";
    const auto draw_all = [&] {
      ui::draw_list_bar(ui::kListTitleRow, " ORVANE  Your groups", title_right);
      fit_list_place(place, groups.size(), ui::full_screen_band().height);
      ui::draw_list(ui::full_screen_band(), groups.size(), place, draw);
      status();
    };
    // Over the whole screen, laid out again when the screen's size changes.
    ui::ScreenWindow window(0, 0, ui::color_scheme()[ui::kPagerColors].attribute());
    ui::tw_set_redraw(window.id(), draw_all);
    ui::draw_list_bar(ui::kListTitleRow, " ORVANE  Your groups", title_right);
    ui::KeyCode key;
    do {
      key = ui::run_list(ui::full_screen_band, groups.size(), place, draw, status);
    } while (key != ui::key::kEsc && key != ui::key::kEnter);
    if (key == ui::key::kEsc) {
      window.close();
      ui::show_status("");  // what a browser left there was shown in the list
      return;
    }
    window.close();
    std::tie(message, alert) = read_group(session, groups[place.lit]);
  }
}

}  // namespace groups
