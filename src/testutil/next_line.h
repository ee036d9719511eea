// The plain line reader of the article and read-state file formats, one character at a time
// through stdio: the model the header summary's block reader is checked against.
#pragma once

#include <cstdio>
#include <string>

namespace testutil {

// Reads the next line of file into buffer: up to and including LF, at most 256 characters
// (a longer line comes in pieces). Returns the number of characters stored, or -1 at end of
// file (also when some were stored, so a last line without LF counts as end of file).
// In text mode CR bytes are dropped and a Ctrl-Z byte ends the file, for this and every
// later call.
inline int next_line(std::FILE* file, std::string& buffer, bool text_mode = false) {
  constexpr std::size_t kMaxLinePiece = 256;
  constexpr int kCtrlZ = 0x1A;
  buffer.clear();
  if (file == nullptr) return -1;
  for (;;) {
    int c = std::getc(file);
    if (c == EOF) return -1;
    if (text_mode) {
      if (c == '\r') continue;
      if (c == kCtrlZ) {
        // Pushed back so that every later call stops at it too.
        std::ungetc(c, file);
        return -1;
      }
    }
    buffer.push_back(static_cast<char>(c));
    if (c == '\n' || buffer.size() == kMaxLinePiece) return static_cast<int>(buffer.size());
  }
}

}  // namespace testutil
