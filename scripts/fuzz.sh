#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build/fuzz) and runs each for a
# bounded time from its seed corpus in fuzz/corpus/<target> (visible_walk_fuzz
# from extract_fuzz's). Any crash, leak,
# timeout, memory blow-up or sanitizer report fails the script; the input
# that caused it is kept in build/fuzz/findings/ and the log is printed.
#
# Usage: scripts/fuzz.sh [TARGET...]            (default: every target)
# Environment:
#   FUZZ_SECONDS   time per target (default 20)
#   FUZZ_PARALLEL  targets run at the same time (default 2)
#   FUZZ_JOBS      build parallelism (default: the number of cores, at most 4)
#   FUZZ_BUILD     build directory (default build/fuzz)
# Rerun one finding: build/fuzz/fuzz/<target> build/fuzz/findings/<file>
set -euo pipefail
# The same locale whatever the caller's, so that non-ASCII names mean the same
# to every tool and test run from here (C.UTF-8 is on every Debian).
export LC_ALL=C.UTF-8 LANG=C.UTF-8
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-20}
parallel=${FUZZ_PARALLEL:-2}
cores=$(nproc)
jobs=${FUZZ_JOBS:-$((cores < 4 ? cores : 4))}
build=${FUZZ_BUILD:-build/fuzz}
targets=(ignore_rules_fuzz yaml_fuzz dictionary_fuzz compose_fuzz dockerfile_fuzz json_manifests_fuzz
         pyproject_fuzz extract_fuzz visible_walk_fuzz mcp_line_fuzz)
if (($# > 0)); then targets=("$@"); fi

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS_DEBUG="-g -O1" -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DTOLVAR_FUZZ=ON -DTOLVAR_TESTS=OFF -DTOLVAR_WERROR=ON >/dev/null
cmake --build "$build" --parallel "$jobs" --target "${targets[@]}"

# absolute: a target may change its working directory
build=$(cd "$build" && pwd)
findings="$build/findings"
work="$build/work"
seeds="$PWD/fuzz/corpus"
rm -rf "$work"
mkdir -p "$findings" "$work"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# run_target NAME: one bounded run. New inputs go to a scratch corpus (listed
# first), so the seeds in the repository are only read.
run_target() {
  local name=$1
  local corpus="$work/$name"
  # the direct tree walk reads source files as the extractor does: its seeds
  local seed_dir="$seeds/$name"
  if [[ $name == visible_walk_fuzz ]]; then seed_dir="$seeds/extract_fuzz"; fi
  mkdir -p "$corpus"
  # -timeout: far above any input's real cost (the extractor's parse budget
  # included), so only a genuine stall trips it
  "$build/fuzz/$name" "$corpus" "$seed_dir" -max_total_time="$seconds" -timeout=15 \
    -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1 \
    -artifact_prefix="$findings/$name-" >"$work/$name.log" 2>&1
}

failed=()
declare -A running=()
report() {  # report PID: the verdict of a finished run
  local pid=$1 name=${running[$1]} status=0
  wait "$pid" || status=$?
  unset "running[$pid]"
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name.log")
  # a sanitizer that reports without stopping the run still fails it
  if ((status != 0)) || grep -qE '^(==[0-9]+==ERROR|SUMMARY: )|runtime error: ' "$work/$name.log"; then
    echo "fuzz: $name FAILED (status $status)"
    tail -n 60 "$work/$name.log"
    failed+=("$name")
  else
    echo "fuzz: $name clean: ${runs:-?} runs in ${seconds}s"
  fi
}

for name in "${targets[@]}"; do
  while ((${#running[@]} >= parallel)); do
    wait -n || true
    for pid in "${!running[@]}"; do
      if ! kill -0 "$pid" 2>/dev/null; then report "$pid"; fi
    done
  done
  run_target "$name" &
  running[$!]=$name
done
for pid in "${!running[@]}"; do report "$pid"; done

if ((${#failed[@]} > 0)); then
  echo "fuzz: ${#failed[@]} target(s) failed: ${failed[*]}; inputs in $findings" >&2
  exit 1
fi
echo "fuzz: all ${#targets[@]} targets clean"
