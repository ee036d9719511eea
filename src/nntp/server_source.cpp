// The news server as a source.
#include "nntp/server_source.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "util/printable.h"

namespace nntp {
namespace {

// A sentence without its full stop, for the level's "Cannot read this newsgroup: ...".
std::string without_stop(std::string text) {
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// A whole number from 0 to max in the variable; fallback when it is unset or empty.
std::optional<std::uint64_t> number_from_env(const char* variable, std::uint64_t fallback,
                                             std::uint64_t max) {
  // An empty variable counts as unset, but anything other than digits is an error: a sign, a space
  // or a unit such as "30s" gives nothing rather than the fallback.
  const char* value = std::getenv(variable);
  if (!value || !*value) return fallback;
  std::uint64_t n = 0;
  for (const char* p = value; *p; ++p) {
    if (*p < '0' || *p > '9') return std::nullopt;
    // Checking against max after each digit also keeps n from overflowing, since n is at most max
    // before the next multiplication. With max 3600, "3601" reaches 360, then 3601, and is refused
    // there however many digits follow.
    n = n * 10 + static_cast<std::uint64_t>(*p - '0');
    if (n > max) return std::nullopt;
  }
  return n;
}

}  // namespace

// Only the names are kept from groups. They must end up sorted and free of duplicates before any
// listing, because list_group finds its range and tests for membership by binary search.
ServerSource::ServerSource(std::unique_ptr<Client> client, ArticleCache cache,
                           const std::vector<ActiveGroup>& groups)
    : client_(std::move(client)), cache_(std::move(cache)) {
  names_.reserve(groups.size());
  for (const ActiveGroup& g : groups) names_.push_back(g.name);
  std::sort(names_.begin(), names_.end());
  names_.erase(std::unique(names_.begin(), names_.end()), names_.end());
}

spool::Listed ServerSource::list_group(std::string_view path, std::vector<std::string>& subgroups,
                                       std::vector<spool::ArticleNum>& articles,
                                       const spool::Waiting& waiting) {
  subgroups.clear();
  articles.clear();
  // The groups below path are those whose names begin with path and a dot: a run of the
  // sorted names. Each gives the component that follows.
  const std::string prefix = path.empty() ? std::string() : std::string(path) + ".";
  // The dot in the prefix keeps siblings out: for "comp.lang" the prefix is "comp.lang.", which
  // "comp.lang-x" does not begin with. For the root the prefix is empty and the run is the whole
  // list.
  auto it = std::lower_bound(names_.begin(), names_.end(), prefix);
  for (; it != names_.end() && it->compare(0, prefix.size(), prefix) == 0; ++it) {
    // For path "comp.sys" and name "comp.sys.ibm.pc" the search starts at 9 and finds the dot at
    // 12, giving "ibm". In a name without a further dot, end is npos and substr stops at the end
    // of the name.
    const std::size_t end = it->find('.', prefix.size());
    subgroups.push_back(it->substr(prefix.size(), end - prefix.size()));
  }
  // Sorted names do not give sorted components, as '-' comes before '.': "comp.lang-x" precedes
  // "comp.lang.c", so "lang-x" arrives before "lang". Equal components can also be apart, as with
  // "comp.lang", "comp.lang-x", "comp.lang.c", and unique removes only neighbours.
  std::sort(subgroups.begin(), subgroups.end());
  subgroups.erase(std::unique(subgroups.begin(), subgroups.end()), subgroups.end());

  spool::Listed listed;
  listed.counts = spool::GroupCounts{};
  // The server is asked only when path is itself a group. A level such as "comp" that merely holds
  // groups is answered from names_, with counts of zero and no traffic.
  if (!path.empty() && std::binary_search(names_.begin(), names_.end(), path)) {
    Wait wait = client_->wait(&waiting);
    Client::GroupCount counted;
    const Outcome o = client_->select_group(std::string(path), counted, wait);
    // A group gone from the server since its list was read still has its sub-newsgroups.
    if (!o.ok() && (o.kind == Outcome::kFailed || subgroups.empty())) {
      // Reached when the exchange itself failed, whatever lies below, or when the server refused a
      // group that has no sub-newsgroups. A refused group that has some goes on and is listed with
      // them.
      subgroups.clear();
      listed.failure = without_stop(o.message);
      return listed;
    }
    // An empty group keeps the zeros set above, so the low and high numbers a server reports for
    // it do not reach the caller.
    if (counted.count > 0)
      listed.counts =
          spool::GroupCounts{static_cast<std::size_t>(counted.count), counted.low, counted.high};
  }
  // Both kinds of entry are counted: "comp.sys" with the subgroup "ibm" and two articles gives 3.
  // The articles vector stays empty here.
  listed.count = subgroups.size() + listed.counts->count;
  return listed;
}

spool::Listed ServerSource::list_articles(std::string_view path,
                                          std::vector<spool::ArticleNum>& articles,
                                          const spool::Waiting& waiting) {
  return list_articles_above(path, 0, articles, waiting);
}

// The bound is exclusive for the caller and inclusive for the client: above 10 asks for 11
// onwards. Zero is passed on as zero and asks for the whole group, which is how list_articles uses
// it.
spool::Listed ServerSource::list_articles_above(std::string_view path, spool::ArticleNum above,
                                                std::vector<spool::ArticleNum>& articles,
                                                const spool::Waiting& waiting) {
  articles.clear();
  spool::Listed listed;
  Wait wait = client_->wait(&waiting);
  if (const Outcome o =
          client_->list_group(std::string(path), articles, wait, above > 0 ? above + 1 : 0);
      !o.ok())
    listed.failure = without_stop(o.message);
  listed.count = articles.size();
  return listed;
}

std::string ServerSource::child_path(std::string_view parent, std::string_view component) const {
  std::string path(parent);
  if (!path.empty()) path += '.';
  path += component;
  return path;
}

spool::OverviewRead ServerSource::overview(std::string_view path, spool::ArticleNum first,
                                           spool::ArticleNum last,
                                           const std::function<bool(std::string_view line)>& take,
                                           const spool::Waiting& waiting) {
  Wait wait = client_->wait(&waiting);
  const Outcome o = client_->overview(std::string(path), first, last, take, wait);
  // Only a failed exchange carries a message. Other refusals return false with an empty text, so
  // the caller can tell a lost server from an overview that is not to be had.
  if (o.kind == Outcome::kFailed) return {false, o.message};
  return {o.ok(), {}};
}

spool::ArticleFile ServerSource::article_file(std::string_view path, spool::ArticleNum number,
                                              std::optional<spool::ArticleNum> next,
                                              const spool::Waiting& waiting) {
  Wait wait = client_->wait(&waiting);
  spool::ArticleFile file;
  const Outcome o =
      client_->fetch_article(std::string(path), number, next, cache_, file.path, wait);
  // The caller reads three results from two fields: a path means the article is in the cache, a
  // failure means the exchange broke down, and both empty mean the server does not have the
  // article. The path is cleared on every result but success, so a name set along the way is not
  // taken for a file.
  if (o.kind == Outcome::kFailed) file.failure = o.message;
  if (!o.ok()) file.path.clear();
  return file;
}

std::optional<ServerSettings> server_settings(const ServerUrl& url, std::string& message) {
  ServerSettings s;
  s.client.url = url;
  const std::optional<std::uint64_t> timeout = number_from_env("ORVANE_TIMEOUT", 30, 3600);
  // Zero passes number_from_env, whose range starts at 0, so it is refused here.
  if (!timeout || *timeout == 0) {
    message = "ORVANE_TIMEOUT must be a number of seconds from 1 to 3600.";
    return std::nullopt;
  }
  s.client.timeout = std::chrono::seconds(*timeout);
  // The limit is held in bytes and given in megabytes, hence the shift by 20 in both directions.
  // The largest value allowed, 2^24 MB, becomes 2^44 bytes and fits easily in 64 bits.
  const std::optional<std::uint64_t> mb =
      number_from_env("ORVANE_CACHE_MB", ArticleCache::kDefaultLimit >> 20, 1u << 24);
  if (!mb) {
    message = "ORVANE_CACHE_MB must be a number of megabytes from 0 to 16777216.";
    return std::nullopt;
  }
  s.cache_limit = *mb << 20;
  s.client.netrc_path = netrc_path();
  s.cache_dir = cache_dir(url.name());
  if (s.cache_dir.empty()) {
    message = "There is no home directory for the article cache (set HOME or XDG_CACHE_HOME).";
    return std::nullopt;
  }
  return s;
}

std::unique_ptr<ServerSource> open_server(const ServerSettings& settings,
                                          const spool::Waiting* waiting, std::string& message) {
  auto client = std::make_unique<Client>(settings.client);
  Wait wait = client->wait(waiting);
  if (Outcome o = client->connect(wait); !o.ok()) {
    message = o.message;
    return nullptr;
  }
  std::vector<ActiveGroup> groups;
  if (Outcome o = client->list_active(groups, wait); !o.ok()) {
    message = o.message;
    return nullptr;
  }
  // The directories are made only after the server has answered with its groups, so a mistyped
  // host leaves no empty cache behind.
  if (!make_private_dirs(settings.cache_dir)) {
    message = "Cannot make the article cache " + util::printable(settings.cache_dir) + ": " +
              std::strerror(errno) + ".";
    return nullptr;
  }
  return std::make_unique<ServerSource>(
      std::move(client), ArticleCache(settings.cache_dir, settings.cache_limit), groups);
}

}  // namespace nntp
