#!/bin/bash
# SPDX-License-Identifier: MIT
# Runs the README's test command (tools/test-all.sh) in a fresh Debian 13
# root of its own: debootstrap, a copy of this working tree, /proc, /sys
# and /dev bound in, entered with pivot_root in a mount namespace of its
# own as a container is (not chroot: in a chroot no process may mount a
# /proc of its own, as a run's PID namespace does). The packages are
# installed first, with the network; the tests then run in a network
# namespace of their own (harness/run-isolated.sh), so that their port
# cannot meet another program's. The root and its mounts are removed
# again afterwards, also when a step fails or the script is stopped;
# each build's JUnit results and log are kept in build/debian13.
# Needs root.
#
#   test-debian13.sh [MIRROR]
set -uo pipefail
cd "$(dirname "$0")/.."

mirror=${1:-http://deb.debian.org/debian}
# Root on the machine, not uid 0 in a user namespace, which could neither
# mount nor install into the new root.
source tools/lib/root.sh
if ! machine_root; then
    find_root
    echo "$0: making and entering a Debian root needs root on this machine," \
        "and ${root_missing:-$(id -un) is not root}: run it as root (sudo $0)" >&2
    exit 1
fi

root=
cleanup() {
    if [ -n "$root" ]; then
        for mount in dev/pts dev sys proc; do
            mountpoint -q "$root/$mount" && umount -l "$root/$mount"
        done
        rm -rf --one-file-system "$root"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

for tool in debootstrap:debootstrap ip:iproute2 unshare:util-linux; do
    if ! command -v "${tool%%:*}" >/dev/null; then
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
            "${tool#*:}" || exit 1
    fi
done

started=$SECONDS
root=$(mktemp -d /var/tmp/towers-debian13.XXXXXX)
# A system's / as any user finds it (mktemp's is its owner's alone).
chmod 755 "$root"
echo "=== debootstrap trixie into $root"
debootstrap --variant=minbase trixie "$root" "$mirror" >"$root.log" 2>&1 ||
    { tail -n 20 "$root.log"; rm -f "$root.log"; exit 1; }
rm -f "$root.log"
echo "=== debootstrap: $((SECONDS - started)) s"

mount -t proc proc "$root/proc"
mount --bind /sys "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
cp /etc/resolv.conf "$root/etc/resolv.conf"

# The working tree as it stands, without its build directories.
mkdir "$root/towers"
tar --exclude=./build --exclude=./.git -cf - . | tar -xf - -C "$root/towers"

# The root becomes the mount namespace's own: bound onto itself to be a
# mount point, pivoted onto itself, the machine's root then detached from
# above it (a process in a chroot may mount no proc of its own).
inside() {
    unshare --mount --propagation private /bin/sh -c '
        mount --rbind "$0" "$0" && cd "$0" && pivot_root . . && umount -l . && cd / &&
        exec /usr/bin/env -i HOME=/root \
            PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
            LANG=C.UTF-8 CI="$2" bash -c "cd /towers && $1"' "$root" "$1" "${CI:-}" </dev/null
}
export -f inside
export root

echo "=== packages"
inside 'tools/install-dependencies.sh all' >"$root.apt.log" 2>&1 ||
    { tail -n 30 "$root.apt.log"; rm -f "$root.apt.log"; exit 1; }
rm -f "$root.apt.log"
echo "=== packages: $((SECONDS - started)) s"

# On a small machine the second release gets the builds in which the two
# releases differ: their toolkits (Qt 6.8 and 5.15.15) and their package
# names. The 32-bit and sanitizer builds of the same sources stay with the
# native run, so that CI keeps within its time on two cores.
workflows=
if [ "$(nproc)" -lt 8 ]; then
    workflows="qt6-x86_64 qt5-x86_64 package-amd64"
    echo "=== $(nproc) cores: Debian 13 runs $workflows"
fi
export workflows

log=$(mktemp)
harness/run-isolated.sh "$root.lock" bash -c 'inside "tools/test-all.sh $workflows"' 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
rm -f "$root.lock"
summary=$(grep -E '^tests: [0-9]+ passed, [0-9]+ failed' "$log" | tail -n 1)
# Keep each build's results and log, to read after the root is gone.
mkdir -p build/debian13
for results in "$root"/towers/build/*/junit.xml; do
    [ -f "$results" ] || continue
    name=$(basename "$(dirname "$results")")
    cp "$results" "build/debian13/$name.junit.xml"
    cp "$root/towers/build/$name.log" "build/debian13/$name.log" 2>/dev/null
done
rm -f "$log"
echo "=== Debian 13: ${summary:-no summary}, $((SECONDS - started)) s in all"
exit "$status"
