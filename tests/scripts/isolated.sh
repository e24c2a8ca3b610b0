#!/bin/bash
# SPDX-License-Identifier: MIT
# isolated.sh RUNNER [caller|nobody]: the sandbox script
# (harness/run-isolated.sh) gives its command a network namespace with
# only its loopback, up, and with --pid a PID namespace too, where no
# process of the caller's is seen; the command's status comes back. So for
# whoever runs it (caller: root or an ordinary user; where no namespace
# can be made, it says so in one line and runs the command holding the
# lock file) and for an ordinary user made by root (nobody: the script is
# run as nobody, from a copy nobody can read). Becoming nobody needs root
# on the machine: inside a user namespace nobody is not mapped, and there,
# or for an ordinary user, the nobody check is skipped (status 77) with
# the reason.
set -u
source "$(dirname "$0")/../../tools/lib/root.sh"
runner=$1
who=${2:-caller}
work=$(mktemp -d)
marker="towers-isolated-check-$$"
outer=0
cleanup() {
    [ "$outer" -gt 0 ] && kill "$outer" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
status=0

fail() {
    echo "FAIL: $*" >&2
    status=1
}

# A process of the caller's, that a command in a PID namespace must not see.
bash -c "exec -a $marker sleep 300" &
outer=$!

# What the command reports of where it runs. The marker comes in the
# environment, and grep is given a pattern that does not match itself.
export ISOLATED_MARKER=$marker
probe='echo "net $(readlink /proc/self/ns/net) pid $(readlink /proc/self/ns/pid)"
echo "links $(ip -o link show | wc -l) lo $(ip -o link show lo | grep -c "[<,]UP[,>]")"
echo "init $(tr "\0" " " </proc/1/cmdline)"
grep -l "[t]${ISOLATED_MARKER#t}" /proc/[0-9]*/cmdline 2>/dev/null | sed "s/^/seen /"
exit 7'

own_net=$(readlink /proc/self/ns/net)
own_pid=$(readlink /proc/self/ns/pid)

# run WHO RUNNER OPTION [AS...]: the probe through RUNNER (with OPTION,
# --pid or none), run as WHO by AS.
run() {
    local who=$1 runner=$2 option=$3
    shift 3
    report=$("$@" "$runner" $option "$work/lock" bash -c "$probe" 2>"$work/err")
    [ $? -eq 7 ] || fail "$who $option: the command's status did not come back: $(cat "$work/err")"
    ! grep -qF "net $own_net " <<<"$report" || fail "$who $option: the caller's network namespace"
    grep -qx "links 1 lo 1" <<<"$report" || fail "$who $option: not only a loopback, up: $report"
}

# check WHO RUNNER [AS...]
check() {
    local who=$1 runner=$2
    shift 2
    run "$who" "$runner" "" "$@"
    grep -qF "pid $own_pid" <<<"$report" || fail "$who: a PID namespace without --pid"
    grep -q "^seen " <<<"$report" || fail "$who: the caller's process is not seen without --pid"
    run "$who" "$runner" --pid "$@"
    ! grep -qF "pid $own_pid" <<<"$report" || fail "$who --pid: the caller's PID namespace"
    grep -q "^init .*run-isolated.sh --init" <<<"$report" ||
        fail "$who --pid: the namespace's init is not the runner: $report"
    ! grep -q "^seen " <<<"$report" || fail "$who --pid: the command sees the caller's processes"
    [ $status -ne 0 ] || echo "$who: isolated, with and without --pid"
}

skip() {
    echo "SKIP: $*" >&2
    exit 77
}

if [ "$who" = nobody ]; then
    if [ "$(id -u)" -ne 0 ]; then
        skip "$(id -un) is an ordinary user, checked as the caller; becoming nobody is root's"
    fi
    machine_root || skip "becoming nobody needs root on this machine, and uid 0 here is not:" \
        "a user namespace (uid map $(echo $(cat /proc/self/uid_map))), which does not map nobody"
    command -v setpriv >/dev/null || skip "running the sandbox as nobody needs setpriv (util-linux)"
    "$runner" --probe && "$runner" --pid --probe || skip "no namespace can be made here"
    # nobody may not read the source tree: a copy where it can.
    copy=$work/nobody
    mkdir "$copy"
    cp "$runner" "$copy/run-isolated.sh"
    chmod 755 "$work" "$copy" "$copy/run-isolated.sh"
    check nobody "$copy/run-isolated.sh" setpriv --reuid=65534 --regid=65534 --clear-groups
    exit $status
fi

if "$runner" --probe && "$runner" --pid --probe; then
    check "$(id -un)" "$runner"
else
    echo "no namespace can be made here: only the fallback is checked"
fi

# No namespace: an unshare that always fails, first on PATH.
mkdir "$work/bin"
printf '#!/bin/sh\nexit 1\n' >"$work/bin/unshare"
chmod +x "$work/bin/unshare"
for pid in "" --pid; do
    report=$(PATH=$work/bin:$PATH "$runner" $pid "$work/lock" \
        bash -c 'flock -n "$0" true || echo locked; exit 7' "$work/lock" 2>"$work/err")
    result=$?
    [ $result -eq 7 ] || fail "fallback $pid: status $result, not the command's"
    [ "$report" = locked ] || fail "fallback $pid: the command ran without the lock"
    [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q "no network namespace can be made here" "$work/err" ||
        fail "fallback $pid: not one line saying so: $(cat "$work/err")"
done
[ $status -ne 0 ] || echo "without namespaces: $(cat "$work/err")"
exit $status
