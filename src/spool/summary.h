// What the article list shows of an article and threads it by: its subject, author, day, length,
// Message-ID and References, read from its head (the head alone, never the body) or from the line
// an overview file holds for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace spool {

struct Summary {
  std::string subject;      // decoded (RFC 2047 words, raw bytes), unfolded, TABs as blanks
  std::string author;       // the display name of From, decoded; its address when it has none
  int day = 0;              // day of the month from Date, 1-31; 0 when it cannot be told
  int month = 0;            // 1-12; 0 when it cannot be told
  std::int64_t lines = -1;  // the Lines header; -1 without a readable one
  std::string message_id;   // the first <...> of Message-ID; empty without one
  std::string references;   // the References field's body as it stands
};

// The header fields a summary is made from, raw as the article has them (each a field body,
// empty when the article has none), and the charset its Content-Type declares (empty for none):
// raw bytes outside encoded words are read in it where they are not UTF-8.
struct SummaryFields {
  std::string_view subject, from, date, lines, message_id, references;
  std::string_view declared_charset;
};
Summary make_summary(const SummaryFields& fields);

// The summary of the article at path from its head; nothing when path names no readable regular
// file.
std::optional<Summary> read_summary(const std::string& path);
// The same for the article name in the open directory dir_fd (not owned): the path is looked up
// from there, which costs less than from the root.
std::optional<Summary> read_summary(int dir_fd, const std::string& name);

// The name to show for a From field's text (decoded): the display name of
// "Name <address>" (unquoted), the comment of "address (Name)", else the whole text; blanks
// trimmed. The address when the name is empty.
std::string display_name(std::string_view from);

// Day and month of a Date field's text: RFC 5322 ("Tue, 5 Mar 2024 10:00:00 +0000"), the forms
// of old software ("5 Mar 24", "Tue Mar  5 10:00:00 2024", "05-Mar-2024"). {0, 0} when no
// month name and day stand in it.
struct DayMonth {
  int day = 0;
  int month = 0;
};
DayMonth day_month(std::string_view date);

// Month abbreviations, index 1 to 12 ("Jan" to "Dec"); index 0 is "".
std::string_view month_name(int month);

}  // namespace spool
