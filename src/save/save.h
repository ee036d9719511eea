// Saving the text shown into a file of the user's: the named save with its "File already
// exists." box and the numbered sequential save files. Outcomes are reported through a
// function the caller gives (the pager's status row, or the program's status line).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "spool/article.h"
#include "ui/choice_box.h"

namespace save {

// The names the save commands offer, kept for the whole run and shared by every screen that
// saves: "Save to file" offers save_name, which the user edits in place; the sequential saves
// go to seq_save_name.
struct SaveNames {
  std::string save_name = "article.orv";
  std::string seq_save_name = "save_1.orv";
};

inline constexpr std::size_t kReadBlock = 28672;
// Room for a whole converted block: every byte of it may be a LF that gains a CR, and a dot
// held back from the block before may come first.
inline constexpr std::size_t kConvertBlock = 2 * kReadBlock + 1;

// Append, Overwrite, Abort, titled "File already exists.".
extern const ui::ChoiceEntry exists_choices[];

// Shows a message where the caller's screen shows messages.
using Report = std::function<void(std::string_view message)>;

// The messages of a save into name, each at most 79 characters: "Saving file: " with the
// first 66 characters of the name, "Saved file: " with its first 67.
std::string saving_message(std::string_view name);
std::string saved_message(std::string_view name);

// What the user is told when a save fails after its file was opened, from the error number:
// what went wrong, and that the file saved into is incomplete. At most 79 characters.
std::string incomplete_message(int error);

// Copies the text source into the file name, every LF preceded by a CR, after asking for the
// name when ask. A text in the wire form is saved as the article it stands for: each line once
// with CR LF, no doubled dots, no final dot line. A symbolic link at name is saved through only
// to a file that exists, and only when util::follow_allowed_links allows it. Reports the outcome
// through report; the caller learns nothing more.
void save_to_file(const spool::Article& source, std::string& name, bool ask, const Report& report);

// The sequential name rebuilt into its regular form: blanks dropped, the directory part kept,
// at most 8 letters and digits with the number last (its digits in order, leading zeros not
// counted; plus one when advance, at most 99999999), a dot and an extension of up to 3
// characters. A rebuilt name rebuilds to itself when not advancing.
std::string rebuild_seq_name(std::string_view name, bool advance);

// Rebuilds name in place; when not advancing, reports "Sequential save file: " with it.
void update_seq_name(std::string& name, bool advance, const Report& report);

}  // namespace save
