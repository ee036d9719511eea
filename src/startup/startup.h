// Start-up in its fixed order and the search along PATH. What it finds goes into the session
// record it hands to the screens; the way out of the program is ui::terminate.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "articles/session.h"
#include "nntp/server_source.h"
#include "spool/source.h"

namespace startup {

// Looks for name in the current directory, then in each element of search_path (the value of
// PATH). On success out holds the path found and the result is 0; otherwise out is empty and -1.
int find_on_path(std::string& out, std::string_view name, std::string_view search_path);

// Finds ORVANERC.DAT along search_path, or creates it in the current directory (with the
// warnings and their pauses on the status line), and ORVANE.HLP along search_path or where the
// program is installed. newsrc_path is empty when the file could neither be found nor made.
articles::Session locate_files(std::string_view search_path);

// The text that explains how to set ORVANEDIR.
std::string setup_help_text();
// Writes the setup help on standard output (the screen has not been taken over).
void show_setup_help();

// Why the spool root dir (the value of ORVANEDIR) cannot be read as a directory, as one
// sentence naming it and the reason; empty when it can be read.
std::string spool_root_failure(std::string_view dir);

// A news server read instead of a spool: its source and its own read-state file.
struct ServerStart {
  spool::Source* source = nullptr;
  std::string newsrc_path;
};

// Before the screen is taken over, for ORVANEDIR naming a news server (url): reads the
// settings, connects, reads the group list and finds or makes the server's read-state file
// (ORVANERC.DAT in its state directory, never the spool's along PATH). Nothing, with one
// sentence in failure, when any of it fails.
std::unique_ptr<nntp::ServerSource> open_news_server(std::string_view url, ServerStart& start,
                                                     std::string& failure);

// Start-up once ORVANEDIR is known and the screen backend is running: the screen, the title,
// the read-state and help files, the newsgroup level at the spool root, then terminate(0).
// path is the value of PATH, or null when it is not set. With server, the groups and articles
// come from it, and so does the read-state file; only the help file is looked for along PATH.
[[noreturn]] void run_program(std::string_view orvanedir, const char* path,
                              const ServerStart* server = nullptr);

}  // namespace startup
