// The newsgroup level: one call shows one newsgroup directory (its header, information panel
// and sub-newsgroups) and recurses into a chosen sub-newsgroup; ESC returns to the parent.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "articles/session.h"
#include "spool/scan.h"
#include "spool/source.h"
#include "ui/key_table.h"
#include "ui/status.h"

namespace groups {

enum class LevelCommand {
  kNone,
  kLeave,
  kQuit,
  kHelp,
  kResetReadState,
  kReadArticles,
  kYourGroups,
};

// The keys the newsgroup level acts on once the picker has returned one; others do nothing. The
// picker keeps letters for itself, so u reaches the level only where it lists no sub-newsgroups.
inline constexpr std::array<ui::KeyBinding<LevelCommand>, 7> level_keys = {{
    {ui::key::kEsc, LevelCommand::kLeave},
    {ui::key::kF1, LevelCommand::kQuit},
    {ui::key::kF2, LevelCommand::kHelp},
    {ui::key::kF3, LevelCommand::kResetReadState},
    {ui::key::kSpace, LevelCommand::kReadArticles},
    {ui::key::kF4, LevelCommand::kYourGroups},
    {'u', LevelCommand::kYourGroups},
}};

// The level's heading and key labels; the last stands in cells the others leave blank.
inline constexpr ui::MenuEntry newsgroup_menu[] = {
    {6, 32, "SUB-NEWSGROUPS"},
    {21, 2, "[F1] = Quit ORVANE"},
    {22, 2, "[F2] = Help"},
    {23, 2, "[F3] = Reset Last Art."},
    {22, 26, "[\x18\x1A\x19\x1B] = Move Highlight"},
    {23, 26, "[Enter] = Select Newsgroup"},
    {22, 53, "[Space] = Read Articles"},
    {23, 53, "[ESC] = Exit this level"},
    {21, 26, "[F4] = Your groups"},
    {0, 0, nullptr},
};

// What a level shows, with the alert, when its directory holds nothing.
inline constexpr std::string_view kEmptyGroupMessage = "Sorry!   Empty newsgroup. Try another one.";
// What Space at a level shows, with the alert, when nothing there is unread.
inline constexpr std::string_view kNoMoreArticlesMessage =
    "Sorry! No more Articles today. Try another newsgroup.";
// What a level shows instead, followed by the reason, when its directory cannot be listed.
inline constexpr std::string_view kUnreadableGroupMessage = "Cannot read this newsgroup: ";
// What the spool root's level shows when ORVANEDIR names INN's spool, not its articles.
inline constexpr std::string_view kInnSpoolParentMessage =
    "ORVANEDIR is INN's spool directory: its newsgroups are under articles/.";

// The last article read that counts for reading, from the number stored for a group (-1 for
// none) and its articles: the stored number, or 0 when none is stored or the group has no
// articles. A number above the highest article counts as it stands, so everything is read:
// servers never number an article twice, so it only means that the newest articles expired or
// were cancelled since they were read.
spool::ArticleNum counted_last_read(spool::ArticleNum stored,
                                    const std::vector<spool::ArticleNum>& articles);
// The same for articles as counted.
spool::ArticleNum counted_last_read_in(spool::ArticleNum stored, const spool::GroupCounts& counts);

// Shows group and recurses into the sub-newsgroup chosen. False when the directory held nothing
// or could not be read (the level told so and returned at once), true after ESC.
bool newsgroup_level(articles::Session& session, const articles::Group& group);

}  // namespace groups
