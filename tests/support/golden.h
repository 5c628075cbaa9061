// Whole-document comparisons against files under tests/golden.
#pragma once

#include <string>

namespace tolvar::testing {

// Compares `actual` with tests/golden/<name>; prints a line diff on mismatch.
// With TOLVAR_UPDATE_GOLDEN=1 in the environment the file is rewritten instead.
// Where a document differs on Windows (paths with "\\"), the Windows build
// compares with <name> with ".windows" before its extension, when that exists.
void expect_golden(const std::string& actual, const std::string& name);

}  // namespace tolvar::testing
