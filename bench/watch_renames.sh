#!/usr/bin/env bash
# Directory renames under `tolvar watch`: runs two tolvar binaries (BEFORE and
# AFTER) side by side on the same workloads and prints, per run, how many
# rescans the workload caused (runs), the CPU time the watch spent on it
# (cpu_s), how often the kernel's event queue overflowed, and for r2 the
# watch's resident memory before and after. Scenarios:
#   r1-120, r1-200  in a tree of 15,000 directories, one with 20 below it
#                   renamed away and back every 120 ms / 200 ms for 12 s
#   r2              in a tree of 50,000, one with 100 below it renamed, then
#                   17,000 files created at once right behind the rename
#   installer       a package manager's install: every 10 ms a package made
#                   outside the root is moved into node_modules, for 10 s
#   installer-inside  the same, staged in node_modules/.staging
# Each run gets a fresh tree; watch and workload are pinned to separate
# processors; the binaries take turns going first (round 1 BEFORE, round 2
# AFTER, ...) so a drift in the load falls on both alike. Each run waits up
# to 120 s for a 1-minute load average below 1 and prints it: figures taken
# under load are not comparable. Not a test: nothing passes or fails.
#
# Usage: bench/watch_renames.sh BEFORE_BINARY AFTER_BINARY [SCENARIO...]
#        (default: r1-120 r1-200 r2 installer installer-inside)
# Environment: BENCH_REPEAT (rounds, default 2),
#              BENCH_WATCH_CPUS (processors of the watch, default 0,1),
#              BENCH_LOAD_CPU (processor of the workload, default 2),
#              BENCH_TMP (work directory, kept with the watch logs in it;
#              default a fresh directory under /var/tmp, removed at the end).
set -euo pipefail

all_scenarios=(r1-120 r1-200 r2 installer installer-inside)
usage() {
  echo "usage: watch_renames.sh BEFORE_BINARY AFTER_BINARY [SCENARIO...]  (scenarios: ${all_scenarios[*]})" >&2
  exit 2
}
if (($# < 2)); then usage; fi
declare -A bin=([before]=$1 [after]=$2)
shift 2
for side in before after; do
  if [[ ! -f "${bin[$side]}" || ! -x "${bin[$side]}" ]]; then
    echo "watch_renames.sh: $side binary is not an executable file: '${bin[$side]}'" >&2
    exit 2
  fi
  bin[$side]=$(realpath "${bin[$side]}")
done
scenarios=("$@")
if ((${#scenarios[@]} == 0)); then scenarios=("${all_scenarios[@]}"); fi
for s in "${scenarios[@]}"; do
  if [[ " ${all_scenarios[*]} " != *" $s "* ]]; then
    echo "watch_renames.sh: unknown scenario '$s'" >&2
    usage
  fi
done
repeat=${BENCH_REPEAT:-2}
watch_cpus=${BENCH_WATCH_CPUS:-0,1}
load_cpu=${BENCH_LOAD_CPU:-2}
if ! [[ "$repeat" =~ ^[0-9]+$ && "$repeat" -ge 1 ]]; then
  echo "watch_renames.sh: BENCH_REPEAT must be a whole number of at least 1, got '$repeat'" >&2
  exit 2
fi
for cpus in "$watch_cpus" "$load_cpu"; do
  if ! taskset -c "$cpus" true 2>/dev/null; then
    echo "watch_renames.sh: cannot pin to processors '$cpus' (is taskset installed, do they exist?)" >&2
    exit 2
  fi
done

own_tmp=0
if [[ -n "${BENCH_TMP:-}" ]]; then
  tmp=$(mkdir -p "$BENCH_TMP" && realpath "$BENCH_TMP")
else
  tmp=$(mktemp -d /var/tmp/watch_renames.XXXXXX)
  own_tmp=1
fi
mkdir -p "$tmp/logs"
results="$tmp/results" && : >"$results"
watch_pid=""
work_pid=""
cleanup() {
  if [[ -n "$work_pid" ]]; then kill "$work_pid" 2>/dev/null || true; fi
  if [[ -n "$watch_pid" ]]; then stop_watch; fi
  rm -rf "$tmp/run"
  if ((own_tmp)); then rm -rf "$tmp"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

hz=$(getconf CLK_TCK)
now_us() { us=${EPOCHREALTIME//[.,]/}; }
seconds_of() { printf '%d.%06d' $(($1 / 1000000)) $(($1 % 1000000)); }
cpu_ticks() { awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$watch_pid/stat"; }
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$watch_pid/status"; }
wrote_lines() { grep -c '^tolvar: wrote' "$log" || true; }
load1() { cut -d' ' -f1 /proc/loadavg; }
loaded() { awk -v l="$load" 'BEGIN { exit !(l >= 1) }'; }

fail() {
  printf '\nwatch_renames.sh: %s; its log:\n' "$1" >&2
  cat "$log" >&2
  exit 1
}

# A busy machine would make one side's figures worse by chance: wait a while
# for it to calm down, and say so when it does not.
quiet_load() {
  local waited=0
  load=$(load1)
  while loaded && ((waited < 120)); do sleep 5; waited=$((waited + 5)); load=$(load1); done
  if loaded; then
    echo "watch_renames.sh: warning: load average still $load after 120 s; this run is not comparable" >&2
  fi
}

# kill -0 succeeds on a zombie too, so ask for its state.
watch_running() {
  local state
  state=$(cut -d")" -f2 "/proc/$watch_pid/stat" 2>/dev/null) || return 1
  [[ ${state:1:1} != Z ]]
}

stop_watch() {
  local t=0
  kill -TERM "$watch_pid" 2>/dev/null || true
  while watch_running && ((t++ < 100)); do sleep 0.1; done
  kill -KILL "$watch_pid" 2>/dev/null || true
  wait "$watch_pid" 2>/dev/null || true
  watch_pid=""
}

# make_tree DIR: the starting tree of `scenario` in DIR, its root in `root`,
# where packages are staged in `stage`. One mkdir per first-level directory
# keeps each argument list well under the limit.
make_tree() {
  local dir=$1 i t m
  case $scenario in
    r1-*)
      root="$dir/r"
      for i in {0..29}; do mkdir -p "$root/a$i"/b{0..24}/c{0..19}; done
      echo 'export const x = 1' >"$root/x.ts"
      ;;
    r2)
      root="$dir/many"
      for t in {0..49}; do
        mkdir -p "$root/t$t"/m{0..9}/b{0..99}
        for m in {0..9}; do echo 'export const a = 1;' >"$root/t$t/m$m/f.js"; done
      done
      ;;
    installer*)
      root="$dir/proj"
      # about 6,000 folders
      mkdir -p "$root/src"/m{0..99}/d{0..9} "$root/node_modules"/p{0..1599}/lib/util
      for i in {0..1599}; do echo "module.exports = $i;" >"$root/node_modules/p$i/lib/util/index.js"; done
      echo '{"name":"p"}' >"$root/package.json"
      stage="$dir/stage"
      if [[ $scenario == installer-inside ]]; then stage="$root/node_modules/.staging"; fi
      mkdir -p "$stage"
      ;;
  esac
}

# The workloads print what they did as `key=value` fields for the run line.
work_r1() {  # PAUSE: renames a0/b0 away and back for 12 s
  local pause=$1 end moves=0
  now_us; end=$((us + 12000000))
  while now_us && ((us < end)); do
    mv "$root/a0/b0" "$root/a0/bx"; sleep "$pause"
    mv "$root/a0/bx" "$root/a0/b0"; sleep "$pause"
    moves=$((moves + 2))
  done
  echo "moves=$moves"
}

work_r2() {  # a rename with a flood of creations right behind it
  local i rss
  mkdir "$root/spam"
  sleep 0.5
  rss=$(rss_kb)
  mv "$root/t0/m0" "$root/t0/m0z"
  sleep 0.15
  for ((i = 0; i < 17000; i++)); do : >"$root/spam/f$i"; done
  echo "rss_before_kb=$rss"
}

work_installer() {  # one package moved into node_modules every 10 ms for 10 s
  local n=0 end next
  now_us; end=$((us + 10000000)); next=$us
  while now_us && ((us < end)); do
    mkdir -p "$stage/pkg$n/lib/util"
    echo "module.exports = $n;" >"$stage/pkg$n/lib/util/index.js"
    mv "$stage/pkg$n" "$root/node_modules/pkg$n"
    n=$((n + 1))
    # keep the pace without catching up in bursts after a slow step
    next=$((next + 10000))
    now_us
    if ((next > us)); then sleep "$(seconds_of $((next - us)))"; else next=$us; fi
  done
  echo "packages=$n"
}

# run_one SIDE ROUND: one run of `scenario` with the binary of SIDE, its
# line printed and its figures appended to the results.
run_one() {
  local side=$1 round=$2 start first cpu0 cpu1 extra rss_after="" runs overflow cpu_s up_us=0 t
  rm -rf "$tmp/run" && mkdir -p "$tmp/run"
  make_tree "$tmp/run"
  quiet_load
  printf '%-16s %-6s load=%s' "$scenario" "$side" "$load"
  log="$tmp/logs/$scenario-$side-$round.log"
  now_us; start=$us
  taskset -c "$watch_cpus" "${bin[$side]}" watch "$root" >/dev/null 2>"$log" &
  watch_pid=$!
  for ((t = 0; t < 3000 && $(wrote_lines) == 0; t++)); do
    if ! watch_running; then fail "the watch ended before its first scan"; fi
    sleep 0.1
  done
  if (($(wrote_lines) == 0)); then fail "no first scan after 300 s"; fi
  # the watching starts a moment after the first scan is written
  sleep 2
  # r2 renames in a watch that has long been up, not one still settling in
  if [[ $scenario == r2 ]]; then up_us=15000000; fi
  now_us
  if ((start + up_us > us)); then sleep "$(seconds_of $((start + up_us - us)))"; fi
  first=$(wrote_lines)
  cpu0=$(cpu_ticks)
  # in the background, so that an interrupt need not wait for its end
  (
    taskset -pc "$load_cpu" "$BASHPID" >/dev/null
    case $scenario in
      r1-120) work_r1 0.12 ;;
      r1-200) work_r1 0.2 ;;
      r2) work_r2 ;;
      installer*) work_installer ;;
    esac
  ) >"$tmp/work.out" &
  work_pid=$!
  wait "$work_pid"
  work_pid=""
  extra=$(<"$tmp/work.out")
  case $scenario in r1-*) sleep 1 ;; r2) sleep 6 ;; installer*) sleep 4 ;; esac
  if ! watch_running; then fail "the watch ended during the workload"; fi
  cpu1=$(cpu_ticks)
  runs=$(($(wrote_lines) - first))
  overflow=$(grep -c overflowed "$log" || true)
  if [[ $scenario == r2 ]]; then rss_after=$(rss_kb); fi
  stop_watch
  cpu_s=$(awk -v t=$((cpu1 - cpu0)) -v hz="$hz" 'BEGIN { printf "%.2f", t / hz }')
  printf ' runs=%d cpu_s=%s overflow=%d %s%s\n' "$runs" "$cpu_s" "$overflow" "$extra" \
    "${rss_after:+ rss_after_kb=$rss_after}"
  echo "$scenario $side $((cpu1 - cpu0)) $runs $overflow ${rss_after:-0}" >>"$results"
  rm -rf "$tmp/run"
}

printf 'before: %s\nafter:  %s\n' "${bin[before]}" "${bin[after]}"
printf 'rounds %d, watch on cpus %s, workload on cpu %s; inotify max_queued_events %s, max_user_watches %s\n' \
  "$repeat" "$watch_cpus" "$load_cpu" "$(cat /proc/sys/fs/inotify/max_queued_events 2>/dev/null || echo ?)" \
  "$(cat /proc/sys/fs/inotify/max_user_watches 2>/dev/null || echo ?)"
for ((round = 1; round <= repeat; round++)); do
  if ((round % 2)); then order=(before after); else order=(after before); fi
  echo "-- round $round of $repeat (${order[0]} first)"
  for scenario in "${scenarios[@]}"; do
    for side in "${order[@]}"; do run_one "$side" "$round"; done
  done
done

echo "-- summary (best cpu_s, max runs, overflows summed over $repeat round(s))"
for scenario in "${scenarios[@]}"; do
  awk -v s="$scenario" -v hz="$hz" '$1 == s {
    if (!($2 in best) || $3 < best[$2]) best[$2] = $3
    if ($4 > runs[$2]) runs[$2] = $4
    over[$2] += $5
    if ($6 > rss[$2]) rss[$2] = $6
  } END {
    printf "%-16s cpu_s before=%.2f after=%.2f ratio=%s  runs before=%d after=%d  overflow before=%d after=%d",
      s, best["before"] / hz, best["after"] / hz,
      (best["before"] > 0 ? sprintf("%.2f", best["after"] / best["before"]) : "n/a"),
      runs["before"], runs["after"], over["before"], over["after"]
    if (s == "r2") printf "  max rss_after_kb before=%d after=%d", rss["before"], rss["after"]
    printf "\n"
  }' "$results"
done
printf 'load average at the end: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
