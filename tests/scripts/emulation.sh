#!/bin/bash
# SPDX-License-Identifier: MIT
# emulation.sh PROGRAM: the tests of a build for another processor run
# only where tools/emulate.sh has set them up: in a PID namespace of their
# own, whose init is that script, in a network namespace of their own, and
# with qemu registered for PROGRAM's format. Every other test of such a
# build requires this one, so that outside it they fail here, saying why,
# rather than one by one, or on the machine's own processes.
set -u
why="run this build's tests through tools/emulate.sh, e.g. tools/emulate.sh ctest --preset NAME"

init=$(tr '\0' ' ' </proc/1/cmdline 2>/dev/null)
case "$init" in
    *emulate.sh\ --inside*) ;;
    *)
        echo "SKIP: not in the PID namespace of an emulated run (its init is not tools/emulate.sh): $why" >&2
        exit 1
        ;;
esac
if ip -o link show | grep -qv ': lo:'; then
    echo "SKIP: this network namespace has more than its loopback: $why" >&2
    exit 1
fi
if ! "$1" --version >/dev/null; then
    echo "SKIP: $1 does not run here under emulation: $why" >&2
    exit 1
fi
echo "emulated: $("$1" --version), in a PID and network namespace of its own"
