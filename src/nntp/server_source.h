// A news server as the source of the newsgroups and articles: the hierarchy is cut from the
// group list read once at start (LIST ACTIVE) exactly as a spool's directories are, a group's
// articles are counted by GROUP when its level is entered and listed by LISTGROUP when they
// are read, and each article is fetched into the cache (nntp/cache.h) and read from there as a
// spool's file is. Paths are the groups' dotted names; the root is "".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nntp/cache.h"
#include "nntp/client.h"
#include "spool/source.h"

namespace nntp {

class ServerSource final : public spool::Source {
 public:
  // Over client, caching in cache, with the server's groups.
  ServerSource(std::unique_ptr<Client> client, ArticleCache cache,
               const std::vector<ActiveGroup>& groups);

  spool::Listed list_group(std::string_view path, std::vector<std::string>& subgroups,
                           std::vector<spool::ArticleNum>& articles,
                           const spool::Waiting& waiting) override;
  spool::Listed list_articles(std::string_view path, std::vector<spool::ArticleNum>& articles,
                              const spool::Waiting& waiting) override;
  spool::Listed list_articles_above(std::string_view path, spool::ArticleNum above,
                                    std::vector<spool::ArticleNum>& articles,
                                    const spool::Waiting& waiting) override;
  std::string child_path(std::string_view parent, std::string_view component) const override;
  spool::OverviewRead overview(std::string_view path, spool::ArticleNum first,
                               spool::ArticleNum last,
                               const std::function<bool(std::string_view line)>& take,
                               const spool::Waiting& waiting) override;
  spool::ArticleFile article_file(std::string_view path, spool::ArticleNum number,
                                  std::optional<spool::ArticleNum> next,
                                  const spool::Waiting& waiting) override;

 private:
  std::unique_ptr<Client> client_;
  ArticleCache cache_;
  std::vector<std::string> names_;  // the groups' names, sorted by byte comparison
};

// What start-up connects with, taken from the environment.
struct ServerSettings {
  ClientOptions client;
  std::uint64_t cache_limit = ArticleCache::kDefaultLimit;
  std::string cache_dir;
};

// Reads the settings for url from the environment: ORVANE_TIMEOUT (seconds without an answer,
// 1 to 3600, default 30), ORVANE_CACHE_MB (the cache's limit in megabytes, default 200), the
// cache directory and ~/.netrc. Nothing, with a sentence in message, when a value is bad.
std::optional<ServerSettings> server_settings(const ServerUrl& url, std::string& message);

// Connects, reads the group list and makes the source. Nothing, with a sentence in message,
// when the server cannot be reached or used. waiting may be null.
std::unique_ptr<ServerSource> open_server(const ServerSettings& settings,
                                          const spool::Waiting* waiting, std::string& message);

}  // namespace nntp
