#!/bin/bash
# SPDX-License-Identifier: MIT
# machine-root.sh: uid 0 of a user namespace is not taken for root on the
# machine (tools/lib/root.sh), and what needs that root skips there with
# its reason (status 77) instead of failing or passing: the package
# steps, the sandbox's check as nobody, and the Debian 13 run, which
# refuses in one line. Skipped itself where no user namespace can be made.
set -u
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

fail() {
    echo "FAIL: $*" >&2
    status=1
}

# in_user_namespace COMMAND...: as uid 0 of a user namespace of its own.
in_user_namespace() {
    unshare --user --map-root-user "$@"
}
if ! in_user_namespace true 2>/dev/null; then
    echo "SKIP: no user namespace can be made here" >&2
    exit 77
fi

# The answer of root.sh itself.
answer=$(in_user_namespace bash -c 'source "$1/tools/lib/root.sh"
[ "$(id -u)" -eq 0 ] || { echo "not uid 0"; exit; }
machine_root && echo "machine_root"
find_root && echo "find_root: ${root_prefix[*]}"
echo "missing: $root_missing"' root "$source")
echo "in a user namespace: $answer"
! grep -q '^not uid 0' <<<"$answer" || fail "the user namespace does not make uid 0"
! grep -q '^machine_root' <<<"$answer" || fail "machine_root takes uid 0 of a user namespace for root"
! grep -q '^find_root' <<<"$answer" || fail "find_root finds root in a user namespace: $answer"
grep -q '^missing: uid 0 here is not root on the machine: this is a user namespace' <<<"$answer" ||
    fail "find_root does not say why: $answer"

# skips STATUS ERRORS WHAT: status 77 and a line that starts with SKIP:.
skips() {
    if [ "$1" -ne 77 ] || ! grep -q '^SKIP: ' "$2"; then
        fail "$3: status $1 (wanted 77, a skip), and it said: $(cat "$2")"
    else
        echo "$3 skips: $(grep '^SKIP: ' "$2")"
    fi
}

# The package steps that install, look at, play and remove the package.
build=$work/build
mkdir -p "$build/packages"
: >"$build/packages/towers_1.0.0_amd64.deb"
package=$source/packaging/tests/package.sh
in_user_namespace "$package" install "$build" >"$work/out" 2>"$work/err"
skips $? "$work/err" "package.sh install"
in_user_namespace "$package" installed "$build" amd64 >"$work/out" 2>"$work/err"
skips $? "$work/err" "package.sh installed"
in_user_namespace "$package" play "$build" sh -c 'echo played' >"$work/out" 2>"$work/err"
skips $? "$work/err" "package.sh play"
! grep -q played "$work/out" || fail "package.sh play ran its command with nothing installed"
in_user_namespace "$package" remove >"$work/out" 2>"$work/err"
skips $? "$work/err" "package.sh remove"

# The sandbox's check as nobody, whom the namespace does not map.
in_user_namespace "$source/tests/scripts/isolated.sh" "$source/harness/run-isolated.sh" nobody \
    >"$work/out" 2>"$work/err"
skips $? "$work/err" "the sandbox's check as nobody"

# The Debian 13 run: one line, before it makes anything.
in_user_namespace "$source/tools/test-debian13.sh" >"$work/out" 2>"$work/err"
result=$?
if [ $result -eq 0 ] || [ -s "$work/out" ] || [ "$(wc -l <"$work/err")" -ne 1 ] ||
    ! grep -q 'needs root on this machine' "$work/err"; then
    fail "test-debian13.sh in a user namespace: status $result, and: $(cat "$work/out" "$work/err")"
else
    echo "test-debian13.sh refuses: $(cat "$work/err")"
fi
exit $status
