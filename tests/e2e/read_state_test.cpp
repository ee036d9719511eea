// The read state end to end while another program holds ORVANERC.DAT locked (as a second ORVANE
// does while it writes a large file anew): the lookup waits and says so, ESC gives it up, and a
// browser that started without the number never stores one below what was stored meanwhile.
#include <fcntl.h>

#include "app.h"
#include "util/unique_fd.h"

namespace e2e {
namespace {

constexpr std::string_view kWaiting =
    "Waiting for ORVANERC.DAT, locked by another program. ESC gives up.";

// The lock another program holds on the file: an OFD write lock of this process.
class OtherLock {
 public:
  explicit OtherLock(const std::filesystem::path& path)
      : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    held_ = fd_.is_open() && ::fcntl(fd_.get(), F_OFD_SETLK, &lock) == 0;
  }
  bool held() const { return held_; }
  void release() { fd_.reset(); }

 private:
  util::UniqueFd fd_;
  bool held_ = false;
};

class LockedReadState : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int n : {100, 101, 102, 103}) make_article(app.spool / "grp", n, "Subject: a\n\nx\n");
    write_file(app.work / "ORVANERC.DAT", "other 9      \r\ngrp 101    \r\n");
    term = app.start();
    ASSERT_TRUE(term->wait_for_text("SUB-NEWSGROUPS")) << term->dump();
  }

  App app;
  std::unique_ptr<Terminal> term;
};

TEST_F(LockedReadState, TheLookupWaitsSaysSoAndGoesOnWhenTheLockIsFree) {
  OtherLock lock(app.work / "ORVANERC.DAT");
  ASSERT_TRUE(lock.held());
  term->send_key(Key::Enter);
  ASSERT_TRUE(text_at(*term, 5, 2, kWaiting)) << term->dump();
  EXPECT_FALSE(term->contains("Last article read")) << term->dump();
  lock.release();
  ASSERT_TRUE(text_at(*term, 4, 2, "Last article read: 101")) << term->dump();
  EXPECT_FALSE(term->contains("Waiting for")) << term->dump();
  EXPECT_EQ(term->bell_count(), 0);
  term->send_key(Key::F1);
  EXPECT_EQ(term->wait_exit(), 0) << term->dump();
}

// The first instance stores 102 while the second waits; the second gives up, starts at the first
// article, and ESC there would store 99: the file keeps 102.
TEST_F(LockedReadState, EscGivesUpAndTheBrowserThenNeverLowersTheNumber) {
  OtherLock lock(app.work / "ORVANERC.DAT");
  ASSERT_TRUE(lock.held());
  term->send_key(Key::Enter);
  ASSERT_TRUE(text_at(*term, 5, 2, kWaiting)) << term->dump();
  term->send_key(Key::Esc);
  ASSERT_TRUE(text_at(*term, 5, 2, "ORVANERC.DAT is kept locked by another program. Try again."))
      << term->dump();
  ASSERT_TRUE(text_at(*term, 4, 2, "Last article read: None")) << term->dump();
  term->send(" ");
  ASSERT_TRUE(text_at(*term, 6, 30, "Article #: 100")) << term->dump();
  write_file(app.work / "ORVANERC.DAT", "other 9      \r\ngrp 102    \r\n");
  lock.release();
  term->send_key(Key::Esc);
  ASSERT_TRUE(text_at(*term, 4, 2, "Last article read: 102")) << term->dump();
  EXPECT_EQ(app.read_state(), "other 9      \r\ngrp 102    \r\n");
  term->send_key(Key::F1);
  EXPECT_EQ(term->wait_exit(), 0) << term->dump();
}

}  // namespace
}  // namespace e2e
