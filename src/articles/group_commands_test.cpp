// The read-state messages both screens tell: which are told once a session and which every time.
#include "articles/group_commands.h"

#include <gtest/gtest.h>

#include <cstring>

namespace articles {
namespace {

using spool::StoreOutcome;

TEST(ReadStateMessages, LastingFailuresAreToldOncePerSession) {
  Session session;
  EXPECT_EQ(read_state_message(session, StoreOutcome::kOk), nullptr);
  for (StoreOutcome lasting : {StoreOutcome::kCannotWrite, StoreOutcome::kCannotRead}) {
    const char* first = read_state_message(session, lasting);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(std::strstr(first, "ORVANERC.DAT"), nullptr) << first;
    EXPECT_EQ(read_state_message(session, lasting), nullptr);
  }
  // A failed write, a file that cannot be replaced or a lock held elsewhere is told each time:
  // each is a store lost now.
  for (StoreOutcome passing :
       {StoreOutcome::kWriteFailed, StoreOutcome::kCannotReplace, StoreOutcome::kLocked}) {
    for (int i = 0; i < 2; ++i) {
      const char* text = read_state_message(session, passing);
      ASSERT_NE(text, nullptr);
      EXPECT_NE(std::strstr(text, "ORVANERC.DAT"), nullptr) << text;
    }
  }
  // A new session tells them again; every text fits the status line.
  Session fresh;
  for (StoreOutcome o :
       {StoreOutcome::kCannotRead, StoreOutcome::kCannotWrite, StoreOutcome::kWriteFailed,
        StoreOutcome::kCannotReplace, StoreOutcome::kLocked}) {
    const char* text = read_state_message(fresh, o);
    ASSERT_NE(text, nullptr);
    EXPECT_LE(std::strlen(text), 77u);
  }
}

}  // namespace
}  // namespace articles
