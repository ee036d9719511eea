// The article browser: one newsgroup's articles, one at a time, from the first unread one. It
// shows each article's number and header summary, pages it, moves between articles (passing
// over those that cannot be read), saves them, shows the help file, and stores the new last
// article read when the user leaves or runs past the last article. It owns rows 6 to 23 of the base
// window while it runs and puts them back as they were when it returns.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "articles/session.h"
#include "spool/scan.h"
#include "ui/key_table.h"
#include "ui/status.h"

namespace articles {

enum class BrowserCommand {
  kNone,
  kLeave,
  kNext,
  kPrevious,
  kGoTo,
  kRead,
  kQuit,
  kSave,
  kSetSeqFile,
  kSaveSeq,
  kHelp,
  kList,
  kFind,
  kCatchUp,
};

// Every key the browser acts on; a key not listed leaves the article on the screen.
inline constexpr std::array<ui::KeyBinding<BrowserCommand>, 32> browser_keys = {{
    {ui::key::kEsc, BrowserCommand::kLeave},
    {'n', BrowserCommand::kNext},
    {'N', BrowserCommand::kNext},
    {ui::key::kF5, BrowserCommand::kNext},
    {'p', BrowserCommand::kPrevious},
    {'P', BrowserCommand::kPrevious},
    {ui::key::kF6, BrowserCommand::kPrevious},
    {'g', BrowserCommand::kGoTo},
    {'G', BrowserCommand::kGoTo},
    {ui::key::kF3, BrowserCommand::kGoTo},
    {ui::key::kSpace, BrowserCommand::kRead},
    {'q', BrowserCommand::kQuit},
    {'Q', BrowserCommand::kQuit},
    {ui::key::kF1, BrowserCommand::kQuit},
    {ui::key::kF4, BrowserCommand::kSave},
    {'s', BrowserCommand::kSave},
    {'S', BrowserCommand::kSave},
    {ui::key::kF9, BrowserCommand::kSetSeqFile},
    {'#', BrowserCommand::kSetSeqFile},
    {ui::key::kF10, BrowserCommand::kSaveSeq},
    {'/', BrowserCommand::kSaveSeq},
    {ui::key::kF2, BrowserCommand::kHelp},
    {'h', BrowserCommand::kHelp},
    {'H', BrowserCommand::kHelp},
    // The article list, the search and catch-up, on keys the browser has no other use for.
    {'l', BrowserCommand::kList},
    {'L', BrowserCommand::kList},
    {ui::key::kF7, BrowserCommand::kList},
    {'f', BrowserCommand::kFind},
    {'F', BrowserCommand::kFind},
    {ui::key::kF8, BrowserCommand::kFind},
    {'c', BrowserCommand::kCatchUp},
    {'C', BrowserCommand::kCatchUp},
}};

// The browser's number label and key labels; the last ones stand in cells the others leave blank.
inline constexpr ui::MenuEntry article_menu[] = {
    {6, 30, "Article #:"},
    {20, 2, "[F1,Q] = Quit ORVANE"},
    {21, 2, "[F2,H] = Help"},
    {22, 2, "[F3,G] = Go to article"},
    {23, 2, "[F4,S] = Save to file"},
    {20, 25, "[F5,N] = Next article"},
    {21, 25, "[F6,P] = Previous article"},
    {22, 25, "[F9,#] = Set Seq Save file"},
    {20, 52, "[F10,/] = Save Seq file"},
    {21, 52, "[Space] = Read article"},
    {22, 52, "[ESC] = Exit this level"},
    {23, 25, "[F7,L] = Article list"},
    {23, 52, "[F8,F] = Find"},
    {23, 66, "[C] = Catchup"},
    {0, 0, nullptr},
};

// Where a go-to lands: the index of the first article numbered n, or of the closest one above
// it (exact false); index -1 when n is 0 or outside the first to the last number.
struct GoToTarget {
  long index = -1;
  bool exact = false;
};
GoToTarget find_article(const std::vector<spool::ArticleNum>& numbers, spool::ArticleNum n);

// The prompt of the search and its field's width.
inline constexpr std::string_view kFindPrompt = "Find: ";
inline constexpr int kFindWidth = 40;

// What catch-up says once it has stored the group's last article, with its number.
std::string catch_up_message(spool::ArticleNum last);

// Browses numbers (ascending, at least one) of group, starting after last_read, which must be
// below the last number. An article that cannot be read is told and passed over in the
// direction of travel (back after p, forward after every other move). Returns when the user
// leaves, or when no article is left in the direction of travel: past the last one (all count
// as read), or before the first (stored as ESC at the article on the screen would have), or on
// catch-up, which stores the last article as running past it does.
// When the source cannot be reached (a news server), the browser says why and the article on
// the screen stays; with none on the screen yet it returns, storing nothing. Quit ends the
// program. A signal that ends the program from outside while the browser runs
// stores what ESC would have (ui::SignalExitAction). Its stores follow browser_store_rule as it
// was when it started.
void article_browser(Session& session, const Group& group,
                     const std::vector<spool::ArticleNum>& numbers, spool::ArticleNum last_read);

}  // namespace articles
