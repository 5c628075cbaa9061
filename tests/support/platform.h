// What the system the tests run on can do, for the tests that need more than
// every supported system offers.
#pragma once

namespace tolvar::testing {

// True when a test can make symbolic links (the Windows build's standard
// library cannot).
bool can_make_links();

// True when taking away permission bits stops this process from reading: not
// for the superuser, and not on Windows, whose access rules are not those bits.
bool permissions_bind();

// True when POSIX shell commands (git, sh) can be run from a test.
bool has_posix_shell();

}  // namespace tolvar::testing
