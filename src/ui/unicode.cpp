// The width table: the generated ranges, turned at first use into a two-stage lookup (one
// entry per 256 code points naming a shared block of 256 kinds), since the row reader asks for
// every character it passes.
#include "ui/unicode.h"

#include <array>
#include <cstring>
#include <map>
#include <vector>

namespace ui {
namespace {

// Finds the columns a code point takes and the character shown for it, and encodes code points as
// UTF-8. The first lookup that needs the table makes table() expand the ranges into it; later ones
// read the same table. The encoder does not use it.
enum Kind : std::uint8_t { kNormal = 0, kZero = 1, kWide = 2, kHidden = 3 };

struct Range {
  char32_t first;
  char32_t last;
  Kind kind;
};

// Must be in ascending order without overlaps, since the Table constructor walks it once and does
// not go back. A code point in no range stays kNormal.
constexpr Range kRanges[] = {
#include "ui/unicode_width_table.inc"
};

constexpr char32_t kCodeSpace = 0x110000;
constexpr int kBlockBits = 8;
constexpr std::size_t kBlock = std::size_t{1} << kBlockBits;
constexpr std::size_t kBlocks = kCodeSpace >> kBlockBits;

struct Table {
  std::array<std::uint16_t, kBlocks> index{};
  std::vector<std::uint8_t> kinds;  // kBlock kinds per distinct block

  Table() {
    // Maps the contents of a block to its number, so that equal blocks are stored once.
    std::map<std::array<std::uint8_t, kBlock>, std::uint16_t> seen;
    std::size_t r = 0;
    for (std::size_t b = 0; b < kBlocks; ++b) {
      std::array<std::uint8_t, kBlock> block{};
      const auto base = static_cast<char32_t>(b << kBlockBits);
      for (std::size_t i = 0; i < kBlock; ++i) {
        const char32_t cp = base + static_cast<char32_t>(i);
        while (r < std::size(kRanges) && kRanges[r].last < cp) ++r;
        if (r < std::size(kRanges) && kRanges[r].first <= cp) block[i] = kRanges[r].kind;
      }
      // size() is taken before the insertion, so a new block gets the next free number, from 0. At
      // most 0x1100 (4352) blocks exist, which fits 16 bits.
      auto [it, added] = seen.try_emplace(block, static_cast<std::uint16_t>(seen.size()));
      // Appended in the order of numbering, so block n starts at n * 256 in kinds.
      if (added) kinds.insert(kinds.end(), block.begin(), block.end());
      index[b] = it->second;
    }
  }

  Kind kind(char32_t cp) const {
    // Keeps the index in bounds. Below the limit, U+4E2D reads index[0x4E] for its block and takes
    // entry 0x2D in it.
    if (cp >= kCodeSpace) return kHidden;
    return static_cast<Kind>(
        kinds[std::size_t{index[cp >> kBlockBits]} * kBlock + (cp & (kBlock - 1))]);
  }
};

const Table& table() {
  static const Table the_table;
  return the_table;
}

}  // namespace

int char_columns(char32_t cp) {
  if (cp < 0x300) return 1;  // Latin: no mark, no wide character below U+0300
  switch (table().kind(cp)) {
    case kZero:
      return 0;
    case kWide:
      return 2;
    default:
      return 1;
  }
}

char32_t shown_char(char32_t cp) {
  if (cp < 0x80) return cp;
  return table().kind(cp) == kHidden ? kReplacementChar : cp;
}

}  // namespace ui

namespace ui {

void append_utf8(std::string& out, char32_t cp) {
  // Replaced before the length is chosen, so a surrogate goes out as the three bytes EF BF BD.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementChar;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // U+4E2D gives E4 from its top 4 bits, then B8 and AD from 6 bits each.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace ui
