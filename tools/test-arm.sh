#!/bin/bash
# SPDX-License-Identifier: MIT
# test-arm.sh [WORKFLOW...]: installs what the ARM builds need and is
# missing (install-dependencies.sh arm: cross compilers, the toolkit for
# arm64 and armhf, qemu), then runs their CMake workflows one after the
# other: Qt 6 and Qt 5.15 for arm64 and armhf, and the arm64 and armhf
# packages (made, checked with lintian, installed, played and removed).
# By default all six:
# qt6-arm64 qt5-arm64 qt6-armhf qt5-armhf package-arm64 package-armhf.
#
# An ARM build builds the programs and the tests that stay in their
# process, which run under qemu's user-mode emulator. The tests that start
# the programs are the x86-64 build's of the same toolkit, pointed at the
# ARM programs through wrappers that run them under qemu; so the x86-64
# builds are brought up to date first. Each ARM window's log is compared
# with theirs. Ends with the count of CTest's own results, and exits
# non-zero when a build or a test failed.
#
# Safe to run as root on one's own machine: each workflow runs in PID and
# network namespaces of its own (harness/run-isolated.sh --pid), the
# kernel's binfmt_misc is neither read nor changed, and the package tests
# stop rather than replace a towers package that is installed.
#
# An ordinary user's namespaces would be those of a user namespace, where
# the user is uid 0 without being root and sudo gives nothing: the package
# tests would skip. Where sudo gives root without a password, root makes
# the namespaces instead and the workflow runs in them as the user again,
# whose sudo works there as it does outside; without it the package tests
# that install are skipped, with the reason.
set -uo pipefail
cd "$(dirname "$0")/.."
source tools/lib/root.sh

workflows=("$@")
[ ${#workflows[@]} -gt 0 ] ||
    workflows=(qt6-arm64 qt5-arm64 qt6-armhf qt5-armhf package-arm64 package-armhf)

tools/install-dependencies.sh arm || exit 1
mkdir -p build

# The x86-64 builds of the toolkits the workflows are for.
hosts=()
for workflow in "${workflows[@]}"; do
    case "$workflow" in
        qt5-*) host=qt5-x86_64 ;;
        *) host=qt6-x86_64 ;;
    esac
    [[ " ${hosts[*]} " == *" $host "* ]] || hosts+=("$host")
done
for host in "${hosts[@]}"; do
    started=$SECONDS
    { cmake --preset "$host" && cmake --build --preset "$host"; } >"build/$host.host.log" 2>&1 ||
        { cat "build/$host.host.log"; echo "the $host build did not build"; exit 1; }
    echo "--- the $host build, whose tests start the ARM programs, built in $((SECONDS - started)) s"
done

# guarded LOCKFILE COMMAND...: COMMAND in the PID and network namespaces,
# made by root where sudo can, and run as this user.
guarded() {
    harness/run-isolated.sh --pid "$@"
}
if ! machine_root && command -v sudo >/dev/null && machine_root sudo -n; then
    echo "--- the namespaces are made through sudo, and the workflows run in them as $(id -un)"
    mapfile -d '' -t environment < <(env -0)
    guarded() {
        local lockfile=$1
        shift
        sudo -n env "${environment[@]}" harness/run-isolated.sh --pid "$lockfile" \
            setpriv --reuid="$(id -u)" --regid="$(id -g)" --init-groups -- "$@"
    }
fi

source tools/lib/results.sh
for workflow in "${workflows[@]}"; do
    rm -f "build/$workflow/junit.xml"
    started=$SECONDS
    guarded "build/$workflow.lock" cmake --workflow --preset "$workflow" >"build/$workflow.log" 2>&1
    status=$?
    echo "=== $workflow"
    cat "build/$workflow.log"
    echo "=== $workflow: $((SECONDS - started)) s (status $status)"
    count_results "$workflow" "$status"
done

summarise
