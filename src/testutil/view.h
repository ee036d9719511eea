// Opening a text view as the pager opens a text, for the tests, fuzzers and benchmarks that page a
// file without the pager.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "pager/text_view.h"
#include "spool/article.h"

namespace testutil {

// Opens view on the file at path, classified as the pager classifies a text (spool::open_text)
// and shown in charset: view_open's result, or 1 when the file cannot be opened.
inline int open_view(pager::TextView& view, const std::string& path,
                     text::Charset charset = text::Charset::kCp437) {
  std::optional<spool::Article> text = spool::open_text(path);
  if (!text) return 1;
  text->charset = charset;
  std::optional<spool::PagedText> paged = spool::stored_text(*text);
  if (!paged) return 1;
  return pager::view_open(view, std::move(*paged));
}

}  // namespace testutil
