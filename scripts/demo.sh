#!/usr/bin/env bash
# Sets up, builds tolvar and scans the sample project that ships with it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVAR_TESTS=OFF
cmake --build build/release
out=build/sample-context.json
build/release/src/cli/tolvar scan examples/sample --format json --out "$out"
cat "$out"
echo
