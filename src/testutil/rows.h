// The first row of a line, as the tests' and fuzzers' models cut lines: the row cut applied to a
// whole line from its start.
#pragma once

#include <string>
#include <string_view>

#include "pager/row_cut.h"

namespace testutil {

// The first row cut from line (no LF or CR in it) into row; returns the bytes it takes when
// the line is longer than the row, else 0.
inline int cut_first_row(std::string_view line, int width, std::string& row,
                         text::Charset charset = text::Charset::kCp437) {
  row.clear();
  pager::RowCut cut;
  const pager::CutResult r = pager::cut_row(line, width, charset, cut, &row);
  return r.taken < line.size() ? static_cast<int>(r.taken) : 0;
}

}  // namespace testutil
