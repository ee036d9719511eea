// Classifying a text when it is first read: the wire form told from the first line and the last
// five bytes, each read at most once and only when the rest already matches.
#include "spool/article.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "testutil/temp_tree.h"
#include "testutil/wire_texts.h"

namespace spool {
namespace {

// Lines "line N" and letters, ending in LF.
std::string native_lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + " abcdefghij\n";
  return text;
}

// Classifies content from its first 4096 bytes, as the header summary does, counting the bytes
// read besides.
struct Classified {
  Article article;
  std::int64_t extra_reads = 0;
};
Classified classify(const std::string& content) {
  Classified c;
  const ReadAt read_at = [&](std::int64_t offset, char* out, std::int64_t count) {
    const auto from = static_cast<std::size_t>(
        std::min<std::int64_t>(offset, static_cast<std::int64_t>(content.size())));
    const std::size_t n = std::min(static_cast<std::size_t>(count), content.size() - from);
    std::copy_n(content.data() + from, n, out);
    c.extra_reads += static_cast<std::int64_t>(n);
    return static_cast<std::int64_t>(n);
  };
  const std::string head = content.substr(0, 4096);
  c.article = classify_text("p", static_cast<std::int64_t>(content.size()), head,
                            text::Charset::kUtf8, read_at);
  return c;
}

TEST(Article, WireFormIsToldFromTheFirstLineAndTheLastBytes) {
  const std::string big_wire = testutil::wire_form(native_lines(2000));
  const std::string big_crlf_native = "Path: a\r\n" + native_lines(2000);
  const std::string long_first = std::string(6000, 'x') + "\r\n" + native_lines(2000);
  struct Case {
    const char* name;
    std::string content;
    bool wire;
    std::int64_t extra_reads;  // bytes read beyond the first 4096
  } cases[] = {
      {"small wire", "Path: a\r\nb\r\n.\r\n", true, 0},
      {"small native", "Path: a\nb\r\n.\r\n", false, 0},
      {"large wire: the last five bytes are read", big_wire, true, 5},
      {"large native, LF first line: nothing more is read", native_lines(2000), false, 0},
      {"large native, CR LF first line", big_crlf_native, false, 5},
      {"a first line past the first read", testutil::wire_form(long_first), true, 5 + 16384 - 4096},
      {"a first line past 16384 bytes", testutil::wire_form(std::string(20000, 'y') + "\n"), false,
       5 + 16384 - 4096},
      {"a first line past the first read, native end", long_first, false, 5},
      {"empty", "", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Classified got = classify(c.content);
    EXPECT_EQ(got.article.wire, c.wire);
    const auto size = static_cast<std::int64_t>(c.content.size());
    EXPECT_EQ(got.article.text_end, c.wire ? size - 3 : size);
    EXPECT_EQ(got.article.charset, text::Charset::kUtf8);
    EXPECT_EQ(got.extra_reads, c.extra_reads);
  }
}

TEST(Article, OpenTextClassifiesAFileOrRefusesWhatIsNone) {
  testutil::TempTree tree;
  const std::string wire = tree.write("wire", "Path: a\r\n..b\r\n.\r\n");
  const std::optional<Article> text = open_text(wire);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->path, wire);
  EXPECT_TRUE(text->wire);
  EXPECT_EQ(text->text_end, 14);
  EXPECT_EQ(text->charset, text::Charset::kCp437);
  EXPECT_FALSE(open_text(tree.path("missing")));
  EXPECT_FALSE(open_text(tree.mkdir("dir")));
}

}  // namespace
}  // namespace spool
