// System calls a test process is refused from now on, by a filter the kernel
// applies: how a test makes the system fail where it cannot make it fail for
// real (a full descriptor table, a file system without some kind of file).
// Linux only; call it in a child process (support/child_process.h), since
// the filter lasts as long as the process.
#pragma once

#include <initializer_list>

namespace tolvar::testing {

struct RefusedCall {
  long number = 0;       // the call's SYS_ number
  int error_number = 0;  // what the call then fails with
  // With a mask, only calls whose flags (the third argument, as openat's)
  // have one of its bits set are refused, or with `when_set` false, only
  // those that have none of them.
  unsigned flags_mask = 0;
  bool when_set = true;
};

// False when the filter could not be installed.
bool refuse_calls(std::initializer_list<RefusedCall> calls);

}  // namespace tolvar::testing
