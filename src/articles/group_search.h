// Search in a group: the next article whose Subject, From or body holds a text, the body as its
// reading view shows it (transfer encodings undone, MIME parts walked, in UTF-8), the case of
// ASCII and Latin letters ignored (text/find.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "spool/article.h"
#include "spool/scan.h"
#include "spool/source.h"
#include "text/find.h"
#include "ui/progress.h"

namespace articles {

// Whether article's Subject or From field, decoded, or its body holds what finder looks for.
bool article_holds(const spool::Article& article, const text::TextFinder& finder);

struct SearchResult {
  enum Outcome { kFound, kNotFound, kStopped, kFailed } outcome = kNotFound;
  std::size_t index = 0;  // kFound: the article's index into numbers
  std::string failure;    // kFailed: why the source could give no article (a news server)
};

// The first article from index from on, of numbers in the group at group_path in source, that
// holds what finder looks for; articles that cannot be read are passed over. Each article is
// read once, its head and body. The progress ("Searching: 12 of 345 articles. ESC stops.") goes
// through progress, and ESC stops the search (kStopped). A source that cannot give articles at
// all (a news server out of reach) ends it (kFailed); waiting is its Waiting.
SearchResult find_in_group(spool::Source& source, std::string_view group_path,
                           const std::vector<spool::ArticleNum>& numbers, std::size_t from,
                           const text::TextFinder& finder, ui::Progress& progress,
                           const spool::Waiting& waiting);

}  // namespace articles
