// Column widths and the characters shown as the replacement glyph, checked against values
// read off the Unicode charts, and the UTF-8 encoder.
#include "ui/unicode.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

TEST(Unicode, ColumnsOfCharacters) {
  struct Case {
    char32_t cp;
    int columns;
  };
  for (const Case& c : {
           Case{U'A', 1},
           Case{0x00E9, 1},   // é
           Case{0x0416, 1},   // Ж
           Case{0x4E2D, 2},   // 中
           Case{0x3000, 2},   // ideographic space
           Case{0x300C, 2},   // 「
           Case{0xFF21, 2},   // fullwidth A
           Case{0xAC00, 2},   // 가
           Case{0x1F600, 2},  // grinning face
           Case{0x20000, 2},  // CJK extension B
           Case{0x0301, 0},   // combining acute
           Case{0x20DD, 0},   // combining enclosing circle
           Case{0x1160, 0},   // Hangul medial filler
           Case{0xFE0F, 0},   // variation selector 16
           Case{0x2248, 1},   // ≈
           Case{0x0085, 1},
           Case{0x202E, 1},  // shown as the replacement glyph: one column
           Case{0x110000, 1},
       }) {
    EXPECT_EQ(char_columns(c.cp), c.columns) << std::hex << static_cast<unsigned>(c.cp);
  }
}

TEST(Unicode, ControlsAndFormatCharactersAreReplaced) {
  // The soft hyphen too: terminals give it one column or none.
  for (char32_t cp :
       {char32_t{0x0080}, char32_t{0x009F}, char32_t{0x00AD}, char32_t{0x061C}, char32_t{0x200B},
        char32_t{0x200E}, char32_t{0x202A}, char32_t{0x202E}, char32_t{0x2066}, char32_t{0x2069},
        char32_t{0x2028}, char32_t{0x2029}, char32_t{0xFEFF}, char32_t{0xFFF9}, char32_t{0xE0001},
        char32_t{0x0378}, char32_t{0xFFFF}, char32_t{0xD800}, char32_t{0x110000}}) {
    EXPECT_EQ(shown_char(cp), kReplacementChar) << std::hex << static_cast<unsigned>(cp);
  }
  for (char32_t cp :
       {char32_t{U'a'}, char32_t{0x00A0}, char32_t{0x00FF}, char32_t{0x0416}, char32_t{0x4E2D},
        char32_t{0x0301}, char32_t{0x20AC}, char32_t{0xE000}, char32_t{0x1F600}}) {
    EXPECT_EQ(shown_char(cp), cp) << std::hex << static_cast<unsigned>(cp);
  }
}

TEST(Unicode, Utf8Encoding) {
  std::string s;
  for (char32_t cp :
       {char32_t{U'a'}, char32_t{0xE9}, char32_t{0x4E2D}, char32_t{0x1F600}, char32_t{0xD800}})
    append_utf8(s, cp);
  EXPECT_EQ(s, "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xEF\xBF\xBD");
}

}  // namespace
}  // namespace ui
