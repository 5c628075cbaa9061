#include "support/platform.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace tolvar::testing {

#ifdef _WIN32
bool can_make_links() { return false; }
bool permissions_bind() { return false; }
bool has_posix_shell() { return false; }
#else
bool can_make_links() { return true; }
bool permissions_bind() { return ::geteuid() != 0; }
bool has_posix_shell() { return true; }
#endif

}  // namespace tolvar::testing
