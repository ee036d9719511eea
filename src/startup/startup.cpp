// Start-up in its fixed order and the search along PATH.
#include "startup/startup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "groups/newsgroup_level.h"
#include "nntp/cache.h"
#include "nntp/url.h"
#include "spool/group_names.h"
#include "spool/spool_root.h"
#include "startup/install_dirs.h"
#include "ui/screen.h"
#include "ui/sound.h"
#include "ui/status.h"
#include "ui/terminate.h"
#include "util/links.h"
#include "util/printable.h"
#include "util/unique_fd.h"

#ifndef ORVANE_NEWS_HOST
#define ORVANE_NEWS_HOST "newshost"
#endif

namespace startup {

namespace {

bool entry_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

void on_new_failure() { ui::out_of_memory(); }

}  // namespace

int find_on_path(std::string& out, std::string_view name, std::string_view search_path) {
  out.clear();
  const std::string bare(name);
  if (entry_exists(bare)) {
    out = bare;
    return 0;
  }
  std::string_view rest = search_path;
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view element = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    if (element.empty()) continue;
    std::string candidate(element);
    if (candidate.back() != '/') candidate += '/';
    candidate += name;
    if (entry_exists(candidate)) {
      out = std::move(candidate);
      return 0;
    }
  }
  return -1;
}

std::string setup_help_text() {
  return std::string("\n\nORVANE: Cannot find variable ORVANEDIR\n\n") +
         "Add 'export ORVANEDIR=/path' to your shell's profile to let this\n" +
         "program know where to find the news articles.\n" +
         "Where '/path' is the directory where the network file system is\n" +
         "mounted that holds the " + ORVANE_NEWS_HOST + " directory\n" + "/usr/spool/news\n\n";
}

std::string spool_root_failure(std::string_view dir) {
  const int error = spool::directory_error(dir);
  if (error == 0) return {};
  return "Cannot read the news spool \"" + util::printable(dir) +
         "\" (ORVANEDIR): " + std::strerror(error) + ".";
}

void show_setup_help() {
  const std::string text = setup_help_text();
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// Finds ORVANE.HLP for session along search_path or where the program is installed.
void locate_help(articles::Session& session, std::string_view search_path) {
  // The search along PATH first; then the help file installed with the program.
  if (find_on_path(session.help_path, "ORVANE.HLP", search_path) != 0 &&
      find_installed_help(session.help_path) != 0)
    session.help_path.clear();
}

articles::Session locate_files(std::string_view search_path) {
  articles::Session session;
  if (find_on_path(session.newsrc_path, "ORVANERC.DAT", search_path) != 0) {
    ui::alert_status("Cannot find ORVANERC.DAT along PATH. Will create one in present directory.");
    session.newsrc_path = "ORVANERC.DAT";
    ui::delay_hundredths(500);
    // Created empty; an existing file that appeared meanwhile is never truncated. A symbolic
    // link of that name leads to the new file only as the read state follows links.
    const std::optional<std::string> reached = util::follow_allowed_links(session.newsrc_path);
    const int fd =
        reached ? ::open(reached->c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666) : -1;
    if (fd < 0) {
      ui::alert_status("Cannot open ORVANERC.DAT in present directory.");
      ui::delay_hundredths(500);
      session.newsrc_path.clear();
      return session;
    }
    ::close(fd);
  }
  locate_help(session, search_path);
  return session;
}

std::unique_ptr<nntp::ServerSource> open_news_server(std::string_view url, ServerStart& start,
                                                     std::string& failure) {
  const std::optional<nntp::ServerUrl> server = nntp::parse_server_url(url, failure);
  if (!server) return nullptr;
  const std::optional<nntp::ServerSettings> settings = nntp::server_settings(*server, failure);
  if (!settings) return nullptr;
  // The read state first: nothing is worth a connection when it cannot be kept.
  const std::string dir = nntp::state_dir(server->name());
  if (dir.empty()) {
    failure = "There is no home directory for the read state (set HOME or XDG_STATE_HOME).";
    return nullptr;
  }
  start.newsrc_path = dir + "/ORVANERC.DAT";
  const util::UniqueFd fd(
      nntp::make_private_dirs(dir)
          ? ::open(start.newsrc_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)
          : -1);
  if (!fd.is_open()) {
    failure = "Cannot make the read state " + util::printable(start.newsrc_path) + ": " +
              std::strerror(errno) + ".";
    return nullptr;
  }
  std::unique_ptr<nntp::ServerSource> source = nntp::open_server(*settings, nullptr, failure);
  start.source = source.get();
  return source;
}

void run_program(std::string_view orvanedir, const char* path, const ServerStart* server) {
  std::set_new_handler(on_new_failure);

  ui::saved_video_mode = ui::scr_get_mode();
  if (ui::saved_video_mode != 7) ui::scr_set_mode(3);
  ui::scr_open();
  ui::scr_hide_cursor();
  if (ui::mono_display())
    for (ui::ColorPair& pair : ui::color_scheme()) pair = ui::ColorPair{0x07, 0x00};
  ui::scr_reverse_off();
  ui::scr_clear();
  ui::open_window(0, 0, 24, 79, ui::color_scheme()[ui::kBaseColors].attribute());
  ui::tw_goto(ui::window_at(0).id, 1, 2);
  ui::tw_print("REV: 1.22                 >>>>>> ORVANE <<<<<<");
  ui::show_status(" ");

  articles::Session session;
  if (server) {
    session.source = server->source;
    session.newsrc_path = server->newsrc_path;
    locate_help(session, path ? path : "");
  } else {
    session = locate_files(path ? path : "");
    session.group_names = spool::read_group_names(orvanedir);
    session.spool_root = std::string(orvanedir);
  }
  // Without a read-state file the program ends here, as it always has.
  if (!session.newsrc_path.empty()) {
    // An empty spool root ends the program with the level's message, printed once the screen
    // is given back, so that it stays to be read.
    const articles::Group root{server ? std::string() : std::string(orvanedir), ""};
    if (!groups::newsgroup_level(session, root)) ui::terminate(0, groups::kEmptyGroupMessage);
  }
  ui::terminate(0, "");
}

}  // namespace startup
