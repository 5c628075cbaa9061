#!/usr/bin/env python3
"""Runs the Linux and the Windows binary (under wine64) on the same projects
and checks that they write the same documents.

Both scan a copy of each project from inside it, with the root ".". Every
stored path is then the same text but for its separators: "/" on Linux, "\\"
on Windows (doubled inside a JSON string). Apart from those positions the
documents must be byte-identical.

Usage: compare_sample.py LINUX_BINARY WINDOWS_EXE WINE64 PROJECT...
"""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile


def separators_only(linux: bytes, windows: bytes, json: bool) -> tuple[bool, int]:
    """Whether the texts differ only where Linux has "/" and Windows has "\\"
    ("\\\\" in JSON); also how many such places there are."""
    i = j = places = 0
    while i < len(linux) and j < len(windows):
        if linux[i] == windows[j]:
            i += 1
            j += 1
            continue
        if linux[i] != ord("/") or windows[j] != ord("\\"):
            return False, places
        if json:
            if windows[j + 1 : j + 2] != b"\\":
                return False, places
            j += 1
        i += 1
        j += 1
        places += 1
    return i == len(linux) and j == len(windows), places


def first_difference(linux: bytes, windows: bytes) -> str:
    for number, (a, b) in enumerate(zip(linux.split(b"\n"), windows.split(b"\n")), start=1):
        if a != b:
            return f"line {number}:\n  linux:   {a!r}\n  windows: {b!r}"
    return "(one text is longer)"


def run(command: list[str], cwd: pathlib.Path) -> subprocess.CompletedProcess:
    env = {k: v for k, v in os.environ.items() if k != "TOLVAR_DICT_DIR"}
    # wine maps a non-ASCII name to a Unix file name only under a UTF-8 locale,
    # whatever the caller's was
    env.update(LC_ALL="C.UTF-8", LANG="C.UTF-8")
    return subprocess.run(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=300)


def main() -> int:
    linux_binary, windows_exe = (str(pathlib.Path(p).resolve()) for p in sys.argv[1:3])
    wine = sys.argv[3]
    projects = [pathlib.Path(p).resolve() for p in sys.argv[4:]]
    binaries = {"linux": [linux_binary], "windows": [wine, windows_exe]}
    failures = 0
    passed = 0
    for project in projects:
        with tempfile.TemporaryDirectory(prefix="tolvar-compare-") as temp:
            copies = {}
            written = {}
            for side, command in binaries.items():
                copy = pathlib.Path(temp) / side / project.name
                shutil.copytree(project, copy)
                copies[side] = copy
                documents = {}
                # the JSON snapshot, then the Markdown documents of the default mode
                runs = [
                    (["scan", ".", "--format", "json", "--out", "../snapshot.json"], "snapshot.json"),
                    (["scan", ".", "--out", "../index.md"], "index.md"),
                ]
                for args, name in runs:
                    result = run(command + args, copy)
                    if result.returncode != 0:
                        print(f"FAIL {project.name} ({side}) {' '.join(args)}: {result.stderr.decode(errors='replace')}")
                        failures += 1
                        continue
                    documents[name] = (copy.parent / name).read_bytes()
                result = run(command + ["scan", ".", "--full"], copy)
                if result.returncode == 0:
                    for document in sorted((copy / ".tolvar").iterdir()):
                        documents[".tolvar/" + document.name] = document.read_bytes()
                elif b"not available yet" not in result.stderr:
                    print(f"FAIL {project.name} ({side}) scan . --full: {result.stderr.decode(errors='replace')}")
                    failures += 1
                written[side] = documents

            names = sorted(set(written["linux"]) | set(written["windows"]))
            for name in names:
                linux = written["linux"].get(name)
                windows = written["windows"].get(name)
                if linux is None or windows is None:
                    print(f"FAIL {project.name}/{name}: written by one binary only")
                    failures += 1
                    continue
                same, places = separators_only(linux, windows, name.endswith((".json", ".ndjson")))
                if same:
                    passed += 1
                    print(f"ok   {project.name}/{name}: identical but for {places} path separators")
                else:
                    print(f"FAIL {project.name}/{name} differs, {first_difference(linux, windows)}")
                    failures += 1
    print(f"compare_sample: {passed} documents the same on both platforms, {failures} problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
