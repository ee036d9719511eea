// The pager: shows one text file (an article or the help file) on rows 1 to 23 with a title
// row above and a status row below, moves by rows and pages through the sliding text buffer,
// finds text in it, lists its keys in a help window and runs the save commands. Each run owns its
// text view; rows 0 and 24 keep its last title and status after it returns.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "pager/text_view.h"
#include "save/save.h"
#include "ui/key_table.h"
#include "ui/screen.h"

namespace pager {

inline constexpr int kPageRows = 23;
inline constexpr int kRowWidth = 80;

enum class Command {
  kNone,
  kRowForward,
  kRowBack,
  kPageBack,
  kPageForward,
  kLeave,
  kStart,
  kEnd,
  kHelp,
  kSave,
  kChooseSeqFile,
  kSaveSeqAndLeave,
  kToggleView,
  kFind,
  kFindNext,
  kFindPrevious,
};

// Every key the pager acts on; a key not listed does nothing.
inline constexpr std::array<ui::KeyBinding<Command>, 38> pager_keys = {{
    {ui::key::kEnter, Command::kRowForward},
    {'j', Command::kRowForward},
    {'J', Command::kRowForward},
    {ui::key::kDown, Command::kRowForward},
    {'k', Command::kRowBack},
    {'K', Command::kRowBack},
    {ui::key::kUp, Command::kRowBack},
    {'b', Command::kPageBack},
    {'B', Command::kPageBack},
    {ui::key::kPgUp, Command::kPageBack},
    {ui::key::kSpace, Command::kPageForward},
    {'f', Command::kPageForward},
    {'F', Command::kPageForward},
    {ui::key::kPgDn, Command::kPageForward},
    {ui::key::kF1, Command::kLeave},
    {ui::key::kEsc, Command::kLeave},
    {'q', Command::kLeave},
    {'Q', Command::kLeave},
    {'h', Command::kStart},
    {'H', Command::kStart},
    {ui::key::kHome, Command::kStart},
    {'e', Command::kEnd},
    {'E', Command::kEnd},
    {ui::key::kEnd, Command::kEnd},
    {'?', Command::kHelp},
    {ui::key::kF2, Command::kSave},
    {'S', Command::kSave},
    {'s', Command::kSave},
    {ui::key::kF9, Command::kChooseSeqFile},
    {'#', Command::kChooseSeqFile},
    {ui::key::kF10, Command::kSaveSeqAndLeave},
    {'/', Command::kSaveSeqAndLeave},
    // An article: between its reading view and the article as it is stored.
    {'t', Command::kToggleView},
    {'T', Command::kToggleView},
    // A text to find, and the next and the previous place that holds it.
    {ui::key::kF8, Command::kFind},
    {'\\', Command::kFind},
    {'n', Command::kFindNext},
    {'N', Command::kFindPrevious},
}};

// The ten lines of the pager's help window, top to bottom; for an article, toggle_help_line and
// find_help_line follow them on an eleventh and a twelfth.
inline constexpr std::array<std::string_view, 10> help_lines = {{
    " Home         or 'H'  - Go to begining of text",
    " End          or 'E'  - Go to end of text",
    " Pg Up        or 'B'  - Go back one page",
    " Pg Dn, Space or 'F'  - Go forward one page",
    " \x18            or 'K'  - Go back one line",
    " \x19, Enter     or 'J'  - Go forward one line",
    " F1, Esc      or 'Q'  - Quit reading text",
    " F2           or 'S'  - Save text into file",
    " F9           or '#'  - Set Seq Save file",
    " F10          or '/'  - Save to next file",
}};
inline constexpr std::string_view toggle_help_line =
    "              or 'T'  - Article as stored/read";
inline constexpr std::string_view find_help_line =
    " F8           or '\\'  - Find text; n/N next/prev";

// The field that asks for a text to find: its prompt, its width and where its window opens.
inline constexpr std::string_view find_prompt = "Find: ";
inline constexpr int kFindWidth = 69;
inline constexpr int kFindTop = 20;
inline constexpr int kFindLeft = 1;

// Shows text, with topic (a newsgroup name) in the title row, until the user leaves: 0 then; 1
// when the file cannot be shown, after "Cannot open help topic file." on the program's status
// line. An article opens in its reading view (spool::ReadingText); 't' goes to the article as
// stored and back, at the same place as near as it can. The save commands save text as it is
// stored (see save_to_file), offering and advancing save_names. F8 asks for a text to find and
// puts the first row below the page's top that holds it at the top; n and N find the next and
// the previous such row; the matches on the page show in reverse video.
int page_text(const spool::Article& text, std::string_view topic, save::SaveNames& save_names);

// page_text for the text in the file at path (the help file), shown in CP437.
int page_file(const std::string& path, std::string_view topic, save::SaveNames& save_names);

// The part of path after its last '/'; all of it when there is none.
std::string path_base_name(std::string_view path);

// The share of the text that lies above the page's bottom edge, in whole percent (rounded
// down); 100 for an empty text. A wire-format file's final dot line is not counted, so that
// 100 is reached on the page that shows the text's last row.
int percent_read(const TextView& view);

}  // namespace pager
