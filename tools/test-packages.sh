#!/bin/bash
# Builds the Debian packages of the Qt 6 builds (amd64 and i386), installs
# each one with apt-get, plays the installed programs under Xvfb (the
# window, and towers-play solve 3 against it, its log lines checked) and
# removes the package again. Expects tools/test-all.sh to have built both.
set -uo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
else
    echo "test-packages: installing a package needs root or sudo" >&2
    exit 1
fi

tests=build/qt6-x86_64/tests
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
passed=0
failed=0

check() {
    local name=$1
    shift
    if "$@"; then
        echo "PASS package: $name"
        passed=$((passed + 1))
    else
        echo "FAIL package: $name"
        failed=$((failed + 1))
    fi
}

installed_run() {
    env XDG_RUNTIME_DIR="$runtime" TOWERS_PROGRAM=/usr/bin/towers \
        TOWERS_PLAY_PROGRAM=/usr/bin/towers-play tests/run-with-xvfb.sh "$@"
}

for preset in qt6-x86_64 qt6-i386; do
    (cd "build/$preset" && cpack >/dev/null 2>&1) || { echo "FAIL package: cpack in $preset"; failed=$((failed + 1)); continue; }
    deb=$(ls "build/$preset"/towers_*.deb)
    arch=$(dpkg-deb -f "$deb" Architecture)
    echo "=== package $deb"
    if ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
            apt-get install -y -q "./$deb" >"$runtime/apt.log" 2>&1; then
        cat "$runtime/apt.log"
        echo "FAIL package: $arch installs"
        failed=$((failed + 1))
        continue
    fi
    check "$arch package installed" \
        test "$(dpkg-query -W -f='${Architecture} ${db:Status-Abbrev}' towers)" = "$arch ii "
    case $arch in
        i386) machine="Intel 80386" ;;
        *) machine="x86-64" ;;
    esac
    check "$arch programs built for $machine" \
        bash -c "file -L /usr/bin/towers /usr/bin/towers-play | grep -c '$machine' | grep -qx 2"
    check "$arch desktop entry and icon" \
        bash -c 'grep -qx "Exec=towers" /usr/share/applications/towers.desktop &&
                 test -f /usr/share/icons/hicolor/scalable/apps/towers.svg &&
                 test "$(command -v towers)" = /usr/bin/towers'
    check "$arch window" installed_run "$tests/tst_program" -silent
    check "$arch towers-play solve 3" installed_run "$tests/tst_player" "solve:3 disks" -silent
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q towers >/dev/null 2>&1
    check "$arch removed" test ! -e /usr/bin/towers
done

echo "packages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
