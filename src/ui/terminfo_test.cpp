// The terminfo look-up's refusals: the sentence shown for a TERM that cannot be driven names the
// type with its control bytes escaped, so that no byte of TERM reaches the terminal as it is.
#include "ui/terminfo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace ui {
namespace {

// Sets TERM for one test and puts the old value back.
class TermVariable {
 public:
  explicit TermVariable(const std::string& value) {
    if (const char* old = std::getenv("TERM")) old_ = old;
    setenv("TERM", value.c_str(), 1);
  }
  ~TermVariable() {
    if (old_)
      setenv("TERM", old_->c_str(), 1);
    else
      unsetenv("TERM");
  }
  TermVariable(const TermVariable&) = delete;
  TermVariable& operator=(const TermVariable&) = delete;

 private:
  std::optional<std::string> old_;
};

TEST(TerminfoProbe, UnknownTypeIsNamedWithItsControlBytesEscaped) {
  struct Case {
    std::string term;
    std::string shown;
  } cases[] = {
      {"no-such-terminal-type", "no-such-terminal-type"},
      {"\x1b]0;pwned\x07", "\\x1b]0;pwned\\x07"},
      {"a\x1b[2J\x7f\x9b"
       "b",
       "a\\x1b[2J\\x7f\\x9bb"},
      {"back\\slash\ttab", "back\\\\slash\\x09tab"},
  };
  const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(out, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    TermVariable term(c.term);
    const TerminfoProbe probe = probe_terminfo(out);
    EXPECT_FALSE(probe.usable);
    EXPECT_EQ(probe.why,
              "The terminal type \"" + c.shown + "\" (from TERM) is not known to terminfo.");
    for (char ch : probe.why) {
      const auto byte = static_cast<unsigned char>(ch);
      EXPECT_TRUE(byte >= 0x20 && byte < 0x7f) << static_cast<int>(byte);
    }
  }
  ::close(out);
}

}  // namespace
}  // namespace ui
