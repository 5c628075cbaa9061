#!/usr/bin/env bash
# Sets up, builds tolvar and scans the sample project that ships with it,
# then shows the documents it wrote.
set -euo pipefail
# The same locale whatever the caller's, so that non-ASCII names mean the same
# to every tool and test run from here (C.UTF-8 is on every Debian).
export LC_ALL=C.UTF-8 LANG=C.UTF-8
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVAR_TESTS=OFF
cmake --build build/release
# a scan writes into the project it scans, so the demo works on a copy
rm -rf build/sample
cp -r examples/sample build/sample
build/release/src/cli/tolvar scan build/sample
# the sample is a monorepo: its context.md points at one document per area
for document in build/sample/.tolvar/{conventions,schemas,context}.md build/sample/.tolvar/area-*.md \
  build/sample/.tolvar/infra.md; do
  [[ -f $document ]] || continue
  echo
  echo "==> $document <=="
  cat "$document"
done
