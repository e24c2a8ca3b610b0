#!/bin/bash
# SPDX-License-Identifier: MIT
# emulate.sh COMMAND...: runs COMMAND where the machine's x86-64 kernel runs
# 64-bit and 32-bit ARM programs through qemu's user-mode emulator, so that
# an ARM build's tests, the programs they start and the ARM packages run as
# they would on ARM. For example:
#
#   tools/emulate.sh cmake --workflow --preset qt6-arm64
#   tools/emulate.sh ctest --preset qt5-armhf -R tst_remote
#
# COMMAND runs in namespaces of its own, so that nothing an emulated
# program does wrong reaches the rest of the machine:
#   - a user namespace with its own binfmt_misc instance (Linux 6.7 and
#     later), where qemu-user-static's ARM formats are registered: the
#     machine's own registrations are neither read nor changed;
#   - a PID namespace, whose init is this script: a child that signals the
#     wrong process (pid -1 means every process one may signal) reaches
#     only processes of this run, and all of them end when it ends;
#   - a network namespace with only its loopback: the tests' port meets no
#     other program's;
#   - a mount namespace for the two file systems above.
# As root the user namespace maps every user and group to itself, so that
# package tools keep their users and files keep their owners; otherwise
# only the caller is mapped, to root.
#
# Everything runs under no-pidfd.py (see there why).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# The ELF headers qemu takes: 64-bit and 32-bit little-endian ARM
# executables and shared objects (e_machine 183 and 40), each matched up
# to its e_machine with the ABI version and padding masked out.
elf_mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
formats=(
    "aarch64:\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00"
    "arm:\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x28\x00"
)

inside() {
    # Wait until the outer side has mapped the users (bounded: 10 s).
    local tries=0
    until [ -n "$(cat /proc/self/uid_map)" ]; do
        tries=$((tries + 1))
        [ $tries -le 200 ] || { echo "emulate.sh: the user namespace was never mapped" >&2; exit 1; }
        sleep 0.05
    done
    mount --make-rprivate /
    mount -t proc proc /proc
    if ! mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>/dev/null; then
        echo "emulate.sh: cannot mount a binfmt_misc instance of this run's own" \
            "(it needs Linux 6.7 or later; this is $(uname -r))" >&2
        exit 1
    fi
    local format
    for format in "${formats[@]}"; do
        # F: the kernel opens the emulator now, so that it serves in every
        # mount namespace below this one too.
        echo ":qemu-${format%%:*}:M::${format#*:}:$elf_mask:/usr/bin/qemu-${format%%:*}-static:F" \
            >/proc/sys/fs/binfmt_misc/register
    done
    ip link set lo up
    export TOWERS_EMULATED=1
    # This shell is the namespace's init: it reaps the orphans that the
    # command leaves, and passes a stop on to the command.
    "$here/no-pidfd.py" "$@" &
    local command=$!
    trap '[ "$command" -gt 0 ] && kill -TERM "$command" 2>/dev/null' TERM INT HUP
    local status=0
    wait "$command" || status=$?
    # wait returns early when a signal arrives; then wait for the command.
    while kill -0 "$command" 2>/dev/null; do
        wait "$command" || status=$?
    done
    exit $status
}

if [ "${1:-}" = --inside ]; then
    shift
    inside "$@"
fi

if [ $# -eq 0 ]; then
    echo "usage: $0 COMMAND..." >&2
    exit 2
fi
for format in "${formats[@]}"; do
    if [ ! -x "/usr/bin/qemu-${format%%:*}-static" ]; then
        echo "emulate.sh: qemu-user-static is not installed: run tools/install-dependencies.sh arm" >&2
        exit 1
    fi
done

namespaces=(--user --mount --pid --fork --kill-child --net)
if [ "$(id -u)" -ne 0 ]; then
    exec unshare "${namespaces[@]}" --map-root-user "$0" --inside "$@"
fi

unshare "${namespaces[@]}" "$0" --inside "$@" &
outer=$!
trap '[ "$outer" -gt 0 ] && kill -TERM "$outer" 2>/dev/null' TERM INT HUP
tries=0
while [ "$(readlink "/proc/$outer/ns/user" 2>/dev/null)" = "$(readlink /proc/self/ns/user)" ]; do
    tries=$((tries + 1))
    if [ $tries -gt 200 ]; then
        echo "emulate.sh: no user namespace was made" >&2
        [ "$outer" -gt 0 ] && kill -TERM "$outer" 2>/dev/null
        exit 1
    fi
    sleep 0.05
done
echo '0 0 4294967295' >"/proc/$outer/uid_map"
echo '0 0 4294967295' >"/proc/$outer/gid_map"
status=0
wait "$outer" || status=$?
while kill -0 "$outer" 2>/dev/null; do
    wait "$outer" || status=$?
done
exit $status
