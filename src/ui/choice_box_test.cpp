// The choice box on the memory backend: the key picks the choice, upper case folded, any other
// key the fallback; the box sits where it is asked for and goes again.
#include "ui/choice_box.h"

#include <gtest/gtest.h>

#include "testutil/memory_backend.h"
#include "ui/screen.h"

namespace ui {
namespace {

TEST(ChoiceBox, PicksByKeyFoldsUpperCaseAndFallsBack) {
  TestScreen screen;
  RecordingBackend keys;
  set_backend(&keys);
  open_window(0, 0, 24, 79, 0x17);
  const Grid before = grid();
  const ChoiceEntry table[] = {{'y', "Yes"}, {'n', "No"}, {0, "Sure?"}};
  struct Case {
    KeyCode key;
    int result;
  };
  const Case cases[] = {{'y', 0}, {'Y', 0}, {'n', 1}, {'N', 1}, {'z', 7}, {0x5900, 7}};
  for (const Case& c : cases) {
    keys.push_keys({c.key});
    EXPECT_EQ(choose_option(table, 7, 3, 10), c.result) << c.key;
  }
  // Rows 3 to 3 + 3 entries + 1, columns 10 to 10 + 5 + 5, while the key is read.
  const Grid& g = keys.shots.back().grid;
  EXPECT_EQ(g[3][10].ch, 0xC9);
  EXPECT_EQ(g[7][20].ch, 0xBC);
  EXPECT_EQ(row_text(g, 4).substr(11, 5), "Sure?");
  EXPECT_EQ(row_text(g, 5).substr(13, 3), "Yes");
  EXPECT_EQ(grid(), before);  // closed again
}

}  // namespace
}  // namespace ui
