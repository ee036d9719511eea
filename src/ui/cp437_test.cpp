/*
 * Checks the two lookups of a CP437 byte, to Unicode and to a plain ASCII form, by known values
 * and by loops that hold whole byte ranges to a rule. The lookups keep no state, so the tests need
 * no order among them. What they share is the process's C locale, which the width test switches to
 * UTF-8 and sets to "C" at its end. Mismatches are reported with EXPECT macros, so one run lists
 * every wrong byte.
 */
#include "ui/cp437.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <map>
#include <string_view>

namespace ui {
namespace {

TEST(Cp437, WellKnownGlyphs) {
  struct Case {
    std::uint8_t byte;
    char32_t glyph;
  };
  const Case cases[] = {
      {0x00, U' '},      {0x01, U'☺'}, {0x07, U'•'}, {0x0D, U'♪'}, {0x1B, U'←'}, {0x1F, U'▼'},
      {0x20, U' '},      {0x41, U'A'}, {0x7E, U'~'}, {0x7F, U'⌂'}, {0x80, U'Ç'}, {0x9B, U'¢'},
      {0xB0, U'░'},      {0xC9, U'╔'}, {0xBB, U'╗'}, {0xC8, U'╚'}, {0xBC, U'╝'}, {0xBA, U'║'},
      {0xCD, U'═'},      {0xDA, U'┌'}, {0xBF, U'┐'}, {0xC0, U'└'}, {0xD9, U'┘'}, {0xB3, U'│'},
      {0xC4, U'─'},      {0xDB, U'█'}, {0xE1, U'ß'}, {0xE3, U'π'}, {0xF8, U'°'}, {0xFE, U'■'},
      {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases) {
    // The byte is widened to int because a uint8_t would be streamed as a character, not as hex
    // digits.
    EXPECT_EQ(cp437_to_unicode(c.byte), c.glyph) << "byte 0x" << std::hex << int{c.byte};
  }
}

// Every byte must come out as one printable column, or the grid and the terminal disagree on
// where the following cells are.
TEST(Cp437, EveryGlyphIsPrintableAndOneColumnWide) {
  // iswprint and wcwidth answer by LC_CTYPE, and in the "C" locale glyphs beyond ASCII could fail
  // both. If the locale is missing, the test stops here with nothing to restore.
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  for (int byte = 0; byte < 256; ++byte) {
    const auto glyph = static_cast<wchar_t>(cp437_to_unicode(static_cast<std::uint8_t>(byte)));
    EXPECT_TRUE(std::iswprint(static_cast<wint_t>(glyph)) != 0) << "byte " << byte;
    EXPECT_EQ(wcwidth(glyph), 1) << "byte " << byte;
    // No byte passes through as a control character of the terminal.
    EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0)) << "byte " << byte;
  }
  std::setlocale(LC_CTYPE, "C");
}

// Only 0x00 and 0x20 share a glyph (both blank); any other repeat is a slip in the table.
TEST(Cp437, GlyphsAreDistinctButForTheBlank) {
  std::map<char32_t, int> first_byte;
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t glyph = cp437_to_unicode(static_cast<std::uint8_t>(byte));
    // emplace leaves an existing entry alone, so on a repeat it->second is the earlier byte. 0xFF
    // passes as distinct because its no-break space is U+00A0, not U+0020.
    auto [it, inserted] = first_byte.emplace(glyph, byte);
    if (!inserted) {
      EXPECT_TRUE(it->second == 0x00 && byte == 0x20)
          << "bytes " << it->second << " and " << byte << " share a glyph";
    }
  }
}

TEST(Cp437, AsciiFallbackIsPrintableAscii) {
  // The VT100 line-drawing letters curses maps through its ACS table.
  constexpr std::string_view kLineDrawingLetters = "`afgjklmnqtuvwxyz{|}~0hi+,-.opqrs";
  for (int byte = 0; byte < 256; ++byte) {
    const AsciiGlyph glyph = cp437_to_ascii(static_cast<std::uint8_t>(byte));
    // Where char is signed, a value above 0x7F is negative and fails this lower bound; where it is
    // unsigned, the upper bound catches it.
    EXPECT_GE(glyph.ch, 0x20) << "byte " << byte;
    EXPECT_LE(glyph.ch, 0x7E) << "byte " << byte;
    if (glyph.line_drawing) {
      EXPECT_NE(kLineDrawingLetters.find(glyph.ch), std::string_view::npos) << "byte " << byte;
    }
  }
}

TEST(Cp437, AsciiFallbackKeepsAsciiAndDrawsBoxes) {
  for (int byte = 0x20; byte < 0x7F; ++byte) {
    const AsciiGlyph glyph = cp437_to_ascii(static_cast<std::uint8_t>(byte));
    EXPECT_EQ(glyph.ch, static_cast<char>(byte));
    EXPECT_FALSE(glyph.line_drawing);
  }
  struct Case {
    std::uint8_t byte;
    char ch;
    bool line_drawing;
  };
  const Case cases[] = {
      {0xC9, 'l', true},  {0xBB, 'k', true},  {0xC8, 'm', true},  {0xBC, 'j', true},
      {0xBA, 'x', true},  {0xCD, 'q', true},  {0xDA, 'l', true},  {0xBF, 'k', true},
      {0xC0, 'm', true},  {0xD9, 'j', true},  {0xB3, 'x', true},  {0xC4, 'q', true},
      {0xC5, 'n', true},  {0xCE, 'n', true},  {0x18, '^', false}, {0x19, 'v', false},
      {0x1A, '>', false}, {0x1B, '<', false}, {0x00, ' ', false}, {0x82, 'e', false},
      {0xE0, '?', false}, {0x7F, '?', false},
  };
  for (const Case& c : cases) {
    const AsciiGlyph glyph = cp437_to_ascii(c.byte);
    EXPECT_EQ(glyph.ch, c.ch) << "byte 0x" << std::hex << int{c.byte};
    EXPECT_EQ(glyph.line_drawing, c.line_drawing) << "byte 0x" << std::hex << int{c.byte};
  }
}

}  // namespace
}  // namespace ui
