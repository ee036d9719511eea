// Where an installed ORVANE finds the data files installed with it: relative to the running
// binary, so that an installation moved to another prefix still finds them.
#pragma once

#include <string>
#include <string_view>

namespace startup {

// The path of the running program, resolved by the kernel (/proc/self/exe); empty when it
// cannot be read.
std::string running_program_path();

// Looks for name in the data directory of a program at program_path: the directory holding
// the program, then data_from_bin (a path relative to it, such as "../share/orvane", or an
// absolute one), lexically normalised. On success out holds the path found and the result is
// 0; otherwise out is empty and -1 (also when program_path has no directory part).
int find_data_file(std::string& out, std::string_view program_path, std::string_view data_from_bin,
                   std::string_view name);

// Looks for the help file ORVANE.HLP that the installation put in its data directory
// (bin/../share/orvane/ORVANE.HLP for the default layout), found from the running program.
// Result and out as for find_data_file.
int find_installed_help(std::string& out);

}  // namespace startup
