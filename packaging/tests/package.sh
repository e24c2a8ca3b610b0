#!/bin/bash
# SPDX-License-Identifier: MIT
# The Debian package's checks, one step per call, for CTest:
#
#   package.sh build BUILD_DIR         makes the package with cpack
#   package.sh lintian BUILD_DIR       Debian's checker: no error, no warning
#   package.sh contents BUILD_DIR      what it holds, and that each file is valid
#   package.sh install BUILD_DIR       installs it with apt-get
#   package.sh installed ARCH          the installed programs and their status
#   package.sh remove                  removes it again
set -u

step=$1
shift

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif sudo -n true 2>/dev/null; then
        sudo -n "$@"
    else
        fail "installing a package needs root or sudo without a password"
    fi
}

package_file() {
    local debs=("$1"/packages/towers_*.deb)
    [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single package in $1/packages"
    echo "${debs[0]}"
}

case "$step" in
build)
    rm -rf "$1/packages"
    (cd "$1" && cpack --config CPackConfig.cmake) || fail "cpack"
    deb=$(package_file "$1")
    echo "made $deb"
    ;;
lintian)
    deb=$(package_file "$1")
    output=$(lintian --info --display-info --fail-on error,warning "$deb" 2>&1)
    status=$?
    echo "lintian $(lintian --version | head -n 1) on $(basename "$deb"):"
    echo "${output:-(nothing to report)}"
    [ $status -eq 0 ] || fail "lintian reports errors or warnings"
    ! grep -qE '^[EW]: ' <<<"$output" || fail "lintian reports errors or warnings"
    ;;
contents)
    deb=$(package_file "$1")
    files=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's#^\./#/#')
    for wanted in /usr/games/towers /usr/games/towers-play \
        /usr/share/man/man6/towers.6.gz /usr/share/man/man6/towers-play.6.gz \
        /usr/share/doc/towers/copyright /usr/share/doc/towers/changelog.gz \
        /usr/share/applications/towers.desktop \
        /usr/share/icons/hicolor/scalable/apps/towers.svg \
        /usr/share/metainfo/io.github.towers_hanoi.towers.metainfo.xml; do
        grep -qx "$wanted" <<<"$files" || fail "the package lacks $wanted"
    done
    root=$(mktemp -d)
    trap 'rm -rf "$root"' EXIT
    dpkg-deb -x "$deb" "$root"
    desktop-file-validate "$root/usr/share/applications/towers.desktop" ||
        fail "desktop-file-validate"
    [ -z "$(desktop-file-validate "$root/usr/share/applications/towers.desktop" 2>&1)" ] ||
        fail "desktop-file-validate has hints"
    appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml ||
        fail "appstreamcli validate"
    for page in "$root"/usr/share/man/man6/*.6.gz; do
        warnings=$(MANROFFSEQ='' LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
    done
    zcat "$root/usr/share/doc/towers/changelog.gz" | head -n 1 |
        grep -q "^towers ($(dpkg-deb -f "$deb" Version)) " || fail "changelog version"
    echo "the package holds every file, and each one is valid"
    ;;
install)
    deb=$(package_file "$1")
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
        --no-install-recommends "$(readlink -f "$deb")" || fail "apt-get install"
    ;;
installed)
    arch=$1
    [ "$(dpkg-query -W -f='${Architecture} ${db:Status-Abbrev}' towers)" = "$arch ii " ] ||
        fail "towers:$arch is not installed"
    "$(dirname "$0")/../../tests/scripts/architecture.sh" "$arch" /usr/games/towers \
        /usr/games/towers-play || fail "the installed programs are not built for $arch"
    grep -qx "Exec=towers" /usr/share/applications/towers.desktop || fail "desktop entry"
    /usr/games/towers-play --version || fail "towers-play --version"
    ;;
remove)
    if dpkg-query -W -f='${db:Status-Abbrev}' towers 2>/dev/null | grep -q '^ii'; then
        as_root env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q towers ||
            fail "apt-get remove"
    fi
    [ ! -e /usr/games/towers ] || fail "/usr/games/towers is still there"
    ;;
*)
    echo "usage: $0 build|lintian|contents|install|installed|remove ..." >&2
    exit 2
    ;;
esac
