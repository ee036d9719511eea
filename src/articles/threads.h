// Threads of a group's articles: which article replies to which, told by their References and,
// for articles without any, by a Subject that differs only by leading "Re:", laid out as the
// rows of the article list with the tree marks that show the replies under their parents.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace articles {

struct ThreadInput {
  std::string_view message_id;  // "<...>"; empty when the article has none
  std::string_view references;  // the References field's body: "<...>" ids, oldest first
  std::string_view subject;     // decoded
};

struct ThreadRow {
  std::uint32_t index = 0;  // into the input
  std::string marks;        // tree marks (CP437) before the subject; empty at a thread's start
};

// Levels of a reply's marks shown, two columns each; a deeper reply shows its last ones.
inline constexpr int kMarkLevels = 7;

// Every article once, in thread order. A thread's articles are a tree: an article's parent is
// the last of its References that names an article of the group; where that one is missing, the
// article it replied to, as the References of the others tell. A reference to the article itself
// or round a loop counts for nothing. Two or more replies to one missing article make a thread
// under it, shown one level in; one alone starts a thread. An article without References whose
// Subject is "Re:" and the Subject of a thread's first article, itself without References and
// "Re:", is a reply to that one; two or more such replies with no such first article make a
// thread of their own, one level in. Threads come in the order of their first article (lowest
// index), replies under their parents in the order of theirs.
// Marks: "├>" before a reply that has a later sibling, "└>" before the last one, and for each
// level above it "│ " where that level goes on below, two blanks where it does not.
std::vector<ThreadRow> thread_order(const std::vector<ThreadInput>& articles);

// subject without the "Re:" prefixes it starts with (any case, blanks between); reply tells
// whether it had one.
std::string_view base_subject(std::string_view subject, bool* reply = nullptr);

}  // namespace articles
