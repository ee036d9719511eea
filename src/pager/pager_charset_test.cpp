// The pager shows an article's text as the characters its charset encodes: rows on the grid
// for each charset, wide characters and marks through row moves, start and end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pager/pager.h"
#include "testutil/memory_backend.h"
#include "testutil/temp_tree.h"
#include "ui/status.h"

namespace pager {
namespace {

using namespace ui::key;

// Grid rows are padded with blanks to the full width, so they are cut here before being compared
// with the expected text.
std::string trim_right(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

class PagerCharsetTest : public ::testing::Test {
 protected:
  PagerCharsetTest() {
    ui::set_backend(&keys);
    ui::open_window(0, 0, 24, 79, ui::color_scheme()[ui::kBaseColors].attribute());
    // The hook runs as the pager asks for a key, before that key acts: entry i of at_key is the
    // screen left by the keys before key i, and entry 0 is the first page.
    keys.on_read_key([this] {
      std::vector<std::string> rows;
      for (int r = 1; r <= kPageRows; ++r) rows.push_back(trim_right(ui::row_utf8(r)));
      at_key.push_back(rows);
    });
  }

  // The text rows (1-23, as UTF-8) at each key read while text is paged in charset.
  std::vector<std::vector<std::string>> page(const std::string& text, text::Charset charset,
                                             const std::vector<ui::KeyCode>& k) {
    // Without this, a test that pages several texts would find the screens of the earlier ones in
    // front.
    at_key.clear();
    keys.push_keys(k);
    std::optional<spool::Article> article = spool::open_text(tree.write("42", text));
    EXPECT_TRUE(article);
    // Set before paging, so the case decides how the bytes are read, whatever charset the opened
    // article came with.
    article->charset = charset;
    EXPECT_EQ(page_text(*article, "rec.arts", save_names), 0);
    return at_key;
  }

  ui::TestScreen screen;
  ui::MemoryBackend keys;
  save::SaveNames save_names;
  testutil::TempTree tree;
  std::vector<std::vector<std::string>> at_key;
};

// The same bytes C3 BC give two glyphs in CP437 and one letter in UTF-8. Bytes with no printable
// character, direction controls and a broken sequence each show as U+FFFD, and the "(" after the
// lone C3 survives.
TEST_F(PagerCharsetTest, EachCharsetShowsItsCharacters) {
  struct Case {
    text::Charset charset;
    std::string text;
    std::vector<std::string> rows;
  };
  // Fills columns 0 to 78, leaving one free cell: a two-column character cannot fit there and must
  // move whole to the next row.
  const std::string x79(79, 'x');
  for (const Case& c : std::vector<Case>{
           {text::Charset::kCp437,
            "Gr\xC3\xBC\xC3\x9F"
            "e\n",
            {"Gr\u251C\u255D\u251C\u0192e"}},
           {text::Charset::kLatin1, "Tr\xE8s \x85\n", {"Tr\u00E8s \uFFFD"}},
           {text::Charset::kWindows1252,
            "\x93quoted\x94 \x80 \x81\n",
            {"\u201Cquoted\u201D \u20AC \uFFFD"}},
           {text::Charset::kLatin9, "\xA4\xBD\n", {"\u20AC\u0153"}},
           {text::Charset::kUtf8,
            "Gr\xC3\xBC\xC3\x9F"
            "e \xD0\x96 \xE4\xB8\xAD\xE6\x96\x87!\n",
            {"Gr\u00FC\u00DFe \u0416 \u4E2D\u6587!"}},
           {text::Charset::kUtf8,
            x79 + "\xE4\xB8\xAD"
                  "yz\n",
            {x79, "\u4E2Dyz"}},
           {text::Charset::kUtf8,
            "e\xCC\x81 \xE2\x80\xAE"
            "evil\xE2\x80\xAC \xC3(\x1B[2J\n",
            {"e\u0301 \uFFFDevil\uFFFD \uFFFD(\u2190[2J"}},
       }) {
    const auto shown = page(c.text, c.charset, {kEsc});
    ASSERT_EQ(shown.size(), 1u);
    std::vector<std::string> rows(shown[0].begin(), shown[0].begin() + c.rows.size());
    EXPECT_EQ(rows, c.rows) << c.text;
    // The row after the expected ones must be blank, which catches text that wrapped too far.
    EXPECT_EQ(shown[0][c.rows.size()], "");
  }
}

TEST_F(PagerCharsetTest, RowMovesStartAndEndKeepWideCharactersWhole) {
  std::string text;
  std::vector<std::string> want;
  for (int i = 1; i <= 40; ++i) {
    std::string line = std::to_string(i) + " ";
    std::string shown = line;
    for (int k = 0; k < i % 5 + 1; ++k) {
      line += "\xE4\xB8\xAD\xD0\x96";
      shown += "\u4E2D\u0416";
    }
    text += line + "\n";
    want.push_back(shown);
  }
  auto rows = [&](int first) {
    return std::vector<std::string>(want.begin() + first, want.begin() + first + kPageRows);
  };
  // End puts index 17 (40 - 23) on top, Up then 16.
  const auto shown = page(text, text::Charset::kUtf8, {kDown, kDown, kUp, kEnd, kUp, kHome, kEsc});
  ASSERT_EQ(shown.size(), 7u);
  EXPECT_EQ(shown[0], rows(0));
  EXPECT_EQ(shown[1], rows(1));
  EXPECT_EQ(shown[2], rows(2));
  EXPECT_EQ(shown[3], rows(1));
  EXPECT_EQ(shown[4], rows(40 - kPageRows));
  EXPECT_EQ(shown[5], rows(40 - kPageRows - 1));
  EXPECT_EQ(shown[6], rows(0));
}

}  // namespace
}  // namespace pager
