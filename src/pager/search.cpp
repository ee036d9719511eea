// The byte sets of a needle and the passes over a text view. A pass over a piece looks first at
// two places of a match whose sets one vector compare tests (its anchors), 32 starts at a time
// with SSE2 (every x86-64 processor has it; compiled out in the portable build, ORVANE_PORTABLE),
// and only where both fit at every other place.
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

void ByteSet::add(unsigned char b) {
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
  std::vector<Anchor> anchors;
  for (std::size_t j = 0; j < sets_.size(); ++j) {
    const std::vector<unsigned char>& m = sets_[j].members;
    if (m.size() == 1) anchors.push_back({j, 0, m[0]});
    if (m.size() == 2 && (m[0] ^ m[1]) == 0x20)
      anchors.push_back({j, 0x20, static_cast<unsigned char>(m[0] | 0x20)});
  }
  if (!anchors.empty()) anchors_ = std::array<Anchor, 2>{anchors.front(), anchors.back()};
}

namespace {

// Whether a match begins at s: every byte there is in the set of its place.
bool fits(const std::vector<ByteSet>& sets, const unsigned char* s) {
  for (std::size_t j = 0; j < sets.size(); ++j)
    if (!sets[j].has(s[j])) return false;
  return true;
}

// What a scan of the starts below `starts` found, and the first start it left to the caller.
struct Scanned {
  std::size_t next = 0;
  std::size_t found = std::string_view::npos;
};

#ifdef ORVANE_SEARCH_SSE2
// The starts whose anchors both fit, 32 at a time (two vectors of 16, so that a stretch without
// a candidate costs one branch); each is then tried at every place.
Scanned scan_sse2(const unsigned char* s, std::size_t starts, const std::vector<ByteSet>& sets,
                  const std::array<ByteFinder::Anchor, 2>& a, bool last) {
  Scanned r;
  const __m128i mask0 = _mm_set1_epi8(static_cast<char>(a[0].mask));
  const __m128i value0 = _mm_set1_epi8(static_cast<char>(a[0].value));
  const __m128i mask1 = _mm_set1_epi8(static_cast<char>(a[1].mask));
  const __m128i value1 = _mm_set1_epi8(static_cast<char>(a[1].value));
  // The starts at p whose anchors fit, a bit each.
  const auto candidates = [&](const unsigned char* p) {
    const __m128i at0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + a[0].at));
    const __m128i at1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + a[1].at));
    return static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(at0, mask0), value0),
                                        _mm_cmpeq_epi8(_mm_or_si128(at1, mask1), value1))));
  };
  std::size_t i = 0;
  for (; i + 32 <= starts; i += 32) {
    std::uint32_t bits = candidates(s + i) | candidates(s + i + 16) << 16;
    for (; bits != 0; bits &= bits - 1) {
      const std::size_t start = i + static_cast<std::size_t>(__builtin_ctz(bits));
      if (!fits(sets, s + start)) continue;
      r.found = start;
      if (!last) return {start, start};
    }
  }
  r.next = i;
  return r;
}
#endif

}  // namespace

std::size_t ByteFinder::find(std::string_view bytes, bool last, Scan scan) const {
  const std::size_t m = sets_.size();
  if (m == 0 || bytes.size() < m) return std::string_view::npos;
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t starts = bytes.size() - m + 1;  // where a match may begin: 0 to starts - 1
  Scanned r;
#ifdef ORVANE_SEARCH_SSE2
  if (anchors_ && scan == Scan::kFast) {
    r = scan_sse2(s, starts, sets_, *anchors_, last);
    if (!last && r.found != std::string_view::npos) return r.found;
  }
#else
  (void)scan;
#endif
  // What the vectors left, or all of it.
  for (std::size_t i = r.next; i < starts; ++i) {
    if (!sets_.front().has(s[i]) || !fits(sets_, s + i)) continue;
    if (!last) return i;
    r.found = i;
  }
  return r.found;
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
  // The last bytes of the piece before, as many as a match that its end cut could begin with,
  // and the text offset of the first of them; empty where the charset changes.
  std::string seam;
  std::int64_t seam_at = 0;
  std::string joined;
  for (std::int64_t at = std::max<std::int64_t>(from, 0); at < text_end(view);) {
    // A match never runs from the prefix into the file: the prefix ends with a LF.
    const std::int64_t part_end = at < prefix_end ? prefix_end : text_end(view);
    const ByteFinder& finder = needle.in(charset_at(view, at));
    if (!finder.can_match()) {
      at = part_end;
      seam.clear();
      continue;
    }
    if (stop && stop()) return {SearchResult::kStopped};
    // Pieces follow each other without overlap, so that each is one whole read of the buffer.
    const std::string_view piece = view_bytes_from(view, at);
    if (piece.empty()) break;  // the file ended early
    const std::size_t cut = finder.length() - 1;
    if (!seam.empty()) {
      joined.assign(seam).append(piece.substr(0, cut));
      const std::size_t found = finder.find_first(joined);
      if (found < seam.size())
        return {SearchResult::kFound, seam_at + static_cast<std::int64_t>(found)};
    }
    const std::size_t found = finder.find_first(piece);
    if (found != std::string_view::npos)
      return {SearchResult::kFound, at + static_cast<std::int64_t>(found)};
    const std::int64_t end = at + static_cast<std::int64_t>(piece.size());
    seam.assign(piece.substr(piece.size() - std::min(cut, piece.size())));
    seam_at = end - static_cast<std::int64_t>(seam.size());
    if (end >= part_end) seam.clear();
    at = end;
  }
  return {SearchResult::kNotFound};
}

SearchResult search_backward(TextView& view, const Needle& needle, std::int64_t before,
                             const StopAsked& stop) {
  const auto prefix_end = static_cast<std::int64_t>(view.prefix.size());
  before = std::min(before, text_end(view));
  // The first bytes of the piece after, as many as a match that its start cut could end with;
  // empty where the charset changes.
  std::string seam;
  std::string joined;
  // Pieces end at `end`; a match that begins before `before` may end past it.
  std::int64_t end = before;
  bool first = true;
  while (end > 0) {
    const std::int64_t part_begin = end > prefix_end ? prefix_end : 0;
    const ByteFinder& finder = needle.in(charset_at(view, end - 1));
    if (!finder.can_match()) {
      end = part_begin;
      first = false;
      seam.clear();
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
    const std::size_t cut = finder.length() - 1;
    // A match that ends in the piece after begins later than any wholly in this one.
    if (!seam.empty()) {
      const std::size_t tail = std::min(cut, piece.size());
      joined.assign(piece.substr(piece.size() - tail)).append(seam);
      const std::size_t found = finder.find_last(joined);
      if (found != std::string_view::npos)
        return {SearchResult::kFound,
                end - static_cast<std::int64_t>(tail) + static_cast<std::int64_t>(found)};
    }
    const std::size_t found = finder.find_last(piece);
    if (found != std::string_view::npos)
      return {SearchResult::kFound, begin + static_cast<std::int64_t>(found)};
    seam.assign(piece.substr(0, std::min(cut, piece.size())));
    if (begin <= part_begin) seam.clear();
    end = begin;
  }
  return {SearchResult::kNotFound};
}

}  // namespace pager
