#!/bin/bash
# SPDX-License-Identifier: MIT
# package-manager-wait.sh PROFILE: while another process holds the package
# manager's locks (as apt-get and dpkg take them: fcntl locks on dpkg's
# two lock files), install-dependencies.sh PROFILE waits, says what it
# waits for, and carries on once they are let go of; held past its bound,
# it stops with one line saying why. Where it cannot read the locks nor
# see who holds them (a user namespace inside a PID namespace of its own),
# it says so in one line at once and does not wait for them. Taking dpkg's
# locks, for a few seconds, needs root on the machine or sudo without a
# password; without either the test is skipped (status 77) with the reason.
set -u
source=$(cd "$(dirname "$0")/../.." && pwd)
source "$source/tools/lib/package-manager.sh"
profile=$1
work=$(mktemp -d)
holder=0
locker=0
stop_holder() {
    touch "$work/release"
    [ "$holder" -gt 0 ] && wait "$holder" 2>/dev/null
    holder=0
    rm -f "$work/held" "$work/release"
}
trap 'stop_holder; rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if ! find_root; then
    echo "SKIP: taking dpkg's locks needs root on this machine, and $root_missing" >&2
    exit 77
fi

# hold SECONDS: takes both locks as root, as dpkg does, writes its pid once
# it has them, and lets go once told to (the file release) or after
# SECONDS. holder is the process that started it, locker the one that holds.
hold() {
    "${root_prefix[@]}" python3 - "$1" "$work/held" "$work/release" <<'PYTHON' &
import fcntl, os, sys, time
files = [open(name, "a") for name in ("/var/lib/dpkg/lock-frontend", "/var/lib/dpkg/lock")]
for file in files:
    fcntl.lockf(file, fcntl.LOCK_EX)
with open(sys.argv[2] + ".new", "w") as held:
    held.write(f"{os.getpid()}\n")
os.rename(sys.argv[2] + ".new", sys.argv[2])
end = time.monotonic() + float(sys.argv[1])
while time.monotonic() < end and not os.path.exists(sys.argv[3]):
    time.sleep(0.05)
PYTHON
    holder=$!
    # The machine's own package manager may be busy first: let it finish.
    for _ in $(seq 600); do
        [ -s "$work/held" ] && break
        sleep 0.1
    done
    [ -s "$work/held" ] || fail "the locks could not be taken within a minute"
    locker=$(cat "$work/held")
}

# locks_held: the holder has not let go yet.
locks_held() {
    [ -s "$work/held" ] && [ ! -e "$work/release" ] && [ -d "/proc/$locker" ]
}

# Held for 3 s, waited for up to 60: it waits and succeeds.
wait_for_package_manager || exit 1
hold 3
TOWERS_PACKAGE_MANAGER_WAIT=60 "$source/tools/install-dependencies.sh" "$profile" \
    </dev/null >"$work/out" 2>"$work/err"
status=$?
holder_ended=no
locks_held || holder_ended=yes
cat "$work/out" "$work/err"
[ $status -eq 0 ] || fail "install-dependencies.sh ended with status $status while waiting"
grep -q "waiting for the package manager, up to 60 s: process $locker (python3) holds /var/lib/dpkg/lock" \
    "$work/out" || fail "it did not say what it waited for"
grep -q "the package manager is free after" "$work/out" || fail "it did not say when it went on"
[ $holder_ended = yes ] || fail "it went on while the locks were still held"
stop_holder

# Held for 60 s, waited for up to 2: it stops, in one line, saying why.
hold 60
TOWERS_PACKAGE_MANAGER_WAIT=2 "$source/tools/install-dependencies.sh" "$profile" \
    </dev/null >"$work/out" 2>"$work/err"
status=$?
cat "$work/out" "$work/err"
[ $status -ne 0 ] || fail "install-dependencies.sh succeeded with the locks held past its bound"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "it did not stop with one line on standard error"
grep -q "the package manager is still busy after 2 s (process $locker (python3) holds /var/lib/dpkg/lock" \
    "$work/err" || fail "its line does not say why"
locks_held || fail "the locks were let go of before it stopped"

# Still held, seen as root from a PID namespace of its own, where
# /proc/locks does not list the holder: root asks for the lock itself.
if machine_root && ! unshare --pid --fork --mount-proc true 2>/dev/null; then
    # A chroot's root is no mount point to mount a /proc of its own under.
    echo "no PID namespace with its own /proc can be made here: the holder outside one is not checked"
elif machine_root; then
    TOWERS_PACKAGE_MANAGER_WAIT=2 unshare --pid --fork --mount-proc \
        "$source/tools/install-dependencies.sh" "$profile" </dev/null >"$work/out" 2>"$work/err"
    status=$?
    cat "$work/out" "$work/err"
    [ $status -ne 0 ] && grep -q "still busy after 2 s (a process outside this PID namespace holds /var/lib/dpkg/lock" \
        "$work/err" || fail "in a PID namespace of its own, root did not see the locks held"
fi

# Still held, seen from a user namespace in a PID namespace of its own,
# where the locks cannot be opened (their owner is not mapped) and their
# holder is not listed: it says so in one line and goes on at once, well
# before its bound (it ends before the locks are let go of). nobody runs
# it from a copy it can read, where this is root.
as_nobody=()
tools=$source/tools
if machine_root; then
    command -v setpriv >/dev/null || fail "no setpriv to run the check as nobody"
    mkdir -p "$work/copy"
    cp -r "$source/tools" "$work/copy/tools"
    chmod -R a+rX "$work"
    tools=$work/copy/tools
    as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
if ! "${as_nobody[@]}" unshare --user --map-root-user --pid --fork --mount-proc true 2>/dev/null; then
    echo "no user namespace can be made here: the unreadable locks are not checked"
else
    TOWERS_PACKAGE_MANAGER_WAIT=30 "${as_nobody[@]}" unshare --user --map-root-user --pid --fork \
        --mount-proc "$tools/install-dependencies.sh" "$profile" </dev/null >"$work/out" 2>"$work/err"
    status=$?
    cat "$work/out" "$work/err"
    locks_held || fail "the locks were let go of before it went on: it waited for them"
    [ $status -eq 0 ] || fail "install-dependencies.sh ended with status $status where it cannot see the locks"
    [ "$(wc -l <"$work/err")" -eq 1 ] &&
        grep -q "not waiting for the package manager: /var/lib/dpkg/lock-frontend cannot be opened" "$work/err" ||
        fail "it did not say in one line that it cannot tell"
    ! grep -q "waiting for the package manager, up to" "$work/out" ||
        fail "it waited for a lock it cannot read, as if it were busy"
fi
echo "install-dependencies.sh $profile waits for a busy package manager, stops past its bound," \
    "and says at once when it cannot tell"
