// Threads a group made from the input, whatever its References say: loops, references to the
// article itself, shared and missing ids, chains as deep as the input is long. Checked: every
// article is laid out exactly once, and each row's tree marks are pairs of the four marks, the
// last one a reply's own, at most kMarkLevels of them.
// The first byte chooses the input's form. Even: one article per three bytes or more, a byte for
// the number of references, one for each reference and one for the Subject, ids out of 64, so
// that they collide often. Odd: lines of "id TAB references TAB subject", as they stand.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "articles/threads.h"
#include "fuzz_support.h"

namespace {

struct Article {
  std::string id, references, subject;
};

std::vector<Article> compact_form(std::string_view bytes) {
  std::vector<Article> group;
  auto id = [](unsigned char b) {
    std::string text(1, '<');
    text += std::to_string(b % 64);
    text += '>';
    return text;
  };
  for (std::size_t i = 0; i + 1 < bytes.size();) {
    Article a;
    const auto head = static_cast<unsigned char>(bytes[i++]);
    if (head % 8 != 7) a.id = id(head);
    const std::size_t refs = (head >> 3) % 8;
    for (std::size_t k = 0; k < refs && i < bytes.size(); ++k)
      a.references += id(static_cast<unsigned char>(bytes[i++])) + " ";
    if (i < bytes.size()) {
      const auto s = static_cast<unsigned char>(bytes[i++]);
      a.subject = std::string(s & 1 ? "Re: " : "") + "s" + std::to_string((s >> 1) % 4);
    }
    group.push_back(std::move(a));
  }
  return group;
}

std::vector<Article> text_form(std::string_view text) {
  std::vector<Article> group;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
    Article a;
    std::string* field[] = {&a.id, &a.references, &a.subject};
    for (std::string* f : field) {
      const std::size_t tab = line.find('\t');
      *f = std::string(line.substr(0, tab));
      line = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
    }
    group.push_back(std::move(a));
  }
  return group;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::vector<Article> group = data[0] % 2 == 0 ? compact_form(bytes) : text_form(bytes);
  std::vector<articles::ThreadInput> in;
  for (const Article& a : group) in.push_back({a.id, a.references, a.subject});
  const std::vector<articles::ThreadRow> rows = articles::thread_order(in);

  fuzz::check(rows.size() == group.size(), "as many rows as articles");
  std::vector<bool> seen(group.size(), false);
  for (const articles::ThreadRow& row : rows) {
    fuzz::check(row.index < group.size() && !seen[row.index], "every article exactly once");
    seen[row.index] = true;
    const std::string& m = row.marks;
    fuzz::check(m.size() % 2 == 0 && m.size() <= 2 * articles::kMarkLevels, "marks in pairs");
    for (std::size_t k = 0; k < m.size(); k += 2) {
      const std::string_view pair = std::string_view(m).substr(k, 2);
      const bool own = pair == "\xC3>" || pair == "\xC0>";
      const bool above = pair == "\xB3 " || pair == "  ";
      fuzz::check(k + 2 == m.size() ? own : above, "a reply's own mark last, levels above");
    }
  }
  return 0;
}
