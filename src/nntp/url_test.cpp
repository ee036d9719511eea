#include "nntp/url.h"

#include <gtest/gtest.h>

namespace nntp {
namespace {

TEST(ServerUrl, TakesTheFormsOfOrvanedir) {
  struct Case {
    const char* value;
    Security security;
    const char* host;
    int port;
    const char* user;
    const char* name;
  };
  const Case cases[] = {
      {"nntp://news.example.org/", Security::kClear, "news.example.org", 119, "",
       "news.example.org"},
      {"nntp://News.Example.ORG", Security::kClear, "news.example.org", 119, "",
       "news.example.org"},
      {"NNTPS://news.example.org/", Security::kTls, "news.example.org", 563, "",
       "news.example.org"},
      {"nntps://news.example.org:8563/", Security::kTls, "news.example.org", 8563, "",
       "news.example.org:8563"},
      {"nntp://ann@news.example.org:1119/", Security::kClear, "news.example.org", 1119, "ann",
       "news.example.org:1119"},
      {"nntp://a%40b@news.example.org/", Security::kClear, "news.example.org", 119, "a@b",
       "news.example.org"},
      {"nntp://news.example.org/?starttls", Security::kStartTls, "news.example.org", 119, "",
       "news.example.org"},
      {"nntp://127.0.0.1:5119/", Security::kClear, "127.0.0.1", 5119, "", "127.0.0.1:5119"},
      {"nntp://[::1]:5119/", Security::kClear, "::1", 5119, "", "[::1]:5119"},
  };
  for (const Case& c : cases) {
    std::string error;
    const std::optional<ServerUrl> url = parse_server_url(c.value, error);
    ASSERT_TRUE(url) << c.value << ": " << error;
    EXPECT_TRUE(is_server_url(c.value));
    EXPECT_EQ(url->security, c.security) << c.value;
    EXPECT_EQ(url->host, c.host) << c.value;
    EXPECT_EQ(url->port, c.port) << c.value;
    EXPECT_EQ(url->user, c.user) << c.value;
    EXPECT_EQ(url->name(), c.name) << c.value;
  }
}

TEST(ServerUrl, RefusesWhatItCannotUseWithAReason) {
  struct Case {
    const char* value;
    const char* says;
  };
  const Case cases[] = {
      {"nntp://ann:secret@news.example.org/", "password"},
      {"nntp:///", "no news server host"},
      {"nntp://news.example.org:0/", "port"},
      {"nntp://news.example.org:65536/", "port"},
      {"nntp://news.example.org:x/", "port"},
      {"nntp://news.example.org:/", "port"},
      {"nntp://../", "host"},
      {"nntp://news..example.org/", "host"},
      {"nntp://news_example/", "host"},
      {"nntp://[nothing]:119/", "host"},
      {"nntp://news.example.org/comp.lang.c", "names no group"},
      {"nntps://news.example.org/?starttls", "?starttls"},
      {"nntp://news.example.org/?tls", "?starttls"},
      {"nntp://%zz@news.example.org/", "user name"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(parse_server_url(c.value, error)) << c.value;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.value << ": " << error;
    EXPECT_EQ(error.find("secret"), std::string::npos) << error;
  }
  EXPECT_FALSE(is_server_url("/var/spool/news"));
  EXPECT_FALSE(is_server_url("nntp:/news"));
}

}  // namespace
}  // namespace nntp
