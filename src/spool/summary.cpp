// Summaries of articles, from their heads or from their fields as an overview holds them.
#include "spool/summary.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>

#include "spool/head.h"
#include "text/encoded_words.h"
#include "util/unique_fd.h"

namespace spool {
namespace {

constexpr std::array<std::string_view, 13> kMonths = {
    "", "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// Header text for one row: decoded, trimmed, every TAB, CR and LF a blank.
std::string row_text(std::string_view raw, std::string_view declared) {
  std::string text = text::decode_header_text(trim(raw), declared);
  for (char& c : text) {
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  }
  // Trimmed where it stands, without a copy.
  const std::string_view kept = trim(text);
  text.erase(static_cast<std::size_t>(kept.data() - text.data()) + kept.size());
  text.erase(0, static_cast<std::size_t>(kept.data() - text.data()));
  return text;
}

// The month a word names: its first three letters, any case, of a month's name.
int month_of(std::string_view word) {
  if (word.size() < 3) return 0;
  for (int m = 1; m <= 12; ++m) {
    const std::string_view name = kMonths[static_cast<std::size_t>(m)];
    if (lower(word[0]) == lower(name[0]) && lower(word[1]) == lower(name[1]) &&
        lower(word[2]) == lower(name[2]))
      return m;
  }
  return 0;
}

std::int64_t parse_lines(std::string_view body) {
  body = trim(body);
  if (body.empty() || body.size() > 18) return -1;
  std::int64_t value = 0;
  for (char c : body) {
    if (!is_digit(c)) return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::string first_message_id(std::string_view body) {
  const std::size_t open = body.find('<');
  if (open == std::string_view::npos) return {};
  const std::size_t close = body.find('>', open);
  if (close == std::string_view::npos) return {};
  return std::string(body.substr(open, close - open + 1));
}

}  // namespace

std::string_view month_name(int month) {
  return month >= 1 && month <= 12 ? kMonths[static_cast<std::size_t>(month)] : kMonths[0];
}

DayMonth day_month(std::string_view date) {
  // Words of letters and runs of digits; the first month name, and the first number of one or
  // two digits that can be a day (before the month in RFC 5322, after it in asctime's form).
  DayMonth found;
  for (std::size_t i = 0; i < date.size() && (found.day == 0 || found.month == 0);) {
    if (is_letter(date[i])) {
      std::size_t end = i;
      while (end < date.size() && is_letter(date[end])) ++end;
      if (found.month == 0) found.month = month_of(date.substr(i, end - i));
      i = end;
    } else if (is_digit(date[i])) {
      std::size_t end = i;
      while (end < date.size() && is_digit(date[end])) ++end;
      const std::string_view digits = date.substr(i, end - i);
      // A time's parts stand next to ':', a year has four digits.
      const bool time = (end < date.size() && date[end] == ':') || (i > 0 && date[i - 1] == ':');
      if (found.day == 0 && digits.size() <= 2 && !time) {
        const int value =
            digits.size() == 1 ? digits[0] - '0' : (digits[0] - '0') * 10 + (digits[1] - '0');
        if (value >= 1 && value <= 31) found.day = value;
      }
      i = end;
    } else {
      ++i;
    }
  }
  if (found.day == 0 || found.month == 0) return {};
  return found;
}

std::string display_name(std::string_view from) {
  from = trim(from);
  std::string_view name = from;
  std::string_view address = from;
  if (!from.empty() && from.back() == '>') {
    const std::size_t open = from.rfind('<');
    if (open != std::string_view::npos) {
      name = trim(from.substr(0, open));
      address = from.substr(open + 1, from.size() - open - 2);
    }
  } else if (!from.empty() && from.back() == ')') {
    const std::size_t open = from.find('(');
    if (open != std::string_view::npos) {
      name = trim(from.substr(open + 1, from.size() - open - 2));
      address = trim(from.substr(0, open));
    }
  }
  // name is trimmed already; a quoted one is trimmed again once its quotes are undone.
  std::string shown;
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
    std::string unquoted;
    name = name.substr(1, name.size() - 2);
    for (std::size_t i = 0; i < name.size(); ++i) {
      if (name[i] == '\\' && i + 1 < name.size()) ++i;
      unquoted.push_back(name[i]);
    }
    shown = std::string(trim(unquoted));
  } else {
    shown = std::string(name);
  }
  return shown.empty() ? std::string(trim(address)) : shown;
}

Summary make_summary(const SummaryFields& fields) {
  Summary summary;
  summary.subject = row_text(fields.subject, fields.declared_charset);
  summary.author = display_name(row_text(fields.from, fields.declared_charset));
  const DayMonth when = day_month(fields.date);
  summary.day = when.day;
  summary.month = when.month;
  summary.lines = parse_lines(fields.lines);
  summary.message_id = first_message_id(fields.message_id);
  summary.references = std::string(trim(fields.references));
  return summary;
}

std::optional<Summary> read_summary(const std::string& path) {
  return read_summary(AT_FDCWD, path);
}

std::optional<Summary> read_summary(int dir_fd, const std::string& name) {
  // O_NONBLOCK keeps a pipe in the article's place from stalling the open.
  util::UniqueFd fd(::openat(dir_fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (!fd.is_open() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  static constexpr std::array<std::string_view, 7> kFields = {
      "Subject", "From", "Date", "Lines", "Message-ID", "References", "Content-Type"};
  const Head head = read_head(fd.get(), kFields);
  auto body = [&head](std::string_view field_name) {
    const HeaderField* field = head.field(field_name);
    return field ? field->body() : std::string_view();
  };
  const std::string_view subject = body("Subject"), from = body("From");
  // The declared charset reads raw bytes beyond ASCII alone: without any, it is not looked up.
  std::string declared;
  const auto beyond_ascii = [](std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  };
  if (const HeaderField* type = head.field("Content-Type");
      type && (beyond_ascii(subject) || beyond_ascii(from))) {
    if (const std::optional<Parameter> charset = field_parameter(type->body(), "charset"))
      declared = charset->value;
  }
  return make_summary({subject, from, body("Date"), body("Lines"), body("Message-ID"),
                       body("References"), declared});
}

}  // namespace spool
