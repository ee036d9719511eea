// format=flowed: paragraphs joined and re-wrapped, quote depths, stuffing, the signature
// separator, long words and wide characters.
#include "text/flowed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace text {
namespace {

std::string flow(const std::vector<std::string>& lines, int width, bool delsp) {
  FlowedText flowed(width, delsp);
  std::string out;
  for (const std::string& line : lines) flowed.line(line, out);
  flowed.finish(out);
  return out;
}

struct Case {
  std::vector<std::string> lines;
  int width;
  bool delsp;
  std::string want;
};

TEST(Flowed, ParagraphsAreJoinedAndRewrapped) {
  for (const Case& c : std::vector<Case>{
           // Joined, then cut at spaces within the width.
           {{"The quick brown ", "fox jumps over the ", "lazy dog."},
            20,
            false,
            "The quick brown fox\njumps over the lazy\ndog.\n"},
           {{"The quick ", "brown fox."}, 80, false, "The quick brown fox.\n"},
           // Fixed lines stand as they are, however long.
           {{"A fixed line longer than the width", "  and one indented"},
            10,
            false,
            "A fixed line longer than the width\n and one indented\n"},
           // delsp: the flowing space goes, so a word may be split over lines.
           {{"Zusammen", "ge", "schrieben"}, 80, true, "Zusammen\nge\nschrieben\n"},
           {{"Zusammen ", "ge ", "schrieben"}, 80, true, "Zusammengeschrieben\n"},
           {{"Zusammen ", "ge ", "schrieben"}, 80, false, "Zusammen ge schrieben\n"},
           {{"two  ", "spaces"}, 80, true, "two spaces\n"},
           {{"two  ", "spaces"}, 80, false, "two  spaces\n"},
           // Space-stuffing: one space after the quote marks goes.
           {{" From the start ", "of it", "  indented", " >not a quote"},
            80,
            false,
            "From the start of it\n indented\n>not a quote\n"},
           {{"   indented flowed ", "text"}, 80, false, "  indented flowed text\n"},
           // Empty lines, and a paragraph ended by an empty line, which is its last line.
           {{"", "a ", "", "b"}, 80, false, "\na\nb\n"},
           {{" "}, 80, false, "\n"},
           // The end of the text ends an open paragraph.
           {{"open ", "at the end "}, 80, false, "open at the end\n"},
           // Controls are characters like any other.
           {{"\x1B[31m ", "x\x07"}, 80, false, "\x1B[31m x\x07\n"},
       }) {
    EXPECT_EQ(flow(c.lines, c.width, c.delsp), c.want) << c.lines.front();
  }
}

TEST(Flowed, QuoteDepths) {
  for (const Case& c : std::vector<Case>{
           {{">> one ", ">> two", "> three ", ">four", "five"},
            80,
            false,
            ">> one two\n> three four\nfive\n"},
           // Re-wrapped with the quote marks counted in the width.
           {{"> aaaa bbbb ", "> cccc dddd"}, 12, false, "> aaaa bbbb\n> cccc dddd\n"},
           {{"> aaaa bbbb ", "> cccc dddd"}, 11, false, "> aaaa bbbb\n> cccc dddd\n"},
           {{"> aaaa bbbb ", "> cccc dddd"}, 10, false, "> aaaa\n> bbbb\n> cccc\n> dddd\n"},
           // A change of depth ends the paragraph, as if its last line were fixed.
           {{"> a ", ">> b ", ">> c", "d "}, 80, false, "> a\n>> b c\nd\n"},
           {{">>> deep ", ""}, 80, false, ">>> deep\n\n"},
           // Fixed quoted lines in the same form; a quoted empty line has marks alone.
           {{">>no space", "> > spaced", ">", "> "}, 80, false, ">> no space\n> > spaced\n>\n>\n"},
           {{"> ", "> x"}, 80, false, ">\n> x\n"},  // "> " is empty once unstuffed
           {{">  "}, 80, false, ">\n"},
           // Quote marks that leave no room: the paragraph is not cut.
           {{">>>>>>>>> a b ", ">>>>>>>>> c"}, 10, false, ">>>>>>>>> a b c\n"},
           {{">>>>>>>> a b ", ">>>>>>>> c"}, 10, false, ">>>>>>>> a\n>>>>>>>> b\n>>>>>>>> c\n"},
       }) {
    EXPECT_EQ(flow(c.lines, c.width, c.delsp), c.want) << c.lines.front();
  }
}

TEST(Flowed, TheSignatureSeparatorIsFixed) {
  for (const Case& c : std::vector<Case>{
           {{"Regards, ", "Ann ", "-- ", "Ann's ", "signature"},
            80,
            false,
            "Regards, Ann\n-- \nAnn's signature\n"},
           {{"-- "}, 80, true, "-- \n"},
           {{"> Quoted ", "> -- ", "> sig"}, 80, false, "> Quoted\n> -- \n> sig\n"},
           {{" -- "}, 80, false, "-- \n"},  // stuffed
           {{"--  ", "x"}, 80, false, "--  x\n"},
       }) {
    EXPECT_EQ(flow(c.lines, c.width, c.delsp), c.want) << c.lines.front();
  }
}

TEST(Flowed, LongWordsAndWideCharacters) {
  for (const Case& c : std::vector<Case>{
           {{"short ", "averyveryverylongword ", "end"},
            10,
            false,
            "short\naveryveryverylongword\nend\n"},
           {{"averyveryverylongword and ", "more"}, 10, false, "averyveryverylongword\nand more\n"},
           {{"avery ", "veryvery ", "longword ", "  end"},
            10,
            true,
            "averyveryverylongword\nend\n"},
           {{"> xxxxxxxxxxxxxxx yy ", "> zz"}, 10, false, "> xxxxxxxxxxxxxxx\n> yy zz\n"},
           {{"x ", "y"}, 0, false, "x\ny\n"},
           // Columns, not bytes: three wide characters take six.
           {{"中文字 中文字 ", "中文"}, 13, false, "中文字 中文字\n中文\n"},
           {{"中文字 中文字 ", "中文"}, 12, false, "中文字\n中文字 中文\n"},
           {{"cafe\u0301 cafe\u0301 ", "cafe\u0301"},
            10,
            false,
            "cafe\u0301 cafe\u0301\ncafe\u0301\n"},
           // A byte that is not UTF-8 counts as one glyph.
           {{"\xFF\xFF\xFF \xFF\xFF ", "\xFF\xFF"}, 6, false, "\xFF\xFF\xFF \xFF\xFF\n\xFF\xFF\n"},
       }) {
    EXPECT_EQ(flow(c.lines, c.width, c.delsp), c.want) << c.lines.front();
  }
}

// Each call hands over whole lines: those a paragraph has filled so far, and each fixed line at
// once. After finish the writer starts afresh.
TEST(Flowed, WholeLinesAsTheyAreDone) {
  FlowedText flowed(10, false);
  std::string out;
  flowed.line("one two ", out);
  EXPECT_EQ(out, "");
  flowed.line("three four ", out);
  EXPECT_EQ(out, "one two\n");
  flowed.line("five", out);
  EXPECT_EQ(out, "one two\nthree four\nfive\n");
  flowed.line("fixed", out);
  EXPECT_EQ(out, "one two\nthree four\nfive\nfixed\n");
  out.clear();
  flowed.line("> open ", out);
  flowed.finish(out);
  flowed.line("next", out);
  EXPECT_EQ(out, "> open\nnext\n");
}

}  // namespace
}  // namespace text
