// The read-state messages both screens tell (which once a session and which every time), the wait
// for a lock held elsewhere on the status line, and the rule a browser's stores follow after a
// lookup that failed.
#include "articles/group_commands.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "testutil/memory_backend.h"
#include "testutil/temp_tree.h"
#include "testutil/text.h"
#include "ui/status.h"
#include "util/unique_fd.h"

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
  EXPECT_LE(kLockWaitMessage.size(), 77u);
}

// The message on the status line of a grid.
std::string status_of(const ui::Grid& grid) {
  return testutil::trim_right(ui::row_text(grid, 5).substr(2, 77));
}

// Another program's lock on the read-state file: an OFD write lock on an open file description
// of its own, which the read state's calls (on descriptions of theirs) wait for.
class HeldLock {
 public:
  explicit HeldLock(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    held_ = fd_.is_open() && ::fcntl(fd_.get(), F_OFD_SETLK, &lock) == 0;
  }
  bool held() const { return held_; }
  void release() {
    fd_.reset();
    held_ = false;
  }

 private:
  util::UniqueFd fd_;
  bool held_ = false;
};

// Records every screen shown, and lets the lock go once the status line tells of the wait, as
// the other program would after a while.
class ReleasingBackend : public ui::RecordingBackend {
 public:
  void present(const ui::Grid& grid, int row, int col, bool cursor) override {
    RecordingBackend::present(grid, row, col, cursor);
    if (release && lock != nullptr && status_of(grid) == kLockWaitMessage) lock->release();
  }
  HeldLock* lock = nullptr;
  bool release = false;
};

class LockWaitTest : public ::testing::Test {
 protected:
  LockWaitTest() {
    ui::set_backend(&keys);
    ui::open_window(0, 0, 24, 79, 0x17);
    session.newsrc_path = tree.write("ORVANERC.DAT", "other 5      \r\ngrp 130    \r\n");
  }
  bool notice_shown() const {
    for (const ui::Shot& shot : keys.shots)
      if (status_of(shot.grid) == kLockWaitMessage) return true;
    return false;
  }

  ui::TestScreen screen;
  ReleasingBackend keys;
  testutil::TempTree tree;
  Session session;
  Group group{tree.path("spool/grp"), "grp"};
};

// A lookup or store that finds the file locked waits, says so after a moment, and goes on when
// the lock is free: nothing is lost, and the status line is as before. Keys typed meanwhile
// (here x) are dropped.
TEST_F(LockWaitTest, TheWaitIsToldAfterAMomentAndEndsWhenTheLockIsFree) {
  for (bool store : {false, true}) {
    SCOPED_TRACE(store ? "store" : "lookup");
    HeldLock lock(session.newsrc_path);
    ASSERT_TRUE(lock.held());
    keys.lock = &lock;
    keys.release = true;
    keys.shots.clear();
    ui::show_status("as before");
    keys.push_keys({'x'});
    if (store) {
      store_last_read(session, group, 131);
      EXPECT_EQ(tree.read("ORVANERC.DAT"), "other 5      \r\ngrp 131    \r\n");
    } else {
      EXPECT_EQ(look_up_last_read(session, group), 130);
      EXPECT_EQ(browser_store_rule(session, group), StoreRule::kReplace);
    }
    EXPECT_TRUE(notice_shown());
    EXPECT_FALSE(lock.held());
    EXPECT_EQ(status_of(ui::grid()), "as before");
    EXPECT_EQ(keys.keys_left(), 0u);
    EXPECT_TRUE(screen.sound.events().empty());  // no alert
  }
}

// ESC gives the wait up and is told. A browser that starts after such a lookup never stores a
// number below the file's; nor after a lookup in a file that cannot be read.
TEST_F(LockWaitTest, EscGivesTheWaitUpAndTheBrowserThenKeepsTheHigherNumber) {
  const std::string contents = tree.read("ORVANERC.DAT");
  const Group other{tree.path("spool/other"), "other"};
  {
    HeldLock lock(session.newsrc_path);
    ASSERT_TRUE(lock.held());
    keys.push_keys({ui::key::kEsc});
    store_last_read(session, group, 99);
    EXPECT_TRUE(notice_shown());
    EXPECT_EQ(status_of(ui::grid()), read_state_message(session, StoreOutcome::kLocked));
    EXPECT_FALSE(screen.sound.events().empty());
    keys.push_keys({ui::key::kEsc});
    EXPECT_EQ(look_up_last_read(session, group), -1);
    EXPECT_EQ(status_of(ui::grid()), read_state_message(session, StoreOutcome::kLocked));
  }
  EXPECT_EQ(tree.read("ORVANERC.DAT"), contents);
  EXPECT_EQ(browser_store_rule(session, group), StoreRule::kKeepHigher);
  EXPECT_EQ(browser_store_rule(session, other), StoreRule::kReplace);

  // Stored meanwhile by the other program: 130 stays, a higher number goes in.
  store_last_read(session, group, 99, StoreRule::kKeepHigher);
  EXPECT_EQ(tree.read("ORVANERC.DAT"), contents);
  store_last_read(session, group, 140, StoreRule::kKeepHigher);
  EXPECT_EQ(tree.read("ORVANERC.DAT"), "other 5      \r\ngrp 140    \r\n");

  // A lookup that reads the file ends the rule; one that cannot read it starts it.
  EXPECT_EQ(look_up_last_read(session, group), 140);
  EXPECT_EQ(browser_store_rule(session, group), StoreRule::kReplace);
  session.newsrc_path = tree.path("spool");  // a directory: no file to read
  EXPECT_EQ(look_up_last_read(session, group), -1);
  EXPECT_EQ(browser_store_rule(session, group), StoreRule::kKeepHigher);
}

}  // namespace
}  // namespace articles
