// The prompt windows and the one-line editor that runs in them.
#include "ui/input_field.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "ui/screen.h"
#include "ui/status.h"
#include "ui/unicode.h"

namespace ui {
namespace {

// Writes text from the caller's buffer; every byte shows as its glyph.
void write_text(std::string_view text) { tw_print_glyphs(text); }

// Whether bytes begin with one whole UTF-8 character: 1 (cp set; its length is then that of
// the bytes), 0 for the start of one that more bytes may complete, -1 for anything else. The
// shortest form alone counts, so that no surrogate, overlong form or value past U+10FFFF gets in.
int utf8_char(std::string_view bytes, char32_t& cp) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const std::size_t need = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if ((lead >= 0x80 && lead < 0xC2) || lead > 0xF4 || bytes.size() > need) return -1;
  cp = need == 1 ? lead : lead & (0x7F >> need);
  for (std::size_t i = 1; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if ((b & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (bytes.size() < need) return 0;
  std::string again;
  append_utf8(again, cp);
  return again == bytes ? 1 : -1;
}

// The caller's text as the characters the field edits: its bytes, or in a text to find its
// UTF-8 characters (a byte that begins none as the replacement character).
std::u32string field_chars(std::string_view buffer, FieldChars chars) {
  std::u32string out;
  for (std::size_t i = 0; i < buffer.size();) {
    char32_t cp = static_cast<unsigned char>(buffer[i]);
    std::size_t length = 1;
    if (chars == FieldChars::kText && cp >= 0x80) {
      int whole = 0;
      for (; length <= 4 && i + length <= buffer.size(); ++length)
        if ((whole = utf8_char(buffer.substr(i, length), cp)) != 0) break;
      if (whole != 1) {
        cp = kReplacementChar;
        length = 1;
      }
    }
    out.push_back(cp);
    i += length;
  }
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
      char32_t cp = 0;
      const int whole = utf8_char(typed, cp);
      if (whole == 1 && takes_text_char(cp)) insert(cp);
      if (whole != 0) typed.clear();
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
