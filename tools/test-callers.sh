#!/bin/bash
# SPDX-License-Identifier: MIT
# test-callers.sh: the tests whose behaviour depends on who runs them, run
# again as the callers CI is not: once as an ordinary user with sudo
# without a password, made for the run and removed afterwards, and once
# in a PID namespace without the machine's processes (where /proc/locks
# and the PIDs a test sees are the namespace's). Those tests are the
# package tests, the sandbox's own (isolation_runner and its check as
# nobody), the player's namespace tests (tst_playertest, and the hostile
# solvers' table, tst_playersandbox), test-arm.sh's
# way into its namespaces, and the Debian 13 script's refusal. It runs
# what tools/test-all.sh and tools/test-arm.sh built, and builds nothing
# new; build/ belongs to the user meanwhile, and to its owner again after.
# Needs root on the machine; ends with the count of CTest's results.
set -uo pipefail
cd "$(dirname "$0")/.."
source tools/lib/root.sh
source tools/lib/results.sh

if ! machine_root; then
    echo "$0: making a user and its sudo needs root on this machine" >&2
    exit 1
fi
tools/install-dependencies.sh sudo || exit 1

user=towers-check
sudoers=/etc/sudoers.d/$user
tree=$PWD
opened=()
build_owner=

cleanup() {
    local directory
    [ -z "$build_owner" ] || chown -R "$build_owner" build
    for directory in "${opened[@]}"; do
        chmod o-x "$directory"
    done
    rm -f "$sudoers"
    if id "$user" >/dev/null 2>&1 && ! userdel --remove "$user" 2>/dev/null; then
        echo "$0: the user $user could not be removed: userdel --remove $user" >&2
    fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if id "$user" >/dev/null 2>&1; then
    echo "$0: a user $user is already there: remove it first (userdel --remove $user)" >&2
    trap - EXIT
    exit 1
fi
useradd --create-home --user-group --shell /bin/bash "$user" || exit 1
echo "$user ALL=(ALL) NOPASSWD: ALL" >"$sudoers"
chmod 440 "$sudoers"
visudo -cqf "$sudoers" || exit 1

# The user reaches the tree through every folder above it, and writes in
# the builds it runs.
directory=$tree
while [ "$directory" != / ]; do
    if ! setpriv --reuid="$user" --regid="$user" --init-groups test -x "$directory"; then
        chmod o+x "$directory" && opened+=("$directory")
    fi
    directory=$(dirname "$directory")
done
mkdir -p build/callers
build_owner=$(stat -c %u:%g build)
chown -R "$user:$user" build

# as_user COMMAND...: as the user, in a login's environment.
as_user() {
    setpriv --reuid="$user" --regid="$user" --init-groups \
        env -i HOME="/home/$user" USER="$user" LOGNAME="$user" PATH="$PATH" LANG=C.UTF-8 \
        CI="${CI:-}" "$@" </dev/null
}
# in_pid_namespace COMMAND...: in a PID namespace of its own, with its /proc.
in_pid_namespace() {
    unshare --pid --fork --kill-child --mount-proc "$@"
}

# run NAME BUILD REGEX [PREFIX...]: the tests of BUILD that REGEX names,
# through PREFIX, counted as NAME.
run() {
    local name=$1 build=$2 regex=$3
    shift 3
    if [ ! -f "build/$build/CTestTestfile.cmake" ]; then
        echo "=== $name: build/$build is not there: run tools/test-all.sh and tools/test-arm.sh first"
        broken+=("$name")
        return
    fi
    local started=$SECONDS results=$tree/build/callers/$name.junit.xml
    rm -f "$results"
    "$@" ctest --test-dir "build/$build" -R "$regex" --output-on-failure \
        --output-junit "$results" >"build/callers/$name.log" 2>&1
    local status=$?
    echo "=== $name"
    cat "build/callers/$name.log"
    echo "=== $name: $((SECONDS - started)) s (status $status)"
    count_results "$name" "$status" "$results"
}

namespace_tests='^(isolation_runner|isolation_runner_nobody|tst_playertest|tst_playersandbox)$'
run user-qt6-x86_64 qt6-x86_64 "$namespace_tests" as_user
run user-package-amd64 package-amd64 '^package_' as_user
run pid-qt6-x86_64 qt6-x86_64 "$namespace_tests" in_pid_namespace
run pid-qt6-sanitize qt6-sanitize '^(tst_playertest|tst_playersandbox)$' in_pid_namespace
# The package tests that read dpkg's locks; installing is the same there.
run pid-package-amd64 package-amd64 '^package_(quiet_setup|busy_package_manager)$' in_pid_namespace

# test-arm.sh as the user: its namespaces made through sudo, and the
# arm64 package installed, played and removed in them.
started=$SECONDS
as_user tools/test-arm.sh package-arm64 >build/callers/user-test-arm.log 2>&1
status=$?
echo "=== user-test-arm"
cat build/callers/user-test-arm.log
echo "=== user-test-arm: $((SECONDS - started)) s (status $status)"
grep -q "^--- the namespaces are made through sudo" build/callers/user-test-arm.log ||
    { echo "test-arm.sh did not make its namespaces through sudo"; broken+=(user-test-arm); }
count_results user-test-arm "$status" "$tree/build/package-arm64/junit.xml"

# The Debian 13 run refuses an ordinary user, and uid 0 of a user
# namespace, at once and in one line, before it makes anything.
for who in user namespace; do
    prefix=(as_user)
    [ $who = user ] || prefix=(as_user unshare --user --map-root-user)
    "${prefix[@]}" tools/test-debian13.sh >build/callers/debian13-$who.out 2>build/callers/debian13-$who.err
    status=$?
    if [ $status -ne 0 ] && [ ! -s build/callers/debian13-$who.out ] &&
        [ "$(wc -l <build/callers/debian13-$who.err)" -eq 1 ] &&
        grep -q "needs root on this machine" build/callers/debian13-$who.err; then
        echo "=== the Debian 13 run refuses the $who: $(cat build/callers/debian13-$who.err)"
        passed=$((passed + 1))
    else
        echo "=== the Debian 13 run did not refuse the $who in one line (status $status):"
        cat build/callers/debian13-$who.out build/callers/debian13-$who.err
        failed=$((failed + 1))
    fi
done

summarise
