#!/usr/bin/env bash
# Sets up, builds with AddressSanitizer and UndefinedBehaviorSanitizer, and
# runs every test.
set -euo pipefail
# The same locale whatever the caller's, so that non-ASCII names mean the same
# to every tool and test run from here (C.UTF-8 is on every Debian).
export LC_ALL=C.UTF-8 LANG=C.UTF-8
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# The demo's own build, with any warning made an error: the first README
# command must build cleanly on this compiler
cmake -S . -B build/demo-check -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVAR_TESTS=OFF -DTOLVAR_WERROR=ON
cmake --build build/demo-check
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DTOLVAR_SANITIZE=ON -DTOLVAR_WERROR=ON -DTOLVAR_TESTS=ON
cmake --build build/asan
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/asan --output-on-failure -j "$(nproc)"
# Every reader of outside input under the fuzzer for a bounded time; see
# scripts/fuzz.sh for the time per target.
bash scripts/fuzz.sh

linux_seconds=$SECONDS

# The Windows build, its tests run under wine64, and the Linux and Windows
# binaries compared on the sample projects
bash scripts/windows.sh
bash scripts/wine_test.sh
echo "test.sh: Linux part ${linux_seconds}s, Windows part $((SECONDS - linux_seconds))s"
