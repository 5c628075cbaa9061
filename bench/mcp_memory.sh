#!/usr/bin/env bash
# Memory of one long-lived `tolvar mcp` process: builds a Release tolvar
# (once, in the same tree as run.sh), sends CALLS tool calls (all seven tools
# in turn, BATCH in flight at a time) on the fixture projects, or on the
# project roots given after them, and prints the server's resident memory
# after every tenth of them. Flat figures after the
# first sample mean nothing piles up between calls. Not a test.
#
# Usage: bench/mcp_memory.sh [CALLS] [BATCH] [ROOT...]   (defaults 1000 and 4)
# Environment: BENCH_JOBS (build parallelism).
set -euo pipefail

bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$bench_dir")
calls=${1:-1000}
batch=${2:-4}
build="$repo/build-bench"

if ! [[ "$calls" =~ ^[0-9]+$ && "$calls" -ge 10 && "$batch" =~ ^[0-9]+$ && "$batch" -ge 1 ]]; then
  echo "mcp_memory.sh: CALLS must be a whole number of at least 10 and BATCH at least 1" >&2
  exit 2
fi

# A configure that failed (set-up not run yet, say) leaves a cache but no
# build.ninja, so the cache alone does not mean the tree is ready.
if [[ ! -f "$build/build.ninja" ]] ||
  ! grep -qs "^TOLVAR_BENCH:BOOL=ON$" "$build/CMakeCache.txt"; then
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVAR_SANITIZE=OFF \
    -DTOLVAR_TESTS=OFF -DTOLVAR_BENCH=ON >/dev/null
fi
cmake --build "$build" --parallel "${BENCH_JOBS:-$(nproc)}" --target tolvar >/dev/null

roots=("${@:3}")
if ((${#roots[@]} == 0)); then
  for dir in "$repo"/tests/fixtures/*/; do roots+=("${dir%/}"); done
fi

echo "tolvar mcp memory: $calls calls, $batch at a time, on ${#roots[@]} project(s)"
node "$bench_dir/mcp_calls.mjs" "$build/src/cli/tolvar" "$calls" "$batch" "${roots[@]}"
