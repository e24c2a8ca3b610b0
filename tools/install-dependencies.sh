#!/bin/bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages the project needs, and only those that are
# missing: as root through apt-get, otherwise through sudo. The names are
# the same on Debian 12 and Debian 13: none of the libraries that Debian 13
# renamed (the t64 ones) is named, only the -dev packages that pull them.
#
#   install-dependencies.sh run    what building and starting the window needs
#   install-dependencies.sh all    everything the x86 builds and the tests need
#   install-dependencies.sh arm    that, and the arm64 and armhf builds: cross
#                                  compilers, the toolkit for both, and qemu
#   install-dependencies.sh xvfb   the private X server harness/run-with-xvfb.sh
#                                  starts, for a machine without a display
#   install-dependencies.sh sudo   what tools/test-callers.sh makes its user with
#   install-dependencies.sh --list PROFILE   prints the profile's packages
#
# Root is asked of the machine (tools/lib/root.sh): as root, or through
# sudo without a password; from a terminal sudo may ask for the password.
# Where none of these can, it prints the commands to run as root.
#
# While another program installs or updates packages it waits its turn
# (tools/lib/package-manager.sh), before it even reads what is installed.
set -euo pipefail
source "$(dirname "$0")/lib/package-manager.sh"

list=no
if [ "${1:-}" = --list ]; then
    list=yes
    shift
fi
profile=${1:-all}

run_packages=(
    cmake ninja-build g++ scdoc dpkg-dev
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins
)
all_packages=(
    "${run_packages[@]}"
    # Qt 5.15, and both toolkits for 32-bit x86
    qtbase5-dev qtbase5-dev-tools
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
    # a JUnit reader no one here wrote, for the grading reports
    python3-junitparser
    # the benchmarks count system calls and instructions
    strace valgrind
    # the locales the decoding tests generate into the build tree
    locales
)
arm_packages=(
    "${all_packages[@]}"
    crossbuild-essential-arm64 crossbuild-essential-armhf
    qt6-base-dev:arm64 qt6-qpa-plugins:arm64 qtbase5-dev:arm64 libxcb1-dev:arm64
    qt6-base-dev:armhf qt6-qpa-plugins:armhf qtbase5-dev:armhf libxcb1-dev:armhf
    qt6-wayland:arm64 qt6-wayland:armhf qtwayland5:arm64 qtwayland5:armhf
    # the user-mode emulator, which the ARM builds name by its path:
    # nothing is registered with binfmt_misc, so binfmt-support is not needed
    qemu-user-static util-linux
)
xvfb_packages=(xvfb)
sudo_packages=(sudo passwd util-linux)

case "$profile" in
    run) wanted=("${run_packages[@]}") ;;
    all) wanted=("${all_packages[@]}") ;;
    arm) wanted=("${arm_packages[@]}") ;;
    xvfb) wanted=("${xvfb_packages[@]}") ;;
    sudo) wanted=("${sudo_packages[@]}") ;;
    *) echo "usage: $0 [--list] [run|all|arm|xvfb|sudo]" >&2; exit 2 ;;
esac
if [ $list = yes ]; then
    printf '%s\n' "${wanted[@]}"
    exit 0
fi

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

wait_for_package_manager

missing=()
for package in "${wanted[@]}"; do
    installed "$package" || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

# The foreign architectures the missing packages are for.
foreign=()
for package in "${missing[@]}"; do
    case "$package" in
        *:*)
            architecture=${package#*:}
            [[ " ${foreign[*]} " == *" $architecture "* ]] || foreign+=("$architecture")
            ;;
    esac
done

if find_root; then
    as_root=("${root_prefix[@]}")
elif [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null 2>&1 && [ -t 0 ] &&
    echo "Installing needs root: sudo asks for $(id -un)'s password" && sudo -v; then
    as_root=(sudo)
else
    echo "These Debian packages are missing: ${missing[*]}" >&2
    echo "They are not installed from here: $root_missing." >&2
    echo "Install them as root with:" >&2
    for architecture in "${foreign[@]}"; do
        echo "    dpkg --add-architecture $architecture" >&2
    done
    echo "    apt-get update && apt-get install ${missing[*]}" >&2
    exit 1
fi

for architecture in "${foreign[@]}"; do
    if ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
        wait_for_package_manager
        "${as_root[@]}" dpkg --add-architecture "$architecture"
    fi
done
echo "Installing: ${missing[*]}"
wait_for_package_manager
"${as_root[@]}" apt-get update -q
wait_for_package_manager
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends "${apt_lock_wait[@]}" "${missing[@]}"
