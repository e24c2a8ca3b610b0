#!/bin/bash
# SPDX-License-Identifier: MIT
# Runs a command in a network namespace of its own, with nothing but its
# own loopback, up: whatever it binds or sends to on 127.0.0.1 never meets
# another program's socket, neither the user's own towers window nor a
# test running beside it. As root a plain network namespace does it;
# anyone else gets an unprivileged user namespace around it (mapped to
# root inside, which is what lets it bring its loopback up).
#
# Where no namespace can be made (user namespaces switched off, a
# container that forbids them), it says so and runs the command on the
# machine's own network, holding LOCKFILE meanwhile, so that no two such
# commands share the port at once.
#
#   run-isolated.sh LOCKFILE COMMAND [ARGUMENT...]
#   run-isolated.sh --probe        status 0 when a namespace can be made
#
# Nothing is forked between the caller and the command (unshare and this
# script exec into it), so a signal to the test reaches the command itself.
set -u

namespace_options() {
    if [ "$(id -u)" -eq 0 ] && unshare --net true 2>/dev/null; then
        echo --net
    elif unshare --user --map-root-user --net true 2>/dev/null; then
        echo --user --map-root-user --net
    else
        return 1
    fi
}

if [ "${1-}" = --inside ]; then
    shift
    if ! ip link set lo up; then
        echo "$0: cannot bring up the loopback of the test's network namespace" >&2
        exit 1
    fi
    exec "$@"
fi

if [ "${1-}" = --probe ]; then
    command -v ip >/dev/null && namespace_options >/dev/null
    exit
fi

if [ $# -lt 2 ]; then
    echo "usage: $0 LOCKFILE COMMAND [ARGUMENT...] | $0 --probe" >&2
    exit 2
fi
lockfile=$1
shift

if command -v ip >/dev/null && options=$(namespace_options); then
    # shellcheck disable=SC2086 # the options are words
    exec unshare $options -- "$0" --inside "$@"
fi

echo "$0: no network namespace can be made here (user namespaces switched off?);" \
     "running on this machine's own network, one port-bound test at a time, where" \
     "an open towers window would take the test's datagrams" >&2
exec 9>"$lockfile"
flock 9
exec "$@"
