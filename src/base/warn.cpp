#include "base/warn.h"

#include <cstdio>
#include <string>

namespace tolvar::base {

void warn_to_stderr(std::string_view line) {
  std::string whole(line);
  whole += '\n';
  // one write per line keeps the lines of concurrent scans whole
  std::fwrite(whole.data(), 1, whole.size(), stderr);
  std::fflush(stderr);
}

}  // namespace tolvar::base
