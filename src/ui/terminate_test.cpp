// terminate, on the memory backend.
#include "ui/terminate.h"

#include <gtest/gtest.h>

#include "testutil/memory_backend.h"
#include "ui/screen.h"

namespace ui {
namespace {

// Calls out_of_memory with a window open and the cursor hidden, catches the exit as an exception,
// then checks status and message, that no window is left, and that the top row is blank.
TEST(Terminate, OutOfMemoryEndsWithStatusOneAndTheScreenRestored) {
  TestScreen screen;
  ExitThrows exit_throws;
  open_window(0, 0, 24, 79, 0x17);
  scr_hide_cursor();
  try {
    out_of_memory();
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.message, "\nOut of Memory!!!!\n\n");
  }
  EXPECT_EQ(depth(), -1);
  EXPECT_TRUE(cursor_shown());
  EXPECT_EQ(row_text(0), std::string(80, ' '));
}

}  // namespace
}  // namespace ui
