// Opening a text view as the pager opens a text, for the tests, fuzzers and benchmarks that page a
// file without the pager.
#pragma once

#include <unistd.h>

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

// The whole text a PagedText pages, as bytes: its prefix, then its file from `from` on.
inline std::string paged_bytes(const spool::PagedText& page) {
  std::string text = page.prefix;
  char block[16384];
  for (off_t at = page.from;;) {
    const ssize_t n = ::pread(page.fd.get(), block, sizeof block, at);
    if (n <= 0) break;
    text.append(block, static_cast<std::size_t>(n));
    at += n;
  }
  return text;
}

}  // namespace testutil
