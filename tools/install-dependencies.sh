#!/bin/bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages the project needs, and only those that are
# missing: as root through apt-get, otherwise through sudo. The names are
# the same on Debian 12 and Debian 13.
#
#   install-dependencies.sh run    what building and starting the window needs
#   install-dependencies.sh all    everything the four builds and the tests need
set -euo pipefail

profile=${1:-all}

run_packages=(
    cmake ninja-build g++ scdoc
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins
)
all_packages=(
    "${run_packages[@]}"
    # Qt 5.15, and both toolkits for 32-bit x86
    qtbase5-dev qtbase5-dev-tools libqt5network5 libqt5test5
    g++-i686-linux-gnu gcc-i686-linux-gnu
    qt6-base-dev:i386 qt6-qpa-plugins:i386 qtbase5-dev:i386
    libxcb1-dev libxcb1-dev:i386
    # the display servers, window manager and platform plugins the tests use
    xvfb xauth weston xwayland openbox
    qt6-wayland qt6-wayland:i386 qtwayland5 qtwayland5:i386
    # the sanitizer build: clang, its runtime and the symbolizer
    clang libclang-rt-dev llvm
    # the packages and their checks
    dpkg-dev lintian desktop-file-utils appstream man-db
    # what the test scripts and the examples run
    procps python3 bsdutils iproute2
    # the locales the decoding tests generate into the build tree
    locales
)

case "$profile" in
    run) wanted=("${run_packages[@]}") ;;
    all) wanted=("${all_packages[@]}") ;;
    *) echo "usage: $0 [run|all]" >&2; exit 2 ;;
esac

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

missing=()
for package in "${wanted[@]}"; do
    installed "$package" || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

needs_i386=no
for package in "${missing[@]}"; do
    case "$package" in *:i386) needs_i386=yes ;; esac
done

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
else
    echo "These Debian packages are missing: ${missing[*]}" >&2
    echo "Install them as root with:" >&2
    [ $needs_i386 = yes ] && echo "    dpkg --add-architecture i386" >&2
    echo "    apt-get update && apt-get install ${missing[*]}" >&2
    exit 1
fi

if [ $needs_i386 = yes ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${as_root[@]}" dpkg --add-architecture i386
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends "${missing[@]}"
