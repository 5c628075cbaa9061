#!/usr/bin/env bash
# Runs the Windows build (scripts/windows.sh) under wine64: every unit and
# end-to-end test through ctest (the MCP interop test's client runs on the
# build machine and starts the server under wine64), then the sample projects
# compared between the Linux binary of build/asan and the Windows one
# (scripts/compare_sample.py).
set -euo pipefail
# The same locale whatever the caller's: wine maps a non-ASCII name to a Unix
# file name only under a UTF-8 one, and C.UTF-8 is on every Debian.
export LC_ALL=C.UTF-8 LANG=C.UTF-8
cd "$(dirname "$0")/.."
repo=$(pwd)

export WINEPREFIX=${WINEPREFIX:-$repo/build/wine}
export WINEDEBUG=-all
# no installer dialogs for .NET or HTML rendering, which nothing here needs
export WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
[[ -x $wineserver ]] || wineserver=/usr/lib/wine/wineserver

# A wineserver started by a test inherits the test's output pipe and keeps it
# open after the test ends, so ctest would wait for ever: start it (and the
# prefix) here, detached from every descriptor and in a session of its own.
setsid "$wineserver" -p </dev/null >/dev/null 2>&1 &
setsid "$wine" wineboot --init </dev/null >/dev/null 2>&1 &
stop_wine() { "$wineserver" -k >/dev/null 2>&1 || true; }
trap stop_wine EXIT
# wineboot returns once the prefix is usable; wait for it without its pipes
for _ in $(seq 1 120); do
  [[ -f $WINEPREFIX/system.reg ]] && "$wine" cmd /c exit </dev/null >/dev/null 2>&1 && break
  sleep 1
done

# a wine process now and then fails to start under load ("failed to map the
# shared user data"); one more try tells that from a failing test
ctest --test-dir build/windows --output-on-failure -j "${TOLVAR_JOBS:-$(nproc)}" --repeat until-pass:2
python3 scripts/compare_sample.py build/asan/src/cli/tolvar build/windows/src/cli/tolvar.exe "$wine" \
  examples/sample tests/fixtures/non_ascii_names
