// Reading a head: the fields up to the first empty line, unfolded, lines whole however long, in
// text mode; what is read of the file; and the parameters of structured fields (RFC 2045, 2231).
#include "spool/head.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "testutil/temp_tree.h"
#include "util/unique_fd.h"

namespace spool {
namespace {

std::vector<std::string> lines_of(const Head& head) {
  std::vector<std::string> lines;
  for (const HeaderField& f : head.fields) lines.emplace_back(f.line);
  return lines;
}

std::string_view text_of(std::span<const char> bytes) { return {bytes.data(), bytes.size()}; }

TEST(Head, FieldsUpToTheEmptyLineUnfoldedAndWhole) {
  const std::string long_face = "X-Face: " + std::string(300, 'f') + "From: Trusted Admin <a@b>";
  // Lines that the reads of kHeadBlock bytes cut: between CR and LF, and inside a folded field.
  const std::string cut_crlf = "X: " + std::string(kHeadBlock - 4, 'a');
  const std::string cut_field = "X-Long: " + std::string(kHeadBlock, 'b');
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
    std::int64_t body_offset;
  } cases[] = {
      {"plain", "Subject: s\nFrom: f\n\nbody\nFrom: in the body\n", {"Subject: s", "From: f"}, 20},
      {"folded with blanks and TABs",
       "Subject: one\n two\n\t\tthree\nFrom: f\r\n\r\nb\n",
       {"Subject: one two  three", "From: f"},
       37},
      {"a long line's tail is its own",
       long_face + "\nSubject: s\n\n",
       {long_face, "Subject: s"},
       static_cast<std::int64_t>(long_face.size()) + 13},
      {"CR dropped everywhere", "Sub\rject: a\r\r\nFrom: b\r\n\r\n", {"Subject: a", "From: b"}, 25},
      {"a continuation line first is a line of its own", " lead\nA: b\n\n", {" lead", "A: b"}, 12},
      {"no empty line: the file ends in the head", "A: 1\nB: 2\n", {"A: 1", "B: 2"}, 10},
      {"a last line without LF is not seen", "A: 1\nB: 2", {"A: 1"}, 9},
      {"CR LF across two reads",
       cut_crlf + "\r\nY: b\n\n",
       {cut_crlf, "Y: b"},
       static_cast<std::int64_t>(kHeadBlock) + 7},
      {"a field across two reads, folded in the second",
       cut_field + "\r\n two\r\n\r\n",
       {cut_field + " two"},
       static_cast<std::int64_t>(cut_field.size()) + 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Head head = parse_head(c.bytes);
    EXPECT_EQ(lines_of(head), c.lines);
    EXPECT_EQ(head.body_offset, c.body_offset);
  }
  const Head head = parse_head("Subject: s\ncontent-TYPE: text/plain\n\n");
  ASSERT_NE(head.field("Content-Type"), nullptr);
  EXPECT_EQ(head.field("Content-Type")->body(), " text/plain");
  EXPECT_EQ(head.field("X-None"), nullptr);
}

TEST(Head, ReadFromAFileInTextModeAndNothingOfTheBody) {
  testutil::TempTree tree;
  // A Ctrl-Z ends the file, as text mode reads it.
  std::ofstream(tree.path("z"), std::ios::binary) << "A: 1\nB: 2\x1a"
                                                  << "C: 3\n\n";
  util::UniqueFd z(::open(tree.path("z").c_str(), O_RDONLY | O_CLOEXEC));
  const Head ended = read_head(z.get());
  EXPECT_EQ(lines_of(ended), std::vector<std::string>{"A: 1"});
  EXPECT_EQ(text_of(ended.first_block),
            "A: 1\nB: 2\x1a"
            "C: 3\n\n");  // the read as it came

  // A head that fits the first block is read in one read; the body behind it is never read.
  const std::string head = "Subject: s\nFrom: f\n\n";
  std::ofstream(tree.path("big"), std::ios::binary) << head << std::string(1 << 20, 'b');
  util::UniqueFd big(::open(tree.path("big").c_str(), O_RDONLY | O_CLOEXEC));
  const Head got = read_head(big.get());
  EXPECT_EQ(lines_of(got), (std::vector<std::string>{"Subject: s", "From: f"}));
  EXPECT_EQ(got.body_offset, static_cast<std::int64_t>(head.size()));
  EXPECT_EQ(got.first_block.size(), kHeadBlock);
  EXPECT_EQ(::lseek(big.get(), 0, SEEK_CUR), static_cast<off_t>(kHeadBlock));

  // A field of a megabyte is kept to kFieldKept, and the head still ends where it does.
  std::ofstream(tree.path("huge"), std::ios::binary)
      << "X-Huge: " << std::string(1 << 20, 'h') << "\n\tmore\nSubject: after\n\nbody\n";
  util::UniqueFd huge(::open(tree.path("huge").c_str(), O_RDONLY | O_CLOEXEC));
  const Head h = read_head(huge.get());
  ASSERT_EQ(h.fields.size(), 2u);
  EXPECT_EQ(h.fields[0].line.size(), kFieldKept);
  EXPECT_EQ(h.fields[1].line, "Subject: after");

  // A file with no empty line in its first kHeadMost bytes has no head, and no more is read.
  const std::string text = "Subject: no head\n" + std::string(kHeadMost, 't');
  std::ofstream(tree.path("text"), std::ios::binary) << text << "\n\nmore\n";
  util::UniqueFd headless(::open(tree.path("text").c_str(), O_RDONLY | O_CLOEXEC));
  const Head none = read_head(headless.get());
  EXPECT_TRUE(none.fields.empty());
  EXPECT_EQ(none.body_offset, 0);
  EXPECT_EQ(::lseek(headless.get(), 0, SEEK_CUR), static_cast<off_t>(kHeadMost));
}

TEST(Head, AFilteredReadKeepsTheFieldsNamedAndEndsWhereTheWholeReadEnds) {
  testutil::TempTree tree;
  // Lines split over the reads of 4 KB, CR LF line ends, folded fields kept and dropped.
  const std::string filler = "X-Filler: " + std::string(kHeadBlock - 20, 'x') + "\r\n";
  const std::string bytes = "Path: a!b\r\n subject: not a field of its own\r\n" + filler +
                            "SUBJECT: one\r\n two\r\nX-Other: 1\r\n\tFrom: folded in\r\n"
                            "From: f\r\nsubject: second\r\n\r\nFrom: in the body\r\n";
  const std::string path = tree.write("a", bytes);
  util::UniqueFd whole_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  util::UniqueFd some_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  const Head whole = read_head(whole_fd.get());
  static constexpr std::string_view kNames[] = {"Subject", "from"};
  const Head some = read_head(some_fd.get(), kNames);
  EXPECT_EQ(lines_of(some),
            (std::vector<std::string>{"SUBJECT: one two", "From: f", "subject: second"}));
  EXPECT_EQ(some.body_offset, whole.body_offset);
  EXPECT_TRUE(some.first_block.empty());
  util::UniqueFd again(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(text_of(read_head(again.get(), kNames, true).first_block), text_of(whole.first_block));
  EXPECT_EQ(whole.field("from")->line, "From: f");
}

TEST(Head, ParametersPlainQuotedAndOfRfc2231) {
  struct Case {
    std::string body;
    const char* name;
    bool found;
    std::string value, charset;
  } cases[] = {
      {" text/plain; charset=UTF-8; format=flowed", "charset", true, "UTF-8", ""},
      {" text/plain;\tCHARSET = \"iso-8859-1\" ", "charset", true, "iso-8859-1", ""},
      {" text/plain; format=flowed", "charset", false, "", ""},
      {" text/plain; xcharset=a; charset=b", "charset", true, "b", ""},
      {" multipart/mixed; boundary=\"=_a \\\"b\\\" c\"", "boundary", true, "=_a \"b\" c", ""},
      {" attachment; filename*=UTF-8''%C3%A9t%C3%A9.png", "filename", true, "\xC3\xA9t\xC3\xA9.png",
       "UTF-8"},
      {" attachment; filename*0*=UTF-8'de'%C3%A9; filename*1=\"t\xC3\xA9\"; filename*2*=%2Epng",
       "filename", true, "\xC3\xA9t\xC3\xA9.png", "UTF-8"},
      {" attachment; filename*1=b; filename*0=a", "filename", true, "ab", ""},
      {" attachment; filename*0=a; filename*2=c", "filename", true, "a", ""},  // stops at a gap
      {" attachment; filename*=bad'%zz", "filename", true, "bad'%zz", ""},
      {" text/plain; charset", "charset", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const std::optional<Parameter> p = field_parameter(c.body, c.name);
    ASSERT_EQ(p.has_value(), c.found);
    if (!p) continue;
    EXPECT_EQ(p->value, c.value);
    EXPECT_EQ(p->charset, c.charset);
  }
  EXPECT_EQ(media_type(" Text/Plain ; charset=x"), "text/plain");
  EXPECT_EQ(media_type(""), "");
}

}  // namespace
}  // namespace spool
