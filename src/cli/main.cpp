// Placeholder entry until the command line lands: scans a root to JSON on stdout.
#include <cstdio>
#include <string>

#include "core/scanner.h"
#include "format/json_snapshot.h"

int main(int argc, char** argv) {
  using namespace tolvar;
  core::Scanner scanner;
  core::Result<core::ScanResult, core::ScanError> scan = core::scan_project(scanner, argc > 1 ? argv[1] : ".");
  if (!scan) {
    std::fprintf(stderr, "Error: %s\n", core::display(scan.error()).c_str());
    return 1;
  }
  std::printf("%zu files\n", scan->files.size());
  return 0;
}
