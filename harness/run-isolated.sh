#!/bin/bash
# SPDX-License-Identifier: MIT
# Runs a command in a network namespace of its own, with nothing but its
# own loopback, up: whatever it binds or sends to on 127.0.0.1 never meets
# another program's socket, neither the user's own towers window nor a
# test running beside it. As root a plain network namespace does it;
# anyone else gets an unprivileged user namespace around it (mapped to
# root inside, which is what lets it bring its loopback up). Every network
# namespace the project makes is made here: the tests', the log
# comparison's, the benchmarks', the emulated runs' and the Debian 13 run's.
#
# --pid adds a PID namespace with a /proc of its own, whose init is this
# script: a command that signals the wrong pid (-1 means every process one
# may signal) reaches only the processes of this run, and they all end
# when it ends. The emulated runs take it, as the cheap guard around
# programs that run under an emulator.
#
# Where no namespace can be made (user namespaces switched off, a
# container that forbids them), it says so and runs the command on the
# machine's own network, holding LOCKFILE meanwhile, so that no two such
# commands share the port at once.
#
#   run-isolated.sh [--pid] LOCKFILE COMMAND [ARGUMENT...]
#   run-isolated.sh [--pid] --probe    status 0 when the namespaces can be made
#
# Without --pid nothing is forked between the caller and the command
# (unshare and this script exec into it), so a signal to the test reaches
# the command itself. With --pid, unshare stays in between and holds its
# signals until the command ends; Ctrl-C reaches the command as it reaches
# the whole terminal's group, and killing unshare hands the init a TERM,
# which it passes on to the command.
set -u

pid=()
if [ "${1-}" = --pid ]; then
    shift
    pid=(--pid --fork --kill-child=TERM --mount-proc)
fi

namespace_options() {
    if [ "$(id -u)" -eq 0 ] && unshare --net "${pid[@]}" true 2>/dev/null; then
        echo --net
    elif unshare --user --map-root-user --net "${pid[@]}" true 2>/dev/null; then
        echo --user --map-root-user --net
    else
        return 1
    fi
}

loopback_up() {
    if ! ip link set lo up; then
        echo "$0: cannot bring up the loopback of the network namespace" >&2
        exit 1
    fi
}

# The namespace's init: the command runs beside it, so that it can reap
# the orphans the command leaves and pass a stop on to it.
init() {
    "$@" &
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

case "${1-}" in
--inside)
    shift
    loopback_up
    exec "$@"
    ;;
--init)
    shift
    loopback_up
    init "$@"
    ;;
--probe)
    command -v ip >/dev/null && namespace_options >/dev/null
    exit
    ;;
esac

if [ $# -lt 2 ]; then
    echo "usage: $0 [--pid] LOCKFILE COMMAND [ARGUMENT...] | $0 [--pid] --probe" >&2
    exit 2
fi
lockfile=$1
shift

if command -v ip >/dev/null && options=$(namespace_options); then
    inside=--inside
    [ ${#pid[@]} -eq 0 ] || inside=--init
    # shellcheck disable=SC2086 # the options are words
    exec unshare $options "${pid[@]}" -- "$0" "$inside" "$@"
fi

where="this machine's own network"
[ ${#pid[@]} -eq 0 ] || where="$where, among its processes"
echo "$0: no network namespace can be made here (user namespaces switched off?);" \
     "running on $where, one port-bound test at a time, where" \
     "an open towers window would take the test's datagrams" >&2
exec 9>"$lockfile"
flock 9
exec "$@"
