// Storage of the process-wide paths and names.
#include "util/names.h"

namespace names {

std::string group_path;
std::string group_name;
std::string search_path;
std::string newsrc_path;
std::string help_path;
bool help_missing = true;

}  // namespace names
