// The line input field: a small bordered window with a prompt and a one-line editor over a
// caller's text. The editor always inserts, takes printable ASCII only (a text to find: any
// character of one column), and gives the caller's text back unchanged on ESC. The visible
// cursor shows only while a field is being edited.
#pragma once

#include <string>
#include <string_view>

namespace ui {

// The hint row of prompt_input_hint; the two bytes after "end, " are the right and left
// arrow glyphs.
inline constexpr std::string_view editing_hint =
    "TAB = clear, HOME = begining, END = end, \x1a\x1b BS DEL = obvious";

// What a field takes as it is typed: printable ASCII, as the names and numbers of the program
// are; or, for a text to find, every character of one column besides, as the terminal sends it
// in UTF-8 (the key codes of its bytes one after another), and the buffer is then UTF-8.
enum class FieldChars { kAscii, kText };

// Moves the layer's cursor to (row, column) of the top window of the program window stack.
void top_window_goto(int row, int column);

// Edits buffer in a field of width cells from column on row 1 of the top program window.
// A text longer than the field (as the caller may give) is shown within it, scrolled so that
// the cursor stays visible; it can be shortened but not lengthened.
// Returns 1 for Enter, 0 for ESC (buffer then holds exactly its text at the call).
int edit_line(std::string& buffer, int width, int column, FieldChars chars = FieldChars::kAscii);

// Opens a prompt window at (top, left) with one inner row, edits buffer after the prompt and
// closes the window. Returns as edit_line does.
int prompt_input(std::string_view prompt, std::string& buffer, int width, int top, int left,
                 FieldChars chars = FieldChars::kAscii);

// As prompt_input, with a second inner row holding the editing hint.
int prompt_input_hint(std::string_view prompt, std::string& buffer, int width, int top, int left);

}  // namespace ui
