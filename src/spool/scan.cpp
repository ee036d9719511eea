// Lists one newsgroup directory with readdir. The entry type comes from d_type, so a directory of
// a million article files costs no system call per file; only entries of unknown type and
// symbolic links are looked at with fstatat, relative to the open directory. The article numbers
// are sorted by radix, which on a large group costs a fraction of a comparison sort.
#include "spool/scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

namespace spool {
namespace {

// Article numbers are 32-bit signed in the stored format; larger digit strings are not numbers.
constexpr ArticleNum kMaxArticleNum = 2147483647;

// The radix sort takes the 31 bits of an article number in three digits of 11 bits.
constexpr int kDigitBits = 11;
constexpr std::size_t kDigitValues = std::size_t{1} << kDigitBits;
constexpr int kDigits = 3;
// Below this many numbers a comparison sort is as quick and needs no second buffer.
constexpr std::size_t kRadixThreshold = 256;

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

enum class EntryKind { kSubgroup, kFile, kOther };

// Sorts an entry into sub-newsgroup (a directory, after following a link), regular file, or
// neither (dangling links, vanished entries, devices, pipes, sockets). A name with a dot is
// neither sub-newsgroup nor article, whatever it is (. and .. too), so it costs no fstatat.
EntryKind entry_kind(int dir_fd, const dirent& entry) {
  if (std::strchr(entry.d_name, '.') != nullptr) return EntryKind::kOther;
  unsigned char type = entry.d_type;
  if (type == DT_LNK || type == DT_UNKNOWN) {
    struct stat st;
    if (fstatat(dir_fd, entry.d_name, &st, 0) != 0) return EntryKind::kOther;
    if (S_ISDIR(st.st_mode)) return EntryKind::kSubgroup;
    if (S_ISREG(st.st_mode)) return EntryKind::kFile;
    return EntryKind::kOther;
  }
  if (type == DT_DIR) return EntryKind::kSubgroup;
  if (type == DT_REG) return EntryKind::kFile;
  return EntryKind::kOther;
}

// The number a file name stands for: the decimal form alone, so that the article opened by its
// number is the file listed. 0 for any other name (007, 0, 12a).
ArticleNum article_file_number(const char* name) { return name[0] == '0' ? 0 : parse_number(name); }

std::uint32_t digit_of(ArticleNum number, int digit) {
  return (static_cast<std::uint32_t>(number) >> (digit * kDigitBits)) & (kDigitValues - 1);
}

}  // namespace

ArticleNum parse_number(std::string_view text) {
  ArticleNum value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    ArticleNum digit = c - '0';
    if (value > (kMaxArticleNum - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

// A least-significant-digit radix sort, stable; a digit that is the same in every number needs no
// pass.
void sort_article_numbers(std::vector<ArticleNum>& numbers) {
  const std::size_t n = numbers.size();
  if (n < kRadixThreshold) {
    std::sort(numbers.begin(), numbers.end());
    return;
  }
  std::vector<std::array<std::size_t, kDigitValues>> counts(kDigits);
  for (ArticleNum number : numbers) {
    for (int d = 0; d < kDigits; ++d) ++counts[static_cast<std::size_t>(d)][digit_of(number, d)];
  }
  std::unique_ptr<ArticleNum[]> spare(new ArticleNum[n]);
  ArticleNum* from = numbers.data();
  ArticleNum* to = spare.get();
  for (int d = 0; d < kDigits; ++d) {
    std::array<std::size_t, kDigitValues>& count = counts[static_cast<std::size_t>(d)];
    if (count[digit_of(from[0], d)] == n) continue;
    std::size_t start = 0;
    for (std::size_t& slot : count) start += std::exchange(slot, start);
    for (std::size_t i = 0; i < n; ++i) to[count[digit_of(from[i], d)]++] = from[i];
    std::swap(from, to);
  }
  if (from != numbers.data()) std::memcpy(numbers.data(), from, n * sizeof(ArticleNum));
}

std::size_t scan_group_dir(std::string_view dir, std::vector<std::string>& subgroups,
                           std::vector<ArticleNum>& articles) {
  subgroups.clear();
  articles.clear();
  // An empty path is the root directory, as the path of an entry is dir + "/" + name.
  std::string dir_path = std::string(dir) + "/";
  DirHandle handle(opendir(dir_path.c_str()));
  if (!handle) return 0;
  int dir_fd = dirfd(handle.get());
  while (const dirent* entry = readdir(handle.get())) {
    switch (entry_kind(dir_fd, *entry)) {
      case EntryKind::kSubgroup:
        subgroups.emplace_back(entry->d_name);
        break;
      case EntryKind::kFile:
        if (ArticleNum number = article_file_number(entry->d_name); number != 0) {
          articles.push_back(number);
        }
        break;
      case EntryKind::kOther:
        break;
    }
  }
  // A read error part-way keeps what was listed up to it.
  std::sort(subgroups.begin(), subgroups.end());
  sort_article_numbers(articles);
  return subgroups.size() + articles.size();
}

}  // namespace spool
