// The spool directory tree as a source.
#include "spool/source.h"

#include <algorithm>
#include <cstring>

#include "spool/article.h"
#include "spool/spool_root.h"

namespace spool {

GroupCounts counts_of(const std::vector<ArticleNum>& articles) {
  // front() and back() are undefined on an empty vector, so that case returns the zero counts
  // first.
  if (articles.empty()) return {};
  return {articles.size(), articles.front(), articles.back()};
}

Listed Source::list_articles(std::string_view path, std::vector<ArticleNum>& articles,
                             const Waiting& waiting) {
  std::vector<std::string> subgroups;
  Listed listed = list_group(path, subgroups, articles, waiting);
  // list_group counts both kinds: 3 sub-newsgroups and 4 articles give 7, less 3 is 4. The min
  // keeps the unsigned count from wrapping below zero.
  listed.count -= std::min(listed.count, subgroups.size());
  return listed;
}

Listed Source::list_articles_above(std::string_view path, ArticleNum above,
                                   std::vector<ArticleNum>& articles, const Waiting& waiting) {
  Listed listed = list_articles(path, articles, waiting);
  // upper_bound finds the first number greater than above, so above itself goes too: 12, 99, 105
  // with above 99 leaves 105. This relies on the ascending order.
  articles.erase(articles.begin(), std::upper_bound(articles.begin(), articles.end(), above));
  listed.count = articles.size();
  return listed;
}

OverviewRead Source::overview(std::string_view, ArticleNum, ArticleNum,
                              const std::function<bool(std::string_view)>&, const Waiting&) {
  return {};
}

Listed SpoolSource::list_group(std::string_view path, std::vector<std::string>& subgroups,
                               std::vector<ArticleNum>& articles, const Waiting&) {
  Listed listed;
  listed.count = scan_group_dir(path, subgroups, articles);
  listed.inn_spool_parent = inn_spool_parent(subgroups, articles);
  if (listed.count == 0) {
    // A scan returns 0 for an empty directory and for one it cannot open; the error number tells
    // them apart.
    if (const int error = directory_error(path); error != 0) listed.failure = std::strerror(error);
  }
  return listed;
}

// An empty parent gives "/comp", in keeping with scan_group_dir, which takes an empty path as the
// root.
std::string SpoolSource::child_path(std::string_view parent, std::string_view component) const {
  std::string path(parent);
  path += '/';
  path += component;
  return path;
}

ArticleFile SpoolSource::article_file(std::string_view path, ArticleNum number,
                                      std::optional<ArticleNum>, const Waiting&) {
  return {article_path(path, number), {}};
}

SpoolSource& local_spool() {
  static SpoolSource source;
  return source;
}

}  // namespace spool
