// A piece of a test run in a child process of its own, for what must not
// outlive it (a system call filter, a lowered limit), and what it said.
#pragma once

#include <functional>
#include <string>

namespace tolvar::testing {

struct ChildOutcome {
  std::string text;  // what `body` returned, as it reached the parent
  int status = 0;    // as waitpid gives it; a clean end is exit status 0
};

// Runs `body` in a forked child, which then ends with status 0 once its text
// is handed over whole (1 when it could not be).
ChildOutcome run_in_child(const std::function<std::string()>& body);

}  // namespace tolvar::testing
