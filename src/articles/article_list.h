// The article list: a group's articles one a row across the whole screen, each with a mark when
// it is unread, its number, day, author, length and Subject, in thread order or in number order.
// In number order it reads the heads of the rows it shows, each once, as they come into view;
// threads need every head, which one pass reads, from the group's overview where the server
// keeps one (spool/overview.h), and ESC stops. A news server is asked for its overview (OVER):
// of the whole group for the threads, of a block of articles at a time in number order; where
// it keeps none, each head is the article fetched into its cache. A server out of reach is told
// on the status row, and no more asked. A
// browser keeps one list for its group, so that nothing is read twice while it runs. Leaving the
// list stores nothing.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "articles/session.h"
#include "articles/threads.h"
#include "spool/overview.h"
#include "spool/scan.h"
#include "spool/summary.h"
#include "ui/progress.h"
#include "util/unique_fd.h"

namespace articles {

// A group of more articles than this opens its list in number order.
inline constexpr std::size_t kThreadOrderMost = 50000;

class ArticleList {
 public:
  // The list of numbers (ascending, as the browser has them) of group; the articles above
  // last_read are marked unread. Both must outlive the list.
  ArticleList(const Session& session, const Group& group,
              const std::vector<spool::ArticleNum>& numbers, spool::ArticleNum last_read);

  // Shows the list with the highlight on the article at index (into numbers) until Enter, which
  // returns the index of the article highlighted, or ESC (none). It takes rows 0 to 24 and puts
  // them back as they were. Opening it in thread order makes the threads first, if they are not
  // made yet; ESC there stops and leaves number order.
  std::optional<std::size_t> show(std::size_t index);

  bool in_thread_order() const { return threaded_ && threads_.has_value(); }
  // Heads read so far, and summaries taken from an overview instead.
  std::size_t heads_read() const { return heads_read_; }
  std::size_t overview_used() const { return overview_used_; }

 private:
  using Entry = std::optional<spool::Summary>;  // none: the article cannot be read

  const Entry& entry(std::size_t index);
  Entry read_spool_head(std::size_t index);
  Entry read_source_head(std::size_t index);
  // Takes the summary of an overview line of an article of the list not read yet.
  void take_line(const spool::OverviewLine& line);
  // Takes the summaries the source's overview holds of the articles at first to last (indexes),
  // while go_on; false when the source gave none.
  bool take_source_overview(std::size_t first, std::size_t last,
                            const std::function<bool()>& go_on);
  bool has_entry(std::size_t index) const { return slots_[index] != 0; }
  void add_entry(std::size_t index, Entry entry);
  // Reads what is not read yet and makes the threads; false when ESC stopped it.
  bool make_threads();
  // Takes the summaries an overview of the group holds, where there is one; true when ESC
  // stopped it.
  bool take_overview(ui::Progress& progress, const std::function<std::string()>& text);
  std::size_t article_at(std::size_t row) const;
  std::size_t row_of(std::size_t index) const;
  void draw_title() const;
  void draw_status(std::string_view message, std::size_t lit) const;
  void draw_row(std::size_t row, int screen_row, bool lit);

  spool::Source& source_;
  const Group& group_;
  const std::vector<spool::ArticleNum>& numbers_;
  spool::ArticleNum last_read_;
  std::vector<std::string> overview_files_;
  bool overview_done_ = false;
  int number_width_ = 1;
  // Summaries read, by index: slots_[index] is 1 + the place of its entry in entries_, 0 for
  // none yet (4 bytes an article, however many; the summaries only for those read).
  std::vector<std::uint32_t> slots_;
  std::vector<Entry> entries_;
  util::UniqueFd dir_fd_;       // the group's directory, opened when the first head is read
  std::string source_failure_;  // why a source other than the spool gave no article
  // A source other than the spool is asked for the overview of a block of articles at a time,
  // each block once, while it gives one.
  static constexpr std::size_t kOverviewBlock = 64;
  bool source_overview_ = true;
  std::vector<bool> overview_blocks_;
  bool threaded_;  // thread order wanted
  std::optional<std::vector<ThreadRow>> threads_;
  std::vector<std::uint32_t> row_of_index_;  // with threads_: the row of each article
  std::size_t heads_read_ = 0;
  std::size_t overview_used_ = 0;
};

}  // namespace articles
