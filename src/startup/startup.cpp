// Temporary entry until the start-up sequence lands.
#include "startup/startup.h"

namespace startup {
int run() { return 1; }
}  // namespace startup
