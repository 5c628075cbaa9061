// The real scan of a fixture project under tests/fixtures, for whole-document
// comparisons.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "base/model.h"
#include "core/scanner/scanner.h"

namespace tolvar::testing {

// Scans tests/fixtures/<name> from inside tests/fixtures, so the root reads
// "<name>" in every document whatever the checkout's location. The working
// directory is restored before returning.
inline base::ScanResult scan_fixture(const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path old = fs::current_path();
  fs::current_path(fs::path(TOLVAR_SOURCE_DIR) / "tests" / "fixtures");
  core::Scanner scanner;
  base::Result<base::ScanResult, core::ScanError> scanned = core::scan_project(scanner, name);
  fs::current_path(old);
  if (!scanned) {
    ADD_FAILURE() << "scanning fixture " << name << " failed: " << core::display(scanned.error());
    return {};
  }
  return std::move(*scanned);
}

}  // namespace tolvar::testing
