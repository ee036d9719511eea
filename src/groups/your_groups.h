// Your groups: the newsgroups ORVANERC.DAT names, each with its number of unread articles (those
// above its stored number, counted from its listing, no article read; on a news server from its
// count), in a list across the whole screen; those with unread articles first. Enter reads a
// group's articles in the browser from its first unread one; ESC goes back to the newsgroup level.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "articles/session.h"
#include "spool/read_state.h"
#include "spool/scan.h"
#include "ui/progress.h"

namespace groups {

// The group a line of ORVANERC.DAT names: its path in the session's source (its directory under
// the spool root, where the server's names, the session's group_names, put it), and its names. None
// for a name no directory can have (an empty part, a '/' or a NUL in it).
std::optional<articles::Group> group_named(const articles::Session& session, std::string_view name);

struct YourGroup {
  articles::Group group;
  spool::ArticleNum stored = -1;  // the number its line holds; -1 for none
  std::size_t unread = 0;
  std::string failure = {};  // why it lists nothing (a sentence without its full stop); empty when
                             // it lists something or is empty
};

// The groups the lines name, once each (a group stored under its directory's name and under the
// server's counts once, with the number stored under the server's), counted: the order of the
// lines, those with unread articles first. Each group is listed once, and no article read. The
// progress goes through progress; none when ESC stopped the count.
std::optional<std::vector<YourGroup>> count_your_groups(
    const articles::Session& session, const std::vector<spool::ReadStateLine>& lines,
    ui::Progress& progress);

// The screen, from the newsgroup level (F4): returns after ESC. What it covered is put back,
// save the newsgroup header and information panel, which the level draws again.
void your_groups(articles::Session& session);

}  // namespace groups
