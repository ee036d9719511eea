// Where the newsgroups and articles a reader walks come from: a spool directory tree on this
// machine, or a news server (nntp/server_source.h). The screens see groups by an opaque path
// (a spool directory, a server's dotted group name), their sub-newsgroups by the components of
// their names, their articles by number, and every article as a complete file they read as it
// stands.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "spool/scan.h"

namespace spool {

// Asked every few milliseconds while a source waits (for a news server's answer), with how long
// the call has waited so far: true waits on, false gives the call up.
using Waiting = std::function<bool(std::chrono::milliseconds waited)>;

// A group's articles as counted: how many, and the first and the last number (0 for none).
struct GroupCounts {
  std::size_t count = 0;
  ArticleNum first = 0, last = 0;
};
// The counts of a list of article numbers, ascending.
GroupCounts counts_of(const std::vector<ArticleNum>& articles);

// What listing a group found: how many sub-newsgroups and articles, or why it found none.
struct Listed {
  std::size_t count = 0;  // sub-newsgroups plus articles
  // When count is 0: why the group cannot be read (a sentence without its full stop), or empty
  // when it can and holds nothing.
  std::string failure;
  bool inn_spool_parent = false;  // the spool root named is INN's spool, one above its articles
  // Set when the articles were counted rather than listed (a news server's count of a group,
  // which costs it one line): list_articles gives the numbers when they are needed.
  std::optional<GroupCounts> counts;
};

// An article as a file: its path, or why there is none.
struct ArticleFile {
  std::string path;  // empty when there is no file to read
  // Without a path: the article is gone (expired, cancelled) when failure is empty, and may be
  // passed over; otherwise failure tells why none could be had (the server cannot be reached),
  // and the next article would fare no better.
  std::string failure;
};

// What asking a source for a group's overview came to.
struct OverviewRead {
  bool given = false;   // the source gave its overview (false: it keeps none, or failed)
  std::string failure;  // why it could not be asked (a news server out of reach)
};

class Source {
 public:
  virtual ~Source() = default;

  // Lists the group at path: the last name components of its sub-newsgroups, sorted by byte
  // comparison, and its article numbers, ascending. Both are cleared first.
  virtual Listed list_group(std::string_view path, std::vector<std::string>& subgroups,
                            std::vector<ArticleNum>& articles, const Waiting& waiting) = 0;

  // The article numbers of the group at path, ascending, for a listing that only counted
  // them; count and failure as list_group gives them. The spool lists them anew.
  virtual Listed list_articles(std::string_view path, std::vector<ArticleNum>& articles,
                               const Waiting& waiting);

  // The numbers above above of the articles of the group at path, ascending; count and failure
  // as list_articles gives them. A news server lists only those; the spool lists them all and
  // leaves the others out.
  virtual Listed list_articles_above(std::string_view path, ArticleNum above,
                                     std::vector<ArticleNum>& articles, const Waiting& waiting);

  // The path of the sub-newsgroup component of the group at parent.
  virtual std::string child_path(std::string_view parent, std::string_view component) const = 0;

  // Calls take with each line of the overview of the articles first to last of the group at
  // path, in the form of NNTP's OVER (spool/overview.h), until take returns false. The spool
  // keeps none of its own (the files some servers keep beside it are read by their readers).
  virtual OverviewRead overview(std::string_view path, ArticleNum first, ArticleNum last,
                                const std::function<bool(std::string_view line)>& take,
                                const Waiting& waiting);

  // The file of article number in the group at path. next, when given, is the article likely to
  // be asked for after it; a source may fetch it meanwhile.
  virtual ArticleFile article_file(std::string_view path, ArticleNum number,
                                   std::optional<ArticleNum> next, const Waiting& waiting) = 0;
};

// The spool directory tree: paths are directories, articles are the files in them.
class SpoolSource final : public Source {
 public:
  Listed list_group(std::string_view path, std::vector<std::string>& subgroups,
                    std::vector<ArticleNum>& articles, const Waiting& waiting) override;
  std::string child_path(std::string_view parent, std::string_view component) const override;
  ArticleFile article_file(std::string_view path, ArticleNum number, std::optional<ArticleNum> next,
                           const Waiting& waiting) override;
};

// The one spool source; it holds nothing, so every session may share it.
SpoolSource& local_spool();

}  // namespace spool
