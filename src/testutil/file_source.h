// A source whose articles are files of their own in one directory, as a news server's cache
// gives them: an article in gone is gone from the source, and from failing_from on the source
// fails as a server out of reach does. With overview lines it keeps an overview of them. It
// remembers every article and every overview range asked for.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "spool/source.h"

namespace testutil {

inline constexpr std::string_view kSourceFailure = "The news server does not answer.";

class FileSource final : public spool::Source {
 public:
  FileSource(std::string dir, spool::ArticleNum failing_from, std::set<spool::ArticleNum> gone = {})
      : dir_(std::move(dir)), failing_from_(failing_from), gone_(std::move(gone)) {}

  spool::Listed list_group(std::string_view, std::vector<std::string>&,
                           std::vector<spool::ArticleNum>&, const spool::Waiting&) override {
    return {};
  }
  std::string child_path(std::string_view parent, std::string_view component) const override {
    return std::string(parent) + "." + std::string(component);
  }
  spool::OverviewRead overview(std::string_view, spool::ArticleNum first, spool::ArticleNum last,
                               const std::function<bool(std::string_view)>& take,
                               const spool::Waiting&) override {
    overview_asked.emplace_back(first, last);
    if (!overview_lines) return {};
    if (last >= failing_from_) return {false, std::string(kSourceFailure)};
    for (auto it = overview_lines->lower_bound(first);
         it != overview_lines->end() && it->first <= last; ++it)
      if (!take(it->second)) break;
    return {true, {}};
  }
  spool::ArticleFile article_file(std::string_view, spool::ArticleNum n,
                                  std::optional<spool::ArticleNum>,
                                  const spool::Waiting&) override {
    asked.push_back(n);
    if (n >= failing_from_) return {{}, std::string(kSourceFailure)};
    if (gone_.count(n) != 0) return {};
    return {dir_ + "/" + std::to_string(n), {}};
  }

  std::optional<std::map<spool::ArticleNum, std::string>> overview_lines;
  std::vector<spool::ArticleNum> asked;
  std::vector<std::pair<spool::ArticleNum, spool::ArticleNum>> overview_asked;

 private:
  std::string dir_;
  spool::ArticleNum failing_from_;
  std::set<spool::ArticleNum> gone_;
};

}  // namespace testutil
