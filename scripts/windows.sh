#!/usr/bin/env bash
# Cross-builds tolvar.exe and the test binaries for 64-bit Windows on Debian 12
# (as root): installs the mingw-w64 toolchain and wine64, builds RE2, libyaml
# and GoogleTest for Windows from Debian's sources into build/windows-deps,
# then configures and builds build/windows. Safe to run again: it only
# installs and builds what is missing or out of date.
set -euo pipefail
# The same locale whatever the caller's, so that non-ASCII names mean the same
# to every tool and test run from here (C.UTF-8 is on every Debian).
export LC_ALL=C.UTF-8 LANG=C.UTF-8
cd "$(dirname "$0")/.."
repo=$(pwd)

# the Linux set-up brings the pinned grammar sources and the header-only
# libraries whose headers the Windows build borrows
bash scripts/setup.sh

as_root=()
if [[ $(id -u) -ne 0 ]]; then as_root=(sudo); fi
export DEBIAN_FRONTEND=noninteractive

packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine64
  unicode-data googletest dpkg-dev perl python3
)
missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

# RE2 and libyaml come as Debian source packages; apt checks their
# signatures against the same keyring as the binary packages
sources_list=/etc/apt/sources.list.d/tolvar-bookworm-src.sources
updated=0
if [[ ! -f $sources_list ]]; then
  uri=$(awk '$1 == "URIs:" { print $2; exit }' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
  "${as_root[@]}" tee "$sources_list" >/dev/null <<EOF
Types: deb-src
URIs: ${uri:-http://deb.debian.org/debian}
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  "${as_root[@]}" apt-get update
  updated=1
fi
if ((${#missing[@]} > 0)); then
  ((updated)) || "${as_root[@]}" apt-get update
  "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

deps=$repo/build/windows-deps
sysroot=$deps/sysroot
toolchain=$repo/cmake/mingw-w64.cmake
jobs=${TOLVAR_JOBS:-$(nproc)}
mkdir -p "$deps/src" "$sysroot"

# Unpacks one source package once; prints its folder.
source_dir() {
  local name=$1
  if ! compgen -G "$deps/src/$name-[0-9]*/" >/dev/null; then
    (cd "$deps/src" && apt-get source "$name" >/dev/null)
  fi
  compgen -G "$deps/src/$name-[0-9]*/" | head -n 1 | sed 's:/$::'
}

# Builds one CMake project for Windows into the sysroot, unless the stamp
# says this very source was installed already.
build_dependency() {
  local name=$1 source=$2
  shift 2
  local stamp="$sysroot/.built-$name"
  if [[ -f $stamp ]] && [[ $(cat "$stamp") == "$source" ]]; then return; fi
  rm -rf "$deps/build-$name"
  cmake -S "$source" -B "$deps/build-$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DTOLVAR_WINDOWS_DEPS="$deps" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$sysroot" \
    -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
  cmake --build "$deps/build-$name" -j "$jobs" >/dev/null
  cmake --install "$deps/build-$name" >/dev/null
  echo "$source" >"$stamp"
}

# Debian's re2 tarball leaves out three generated tables; make them from the
# scripts it does ship (the Unicode ones read unicode-data's files)
re2_source=$(source_dir re2)
if [[ ! -f $re2_source/re2/unicode_groups.cc ]]; then
  (cd "$re2_source" &&
    perl re2/make_perl_groups.pl >re2/perl_groups.cc &&
    /usr/bin/python3 re2/make_unicode_casefold.py >re2/unicode_casefold.cc &&
    /usr/bin/python3 re2/make_unicode_groups.py >re2/unicode_groups.cc)
fi
build_dependency re2 "$re2_source" -DRE2_BUILD_TESTING=OFF

yaml_source=$(source_dir libyaml)
build_dependency yaml "$yaml_source" -DBUILD_TESTING=OFF -DINSTALL_CMAKE_DIR=lib/cmake/yaml

build_dependency googletest /usr/src/googletest -Dgtest_disable_pthreads=OFF

# pkg-config files for the two libraries whose CMake builds do not write one
mkdir -p "$sysroot/lib/pkgconfig"
cat >"$sysroot/lib/pkgconfig/re2.pc" <<EOF
prefix=$sysroot
Name: re2
Description: RE2 built for Windows
Version: 0
Cflags: -I\${prefix}/include
Libs: -L\${prefix}/lib -lre2
EOF
cat >"$sysroot/lib/pkgconfig/yaml-0.1.pc" <<EOF
prefix=$sysroot
Name: yaml-0.1
Description: libyaml built for Windows
Version: 0.2.5
Cflags: -I\${prefix}/include -DYAML_DECLARE_STATIC
Libs: -L\${prefix}/lib -lyaml
EOF

# the header-only libraries, in a folder of their own
headers=$deps/headers
for folder in nlohmann toml++ CLI; do
  if ! diff -rq "/usr/include/$folder" "$headers/$folder" >/dev/null 2>&1; then
    rm -rf "${headers:?}/$folder"
    mkdir -p "$headers"
    cp -r "/usr/include/$folder" "$headers/$folder"
  fi
done

cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTOLVAR_WINDOWS_DEPS="$deps" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DTOLVAR_WERROR=ON -DTOLVAR_TESTS=ON
cmake --build build/windows -j "$jobs"
echo "windows.sh: built $repo/build/windows/src/cli/tolvar.exe"
