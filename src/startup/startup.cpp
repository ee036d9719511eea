// Temporary entry until the start-up sequence lands.
#include "startup/startup.h"

namespace startup {
std::string group_path;
std::string group_name;
std::string search_path;
std::string newsrc_path;
std::string help_path;
bool help_missing = true;
int run() { return 1; }
}  // namespace startup
