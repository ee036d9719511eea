// Text from outside (an environment variable, a path) made safe to print on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace util {

// text with every control byte and every byte from 0x7F on written as \xNN (lower-case hex)
// and a backslash doubled; printable ASCII stays as it is.
std::string printable(std::string_view text);

}  // namespace util
