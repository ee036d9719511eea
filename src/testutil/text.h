// Small text helpers the tests share.
#pragma once

#include <string>
#include <string_view>

namespace testutil {

// s without its trailing blanks.
inline std::string trim_right(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// text with a CR put before every LF, as a save writes a native text.
inline std::string with_crs(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace testutil
