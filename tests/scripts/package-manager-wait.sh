#!/bin/bash
# SPDX-License-Identifier: MIT
# package-manager-wait.sh PROFILE: while another process holds the package
# manager's locks (as apt-get and dpkg take them: fcntl locks on dpkg's
# two lock files), install-dependencies.sh PROFILE waits, says what it
# waits for, and carries on once they are let go of; held past its bound,
# it stops with one line saying why. Needs root, as it takes dpkg's own
# locks, for a few seconds.
set -u
source=$(cd "$(dirname "$0")/../.." && pwd)
source "$source/tools/lib/package-manager.sh"
profile=$1
work=$(mktemp -d)
holder=0
stop_holder() {
    [ "$holder" -gt 0 ] && kill "$holder" 2>/dev/null
    wait "$holder" 2>/dev/null
    holder=0
}
trap 'stop_holder; rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

[ "$(id -u)" -eq 0 ] || fail "taking dpkg's locks needs root"

# hold SECONDS: takes both locks, as dpkg does, writes "held" once it has
# them and lets go after SECONDS.
hold() {
    python3 - "$1" "$work/held" <<'EOF' &
import fcntl, sys, time
files = [open(name, "a") for name in ("/var/lib/dpkg/lock-frontend", "/var/lib/dpkg/lock")]
for file in files:
    fcntl.lockf(file, fcntl.LOCK_EX)
open(sys.argv[2], "w").write("held\n")
time.sleep(float(sys.argv[1]))
EOF
    holder=$!
    # The machine's own package manager may be busy first: let it finish.
    for _ in $(seq 600); do
        [ -s "$work/held" ] && break
        sleep 0.1
    done
    [ -s "$work/held" ] || fail "the locks could not be taken within a minute"
}

# Held for 3 s, waited for up to 60: it waits and succeeds.
wait_for_package_manager || exit 1
hold 3
TOWERS_PACKAGE_MANAGER_WAIT=60 "$source/tools/install-dependencies.sh" "$profile" \
    </dev/null >"$work/out" 2>"$work/err"
status=$?
holder_ended=no
kill -0 "$holder" 2>/dev/null || holder_ended=yes
cat "$work/out" "$work/err"
[ $status -eq 0 ] || fail "install-dependencies.sh ended with status $status while waiting"
grep -q "waiting for the package manager, up to 60 s: process $holder (python3) holds /var/lib/dpkg/lock" \
    "$work/out" || fail "it did not say what it waited for"
grep -q "the package manager is free after" "$work/out" || fail "it did not say when it went on"
[ $holder_ended = yes ] || fail "it went on while the locks were still held"
stop_holder
rm -f "$work/held"

# Held for 60 s, waited for up to 2: it stops, in one line, saying why.
hold 60
TOWERS_PACKAGE_MANAGER_WAIT=2 "$source/tools/install-dependencies.sh" "$profile" \
    </dev/null >"$work/out" 2>"$work/err"
status=$?
cat "$work/out" "$work/err"
[ $status -ne 0 ] || fail "install-dependencies.sh succeeded with the locks held past its bound"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "it did not stop with one line on standard error"
grep -q "the package manager is still busy after 2 s (process $holder (python3) holds /var/lib/dpkg/lock" \
    "$work/err" || fail "its line does not say why"
kill -0 "$holder" 2>/dev/null || fail "the locks were let go of before it stopped"
echo "install-dependencies.sh $profile waits for a busy package manager, and stops past its bound"
