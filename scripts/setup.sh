#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian 12, then the
# pinned grammar sources. Safe to run again: it only installs what is missing.
set -euo pipefail
# The same locale whatever the caller's, so that non-ASCII names mean the same
# to every tool and test run from here (C.UTF-8 is on every Debian).
export LC_ALL=C.UTF-8 LANG=C.UTF-8
cd "$(dirname "$0")/.."

packages=(
  ca-certificates g++ make cmake ninja-build pkg-config git
  libre2-dev libyaml-dev nlohmann-json3-dev libtomlplusplus-dev
  libcli11-dev libgtest-dev libgmock-dev
  clang libclang-rt-14-dev
)
# npm may come with the nodejs package (as from other repositories) or on its own
if ! command -v npm >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} > 0)); then
  as_root=()
  if [[ $(id -u) -ne 0 ]]; then as_root=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update
  "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# npm keeps its own list of authorities; let it trust the system's as well,
# which is where a machine's own (proxy) authority is installed
if [[ -z ${NODE_EXTRA_CA_CERTS:-} && -f /etc/ssl/certs/ca-certificates.crt ]]; then
  export NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt
fi

# Installs the packages of DIR exactly as its lock file pins them, without
# running their install scripts; does nothing when that lock is installed.
install_pinned() {
  local dir=$1
  shift
  local ok=1 package
  for package in "$@"; do
    [[ -f $dir/node_modules/$package/package.json ]] || ok=0
  done
  if ((ok == 0)) || ! cmp -s "$dir/package-lock.json" "$dir/node_modules/.tolvar-lock"; then
    (cd "$dir" && npm ci --ignore-scripts --no-audit --no-fund)
    cp "$dir/package-lock.json" "$dir/node_modules/.tolvar-lock"
  fi
}

# The parsing runtime's and the grammars' C sources.
install_pinned grammars tree-sitter tree-sitter-javascript tree-sitter-typescript tree-sitter-python tree-sitter-php
# The protocol's official client, which the MCP interop test drives the server with.
install_pinned tests/mcp_client @modelcontextprotocol/sdk
