// What goes out for a cell: whole wide characters only beside their right half, '?' or the
// line-drawing fallback where the locale cannot show a character.
#include "ui/cell_glyph.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace ui {
namespace {

class CellGlyphs : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = std::setlocale(LC_CTYPE, nullptr);
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  }
  void TearDown() override { std::setlocale(LC_CTYPE, saved_.c_str()); }
  static Cell with(char32_t uc) {
    Cell c;
    c.uc = uc;
    return c;
  }
  std::string saved_;
};

TEST_F(CellGlyphs, WideCharacterGoesOutWholeBesideItsRightHalf) {
  Row row{};
  row[0] = with(0x4E2D);
  row[1] = with(kWideRight);
  row[2] = with(0x4E2D);      // its right half was covered
  row[4] = with(kWideRight);  // a right half alone
  const CellGlyph left = cell_glyph(row, 0, 80, true);
  EXPECT_EQ(left.kind, CellGlyph::kText);
  EXPECT_EQ(std::wstring(left.text), L"\u4E2D");
  EXPECT_EQ(cell_glyph(row, 1, 80, true).kind, CellGlyph::kSkip);
  EXPECT_EQ(cell_glyph(row, 2, 80, true).ascii, '?');
  EXPECT_EQ(cell_glyph(row, 4, 80, true).ascii, ' ');
  // On a screen one column narrower the wide character has no room.
  EXPECT_EQ(cell_glyph(row, 0, 1, true).ascii, '?');
}

// A character goes out with the marks that followed it, whether it is beyond ASCII or a byte
// cell of decoded text; without UTF-8 only the character does.
TEST_F(CellGlyphs, MarksGoOutWithTheirCharacter) {
  Row row{};
  row[0] = with(0x00E9);
  row[0].marks[0] = 0x0301;
  row[1] = Cell{'e', 0x07};
  row[1].marks = {0x0301, 0x0323};
  EXPECT_EQ(std::wstring(cell_glyph(row, 0, 80, true).text), L"\u00E9\u0301");
  EXPECT_EQ(std::wstring(cell_glyph(row, 1, 80, true).text), L"e\u0301\u0323");
  EXPECT_EQ(cell_glyph(row, 1, 80, false).ascii, 'e');
}

TEST_F(CellGlyphs, WithoutUtf8CharactersShowAsQuestionMarksOrLineDrawing) {
  Row row{};
  row[0] = with(0x0416);
  row[1] = with(0x2500);  // ─, CP437 0xC4
  row[2] = with(0x4E2D);
  row[3] = with(kWideRight);
  row[4] = Cell{0xC4, 0x07};
  EXPECT_EQ(cell_glyph(row, 0, 80, false).ascii, '?');
  const CellGlyph line = cell_glyph(row, 1, 80, false);
  EXPECT_TRUE(line.line_drawing);
  EXPECT_EQ(line.ascii, 'q');
  EXPECT_EQ(cell_glyph(row, 2, 80, false).ascii, '?');
  EXPECT_EQ(cell_glyph(row, 3, 80, false).ascii, ' ');
  EXPECT_EQ(cell_glyph(row, 4, 80, false).ascii, 'q');
}

}  // namespace
}  // namespace ui
