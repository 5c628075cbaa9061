#!/usr/bin/env bash
# Runs the README's two commands as a new user would: in a minimal Debian 12
# made with debootstrap, on a clone of this repository's committed HEAD, with
# an empty environment but for HOME and PATH. Prints how long each command
# took and its exit status; their output goes to DIR/demo.log and
# DIR/test.log. Not part of the tests: it needs root and the network, and the
# test command builds everything, the Windows dependencies included.
#
# Usage: scripts/fresh_check.sh [DIR]
#   DIR (default /var/tmp/tolvar-fresh, never inside the repository, new or
#   empty on the first run):
#   DIR/base is the untouched system, made once and reused; each run copies
#   it to DIR/root and works there, so every run starts from a fresh machine.
# Environment: FRESH_MIRROR, the Debian mirror for debootstrap (default
# http://deb.debian.org/debian).
set -euo pipefail
export LC_ALL=C.UTF-8 LANG=C.UTF-8
repo=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-/var/tmp/tolvar-fresh}
mirror=${FRESH_MIRROR:-http://deb.debian.org/debian}

if [[ $(id -u) -ne 0 ]]; then
  echo "fresh_check: must run as root (debootstrap, chroot and mount)" >&2
  exit 2
fi
# base/ and root/ in DIR are removed and made again, so a folder that holds
# anything this script did not put there (a home, /) is refused
if [[ -d $dir && ! -f $dir/debootstrap.log && -n $(ls -A "$dir") ]]; then
  echo "fresh_check: $dir is not empty and was not made by fresh_check; give a new or empty folder" >&2
  exit 2
fi
mkdir -p "$dir"
dir=$(cd "$dir" && pwd -P)
case "$dir/" in
  "$(cd "$repo" && pwd -P)/"*)
    echo "fresh_check: DIR must lie outside the repository" >&2
    exit 2
    ;;
esac
commit=$(git -C "$repo" rev-parse HEAD)

if ! command -v debootstrap >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends debootstrap
fi

base=$dir/base
root=$dir/root

# the mounts of a run, undone on any exit; rslave keeps the unmounting from
# reaching the host's own /dev and /sys
mounted() { findmnt -rn -o TARGET | grep -q -e "^$root/" -e "^$root\$"; }
unmount_all() {
  local target
  for target in dev sys proc; do
    if mountpoint -q "$root/$target"; then
      umount -R "$root/$target" 2>/dev/null || umount -R -l "$root/$target" || true
    fi
  done
}
trap unmount_all EXIT

# A base whose debootstrap did not finish is made again.
if [[ ! -f $base/etc/debian_version || -e $base/debootstrap ]]; then
  rm -rf --one-file-system "$base" "$base.partial"
  echo "fresh_check: debootstrap --variant=minbase bookworm $base"
  debootstrap --variant=minbase bookworm "$base.partial" "$mirror" >"$dir/debootstrap.log" 2>&1 || {
    tail -n 20 "$dir/debootstrap.log"
    exit 1
  }
  mv "$base.partial" "$base"
fi

# the copy of the last run goes, but never while something of the host is
# mounted inside it
unmount_all
if mounted; then
  echo "fresh_check: something is still mounted below $root; not removing it" >&2
  exit 1
fi
rm -rf --one-file-system "$root"
cp -a "$base" "$root"

# what any machine on this network has: a resolver and the network's own
# certificate authorities (installed by ca-certificates when set-up brings it)
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
if compgen -G '/usr/local/share/ca-certificates/*.crt' >/dev/null; then
  mkdir -p "$root/usr/local/share/ca-certificates"
  cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
fi
# packages installed in a chroot start no services
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"

git clone -q --no-hardlinks --no-checkout "$repo" "$root/root/tolvar"
git -C "$root/root/tolvar" checkout -q --detach "$commit"
echo "fresh_check: $commit cloned into $root/root/tolvar"

mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --make-rslave "$root/sys"
# /dev with /dev/pts and /dev/shm (wine keeps shared memory there)
mount --rbind /dev "$root/dev"
mount --make-rslave "$root/dev"

failed=0
# run NAME COMMAND: one README command in the chroot, timed
run() {
  local name=$1 command=$2 start=$SECONDS status=0
  echo "fresh_check: $command ..."
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    bash -c "cd /root/tolvar && $command" </dev/null >"$dir/$name.log" 2>&1 || status=$?
  if ((status != 0)); then
    failed=1
    tail -n 40 "$dir/$name.log"
  fi
  echo "fresh_check: $command: $((SECONDS - start)) s, exit status $status (log: $dir/$name.log)"
}
run demo "bash scripts/demo.sh"
run test "bash scripts/test.sh"
exit "$failed"
