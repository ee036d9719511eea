// The byte sets of a needle and the passes over a text view. The pass over a piece looks first at
// the sets of a match's first and last positions, sixteen starts at a time with SSE2 where the
// processor has it (unless ORVANE_PORTABLE), and only where both fit at the positions between.
#include "pager/search.h"

#include <algorithm>
#include <utility>

#include "text/convert.h"
#include "text/find.h"
#include "ui/cp437.h"
#include "ui/unicode.h"

#if defined(__SSE2__) && !defined(ORVANE_PORTABLE)
#include <emmintrin.h>
#define ORVANE_SEARCH_SSE2 1
#endif

namespace pager {
namespace {

constexpr unsigned char kLatinLead = 0xC3;  // the lead byte after which folding looks again

// One byte as the search rule folds it; after_c3 says the byte before it was C3.
unsigned char folded_byte(unsigned char b, bool after_c3) {
  std::string out;
  const char c = static_cast<char>(b);
  text::append_folded(std::string_view(&c, 1), out, after_c3);
  return static_cast<unsigned char>(out[0]);
}

// A character as the search rule folds it, in UTF-8.
std::string folded_char(char32_t cp) {
  std::string utf8, out;
  ui::append_utf8(utf8, cp);
  text::append_folded(utf8, out);
  return out;
}

// The character a byte of a single-byte charset shows.
char32_t shown_by(unsigned char b, text::Charset charset) {
  if (charset == text::Charset::kCp437) return ui::cp437_to_unicode(b);
  const char c = static_cast<char>(b);
  return text::decode_text(std::string_view(&c, 1), charset)[0];
}

}  // namespace

void ByteFinder::ByteSet::add(unsigned char b) {
  if (has(b)) return;
  bits[b >> 6] |= std::uint64_t{1} << (b & 63);
  members.push_back(b);
}

ByteFinder::ByteFinder(std::string_view needle, text::Charset charset) {
  if (needle.empty() || !text::valid_utf8(needle)) return;
  std::vector<ByteSet> sets;
  if (charset == text::Charset::kUtf8) {
    // A byte of the needle folds alone but for one after C3, and C3 matches only itself: so the
    // byte before a position in a match is known, and with it how each byte there folds.
    std::string folded;
    text::append_folded(needle, folded);
    for (std::size_t j = 0; j < needle.size(); ++j) {
      const bool after_c3 = j > 0 && static_cast<unsigned char>(needle[j - 1]) == kLatinLead;
      ByteSet set;
      for (int b = 0; b < 256; ++b)
        if (folded_byte(static_cast<unsigned char>(b), after_c3) ==
            static_cast<unsigned char>(folded[j]))
          set.add(static_cast<unsigned char>(b));
      sets.push_back(std::move(set));
    }
  } else {
    std::array<std::string, 256> byte_folded;
    for (int b = 0; b < 256; ++b)
      byte_folded[static_cast<std::size_t>(b)] =
          folded_char(shown_by(static_cast<unsigned char>(b), charset));
    const auto* s = reinterpret_cast<const unsigned char*>(needle.data());
    for (std::size_t i = 0; i < needle.size();) {
      const text::Utf8Char c = text::decode_utf8(s + i, needle.size() - i);
      i += static_cast<std::size_t>(c.length);
      const std::string target = folded_char(c.cp);
      ByteSet set;
      for (int b = 0; b < 256; ++b)
        if (byte_folded[static_cast<std::size_t>(b)] == target)
          set.add(static_cast<unsigned char>(b));
      if (set.members.empty()) return;  // no byte shows this character
      sets.push_back(std::move(set));
    }
  }
  sets_ = std::move(sets);
}

bool ByteFinder::matches_at(const unsigned char* s, std::size_t from_position) const {
  for (std::size_t j = from_position; j < sets_.size(); ++j)
    if (!sets_[j].has(s[j])) return false;
  return true;
}

std::size_t ByteFinder::find(std::string_view bytes, bool last, bool fast) const {
  const std::size_t m = sets_.size();
  if (m == 0 || bytes.size() < m) return std::string_view::npos;
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t starts = bytes.size() - m + 1;  // where a match may begin: 0 to starts - 1
  std::size_t found = std::string_view::npos;
  std::size_t i = 0;
#ifdef ORVANE_SEARCH_SSE2
  const ByteSet& head = sets_.front();
  const ByteSet& tail = sets_.back();
  if (fast && head.members.size() <= 2 && tail.members.size() <= 2) {
    auto byte = [](const ByteSet& set, std::size_t k) {
      return _mm_set1_epi8(static_cast<char>(set.members[std::min(k, set.members.size() - 1)]));
    };
    const __m128i head0 = byte(head, 0), head1 = byte(head, 1);
    const __m128i tail0 = byte(tail, 0), tail1 = byte(tail, 1);
    for (; i + 16 <= starts; i += 16) {
      const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      const __m128i final = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + m - 1));
      const __m128i at_head =
          _mm_or_si128(_mm_cmpeq_epi8(first, head0), _mm_cmpeq_epi8(first, head1));
      const __m128i at_tail =
          _mm_or_si128(_mm_cmpeq_epi8(final, tail0), _mm_cmpeq_epi8(final, tail1));
      auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(at_head, at_tail)));
      for (; mask != 0; mask &= mask - 1) {
        const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
        if (!matches_at(s + at, 1)) continue;
        if (!last) return at;
        found = at;
      }
    }
  }
#else
  (void)fast;
#endif
  for (; i < starts; ++i) {
    if (!sets_.front().has(s[i]) || !matches_at(s + i, 1)) continue;
    if (!last) return i;
    found = i;
  }
  return found;
}

const ByteFinder& Needle::in(text::Charset charset) const {
  static_assert(static_cast<int>(text::Charset::kWindows1252) == 4, "one finder a charset");
  std::optional<ByteFinder>& finder = finders_[static_cast<std::size_t>(charset)];
  if (!finder) finder.emplace(text_, charset);
  return *finder;
}

SearchResult search_forward(TextView& view, const Needle& needle, std::int64_t from,
                            const StopAsked& stop) {
  const auto prefix_end = static_cast<std::int64_t>(view.prefix.size());
  for (std::int64_t at = std::max<std::int64_t>(from, 0); at < text_end(view);) {
    // A match never runs from the prefix into the file: the prefix ends with a LF.
    const std::int64_t part_end = at < prefix_end ? prefix_end : text_end(view);
    const ByteFinder& finder = needle.in(charset_at(view, at));
    if (!finder.can_match()) {
      at = part_end;
      continue;
    }
    if (stop && stop()) return {SearchResult::kStopped};
    const std::string_view piece = view_bytes_from(view, at);
    if (piece.empty()) break;  // the file ended early
    const std::size_t found = finder.find_first(piece);
    if (found != std::string_view::npos)
      return {SearchResult::kFound, at + static_cast<std::int64_t>(found)};
    // The next piece begins early enough to hold a match that this one cut.
    const std::int64_t end = at + static_cast<std::int64_t>(piece.size());
    const std::int64_t next = end - static_cast<std::int64_t>(finder.length()) + 1;
    at = end >= part_end || next <= at ? end : next;
  }
  return {SearchResult::kNotFound};
}

SearchResult search_backward(TextView& view, const Needle& needle, std::int64_t before,
                             const StopAsked& stop) {
  const auto prefix_end = static_cast<std::int64_t>(view.prefix.size());
  before = std::min(before, text_end(view));
  // Pieces end at `end`; a match that begins before `before` may end past it.
  std::int64_t end = before;
  bool first = true;
  while (end > 0) {
    const std::int64_t part_begin = end > prefix_end ? prefix_end : 0;
    const ByteFinder& finder = needle.in(charset_at(view, end - 1));
    if (!finder.can_match()) {
      end = part_begin;
      first = false;
      continue;
    }
    if (first) {
      const std::int64_t part_end = end > prefix_end ? text_end(view) : prefix_end;
      end = std::min(part_end, end + static_cast<std::int64_t>(finder.length()) - 1);
      first = false;
    }
    if (stop && stop()) return {SearchResult::kStopped};
    const std::string_view piece = view_bytes_before(view, end);
    if (piece.empty()) break;
    const std::int64_t begin = end - static_cast<std::int64_t>(piece.size());
    const std::size_t found = finder.find_last(piece);
    if (found != std::string_view::npos)
      return {SearchResult::kFound, begin + static_cast<std::int64_t>(found)};
    const std::int64_t next = begin + static_cast<std::int64_t>(finder.length()) - 1;
    end = begin <= part_begin || next >= end ? begin : next;
  }
  return {SearchResult::kNotFound};
}

}  // namespace pager
