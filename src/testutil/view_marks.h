// For the row reader's tests: whether the marks a text view holds for the UTF-8 row cut are
// those of the bytes its buffer holds now, and for none it does not hold. A byte's marks depend on
// the two bytes after it, so only the bytes up to two before the end of the buffer's text are
// compared.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "pager/charset.h"
#include "pager/text_view.h"

namespace testutil {

inline bool marks_hold(const pager::TextView& view) {
  if (view.marked > view.filled) return false;  // marks for bytes the buffer does not hold
  if (view.marked <= 0) return true;
  static std::array<pager::Utf8Marks, pager::kBufferSize / 64 + 2> fresh;
  pager::mark_utf8(view.buffer.data(), 0, view.filled, pager::kBufferSize, fresh.data());
  const int upto = std::min(view.marked, view.filled - 2);
  for (int i = 0; i < upto; ++i) {
    const auto& held = view.marks[static_cast<std::size_t>(i / 64)];
    const auto& now = fresh[static_cast<std::size_t>(i / 64)];
    const std::uint64_t bit = std::uint64_t{1} << (i % 64);
    if (((held.cont ^ now.cont) | (held.lead ^ now.lead) | (held.wide3 ^ now.wide3) |
         (held.known ^ now.known)) &
        bit)
      return false;
  }
  return true;
}

}  // namespace testutil
