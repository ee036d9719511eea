// The prompt windows and the one-line editor that runs in them.
#include "ui/input_field.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "text/charset.h"
#include "ui/screen.h"
#include "ui/status.h"
#include "ui/unicode.h"

namespace ui {
namespace {

// Writes text from the caller's buffer; every byte shows as its glyph.
void write_text(std::string_view text) { tw_print_glyphs(text); }

// The caller's text as the characters the field edits: its bytes, or in a text to find its
// UTF-8 characters (a byte that begins none as the replacement character).
std::u32string field_chars(std::string_view buffer, FieldChars chars) {
  if (chars == FieldChars::kText) return text::decode_text(buffer, text::Charset::kUtf8);
  std::u32string out;
  for (const char c : buffer) out.push_back(static_cast<unsigned char>(c));
  return out;
}

// The field's characters back as the caller's text.
std::string field_text(std::u32string_view text, FieldChars chars) {
  std::string out;
  for (char32_t cp : text) {
    if (chars == FieldChars::kText)
      append_utf8(out, cp);
    else
      out.push_back(static_cast<char>(cp));
  }
  return out;
}

// Whether a text to find takes cp: a character of one column that shows as itself.
bool takes_text_char(char32_t cp) { return cp >= 0xA0 && width_kind(cp) == 0; }

}  // namespace

void top_window_goto(int row, int column) { tw_goto(current_window().id, row, column); }

int edit_line(std::string& buffer, int width, int column, FieldChars chars) {
  const std::size_t room = width > 0 ? static_cast<std::size_t>(width) : 0;
  std::u32string text = field_chars(buffer, chars);
  std::string typed;  // the bytes of a UTF-8 character typed so far, in a text to find

  // The field shows room characters of the text from shown_from on. A text longer than the
  // field (one the caller gave) scrolls within it so that the cursor stays visible: on the
  // character it stands before, or on the spare cell after the field when it is at the end.
  std::size_t pos = text.size();
  std::size_t shown_from = 0;
  auto follow_cursor = [&] {
    if (text.size() <= room) {
      shown_from = 0;
      return;
    }
    shown_from = std::min(shown_from, text.size() - room);
    if (pos < shown_from)
      shown_from = pos;
    else if (pos == text.size())
      shown_from = text.size() - room;
    else if (room > 0 && pos >= shown_from + room)
      shown_from = pos - room + 1;
  };
  auto draw_field = [&] {
    std::u32string cells = text.substr(std::min(shown_from, text.size()), room);
    cells.resize(room, U' ');
    top_window_goto(1, column);
    if (chars == FieldChars::kText)
      tw_print_in_row(cells, cursor_col() + static_cast<int>(room) - 1);
    else
      write_text(field_text(cells, chars));
  };
  auto insert = [&](char32_t cp) {
    if (text.size() >= room) return;
    text.insert(pos, 1, cp);
    ++pos;
  };

  scr_show_cursor();
  top_window_goto(1, column);
  scr_reverse_on();
  const std::string edit_backup = buffer;  // what ESC puts back
  follow_cursor();
  draw_field();

  int result = 1;
  for (bool editing = true; editing;) {
    top_window_goto(1, column + static_cast<int>(pos - shown_from));
    scr_sync_cursor();
    const KeyCode k = wait_key();
    if (chars == FieldChars::kText && k >= 0x80 && k <= 0xFF) {
      typed.push_back(static_cast<char>(k));
      const text::Utf8Char c =
          text::decode_utf8(reinterpret_cast<const unsigned char*>(typed.data()), typed.size());
      if (c.status == text::Utf8Char::kOk && takes_text_char(c.cp)) insert(c.cp);
      if (c.status != text::Utf8Char::kShort) typed.clear();
      follow_cursor();
      draw_field();
      continue;
    }
    typed.clear();
    switch (k) {
      case key::kEsc:
        buffer = edit_backup;
        result = 0;
        editing = false;
        break;
      case key::kEnter:
        buffer = field_text(text, chars);
        editing = false;
        break;
      case key::kDelChar:
      case key::kBackspace:
        if (pos > 0) {
          --pos;
          text.erase(pos, 1);
        }
        break;
      case key::kTab:
        text.clear();
        pos = 0;
        break;
      case key::kHome:
        pos = 0;
        break;
      case key::kEnd:
        pos = text.size();
        break;
      case key::kLeft:
        if (pos > 0) --pos;
        break;
      case key::kRight:
        if (pos < text.size()) ++pos;
        break;
      case key::kDel:
        if (pos < text.size()) text.erase(pos, 1);
        break;
      default:
        if (k >= 0x20 && k <= 0x7E) insert(k);
        break;
    }
    if (editing) {
      follow_cursor();
      draw_field();
    }
  }

  scr_reverse_off();
  scr_hide_cursor();
  return result;
}

int prompt_input(std::string_view prompt, std::string& buffer, int width, int top, int left,
                 FieldChars chars) {
  const int length = static_cast<int>(prompt.size());
  Window window(top, left, top + 2, left + length + width + 2,
                color_scheme()[kPromptColors].attribute());
  top_window_goto(1, 1);
  tw_print(prompt);
  return edit_line(buffer, width, length + 1, chars);
}

int prompt_input_hint(std::string_view prompt, std::string& buffer, int width, int top, int left) {
  const int length = static_cast<int>(prompt.size());
  Window window(top, left, top + 3, left + length + width + 2,
                color_scheme()[kPromptColors].attribute());
  top_window_goto(2, 8);
  tw_print(editing_hint);
  top_window_goto(1, 1);
  tw_print(prompt);
  return edit_line(buffer, width, length + 1);
}

}  // namespace ui
