// The newsgroup level: one call shows one newsgroup directory (its header, information panel
// and sub-newsgroups) and recurses into a chosen sub-newsgroup; ESC returns to the parent.
#pragma once

#include <array>

#include "ui/key_table.h"

namespace groups {

enum class LevelCommand { kNone, kLeave, kQuit, kHelp, kResetReadState, kReadArticles };

// The keys the newsgroup level acts on once the picker has returned one; others do nothing.
inline constexpr std::array<ui::KeyBinding<LevelCommand>, 5> level_keys = {{
    {ui::key::kEsc, LevelCommand::kLeave},
    {ui::key::kF1, LevelCommand::kQuit},
    {ui::key::kF2, LevelCommand::kHelp},
    {ui::key::kF3, LevelCommand::kResetReadState},
    {ui::key::kSpace, LevelCommand::kReadArticles},
}};

// Works on names::group_path and group_name; both hold on return what they held at the call.
void newsgroup_level();

}  // namespace groups
