#!/usr/bin/env bash
# Scans a real project twice with an AddressSanitizer build and checks that
# neither scan crashes or reports a sanitizer error, that both give the same
# outputs byte for byte, and, in a git work tree, that the source files the
# scanner read are the ones git sees (tracked and untracked files that no
# ignore rule excludes), cut down to what the scanner reads: the source
# extensions, at most the size limit, no hidden entry on the way, no link.
# Not part of the tests: real projects are too big and too many for CI.
#
# Usage: scripts/check_repo.sh DIR [GIT_DIR]
#   GIT_DIR: the .git directory of a clone of DIR when DIR was extracted
#   without one (not a bare repository: git lists no files without a work
#   tree); the copy that is scanned then points at it. Git's view is compared
#   only when the copy is the top of its own work tree, since the copy may lie
#   inside another repository (this one, by default).
# DIR is never written to: the scans run on a copy under $CHECK_WORK
# (default build/check_repo), since a scan writes its documents into the
# project.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

if (($# < 1 || $# > 2)) || [[ ! -d $1 ]]; then
  echo "usage: scripts/check_repo.sh DIR [GIT_DIR]" >&2
  exit 2
fi
# checked before the build, which takes minutes (set-up does not install jq)
for tool in jq git; do
  if ! command -v "$tool" >/dev/null; then
    echo "check_repo: $tool is not on PATH; install it (apt-get install $tool)" >&2
    exit 2
  fi
done
source_dir=$(cd "$1" && pwd)
git_dir=${2:+$(cd "$2" && pwd)}
work=${CHECK_WORK:-$repo/build/check_repo}
name=$(basename "$source_dir")
build=$repo/build/asan

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DTOLVAR_SANITIZE=ON -DTOLVAR_WERROR=ON -DTOLVAR_TESTS=ON >/dev/null
cmake --build "$build" --target tolvar >/dev/null
tolvar=$build/src/cli/tolvar

copy=$work/$name
out=$work/$name.out
rm -rf "$copy" "$out"
mkdir -p "$work" "$out"
cp -a "$source_dir" "$copy"
if [[ -n $git_dir ]]; then
  rm -rf "$copy/.git"
  printf 'gitdir: %s\n' "$git_dir" >"$copy/.git"
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

failures=0
fail() {
  echo "check_repo: FAIL: $*"
  failures=$((failures + 1))
}

# run_scans N: the JSON snapshot and the documents of a full scan (chat,
# area, compact and NDJSON), scan number N.
run_scans() {
  local n=$1 status=0
  local start=$SECONDS
  (cd "$copy" && "$tolvar" scan . --format json --out "$out/snapshot-$n.json") 2>"$out/json-$n.err" || status=$?
  ((status == 0)) || fail "scan $n (json) exited with $status"
  status=0
  rm -rf "$copy/.tolvar"
  (cd "$copy" && "$tolvar" scan . --full) >"$out/docs-$n.out" 2>"$out/docs-$n.err" || status=$?
  ((status == 0)) || fail "scan $n (documents) exited with $status"
  if [[ -d $copy/.tolvar ]]; then cp -a "$copy/.tolvar" "$out/docs-$n"; fi
  for log in "$out/json-$n.err" "$out/docs-$n.err"; do
    if grep -qE '^==[0-9]+==ERROR|runtime error: |^SUMMARY: ' "$log"; then
      fail "sanitizer report in $log"
      grep -E -A20 '^==[0-9]+==ERROR|runtime error: ' "$log" | head -n 40
    fi
  done
  echo "check_repo: scan $n: $((SECONDS - start)) s for both scans"
}

run_scans 1
run_scans 2

cmp -s "$out/snapshot-1.json" "$out/snapshot-2.json" || fail "the two JSON snapshots differ"
# the warnings, less the line naming the snapshot each run wrote
cmp -s <(grep -v '^tolvar: wrote ' "$out/json-1.err") <(grep -v '^tolvar: wrote ' "$out/json-2.err") ||
  fail "the two scans printed different warnings"
diff -r "$out/docs-1" "$out/docs-2" >/dev/null || fail "the two sets of documents differ"
cmp -s "$out/docs-1.err" "$out/docs-2.err" || fail "the two document runs printed different summaries"

files=$(jq '.files | length' "$out/snapshot-1.json")
skipped=$(grep -c '^tolvar: skip ' "$out/json-1.err" || true)
echo "check_repo: $name: $files source files in the snapshot, $skipped skipped with a warning," \
  "$(wc -c <"$out/snapshot-1.json") bytes of JSON"

# ------------------------------------------------------------ git's view
top=$(git -C "$copy" rev-parse --show-toplevel 2>/dev/null || true)
if [[ -n $top && $top -ef $copy ]]; then
  # what the scanner read: the snapshot's files and those it skipped with a warning
  {
    jq -r '.files[].path' "$out/snapshot-1.json" | sed 's|^\./||'
    sed -n 's|^tolvar: skip \./\(.*\): .*$|\1|p' "$out/json-1.err"
  } | LC_ALL=C sort -u >"$out/scanned.txt"

  # git's view: tracked and untracked files, less those an ignore rule covers
  (cd "$copy" && git ls-files -co --exclude-standard -z) | tr '\0' '\n' | LC_ALL=C sort -u >"$out/git-all.txt"
  (cd "$copy" && git ls-files -ci --exclude-standard -z) | tr '\0' '\n' | LC_ALL=C sort -u >"$out/git-ignored.txt"
  LC_ALL=C comm -23 "$out/git-all.txt" "$out/git-ignored.txt" >"$out/git-view.txt"

  # cut down to what the scanner reads
  : >"$out/git-expected.txt"
  while IFS= read -r path; do
    [[ $path =~ (^|/)\. ]] && continue                     # hidden on the way
    shopt -s nocasematch
    [[ $path =~ \.(ts|tsx|js|mjs|cjs|jsx|py|pyi|php|php3|php4|php5|phtml)$ ]] || { shopt -u nocasematch; continue; }
    shopt -u nocasematch
    [[ -L $copy/$path || ! -f $copy/$path ]] && continue   # links are not followed; gone from the tree
    (($(stat -c %s "$copy/$path") > 2097152)) && continue  # over the size limit
    printf '%s\n' "$path"
  done <"$out/git-view.txt" >"$out/git-expected.txt"

  LC_ALL=C comm -23 "$out/git-expected.txt" "$out/scanned.txt" >"$out/only-git.txt"
  LC_ALL=C comm -13 "$out/git-expected.txt" "$out/scanned.txt" >"$out/only-scan.txt"
  echo "check_repo: git's view: $(wc -l <"$out/git-expected.txt") source files;" \
    "only in git's view: $(wc -l <"$out/only-git.txt"), only in the scan: $(wc -l <"$out/only-scan.txt")"
  if [[ -s $out/only-git.txt || -s $out/only-scan.txt ]]; then
    fail "the scanned files differ from git's view (lists in $out/only-git.txt and $out/only-scan.txt)"
    head -n 10 "$out/only-git.txt" | sed 's/^/  only in git: /'
    head -n 10 "$out/only-scan.txt" | sed 's/^/  only scanned: /'
  fi
else
  echo "check_repo: $name is not a git work tree; git's view not compared"
fi

if ((failures > 0)); then
  echo "check_repo: $name: $failures check(s) failed; outputs in $out"
  exit 1
fi
echo "check_repo: $name: all checks passed"
