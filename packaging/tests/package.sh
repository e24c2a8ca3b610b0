#!/bin/bash
# SPDX-License-Identifier: MIT
# The Debian package's checks, one step per call, for CTest:
#
#   package.sh build BUILD_DIR ARCH    makes the package with cpack
#   package.sh lintian BUILD_DIR       Debian's checker: no error, no warning
#   package.sh contents BUILD_DIR ARCH what it holds, and that each file is valid
#   package.sh install BUILD_DIR       installs it with apt-get
#   package.sh installed BUILD_DIR ARCH [PLAYER]
#                                      the installed programs and their status;
#                                      PLAYER runs the installed player (for
#                                      another processor: under its emulator)
#   package.sh play BUILD_DIR COMMAND...  runs COMMAND, which plays the
#                                      installed programs
#   package.sh remove                  removes it again
#
# ARCH is the Debian architecture the build is for. Every step keeps its
# temporary files in a folder of its own under the build tree and removes
# it, so that nothing is left in the machine's temporary folder.
#
# Installing and removing need root on the machine: as root, or through
# sudo without a password (tools/lib/root.sh). Without either they are
# skipped (status 77, CTest's skip) with the reason, and so are the steps
# that look at the installed package, since there is none.
set -u
# Another program installing packages is waited for, bounded.
source "$(dirname "$0")/../../tools/lib/package-manager.sh"

step=$1
shift

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

skip() {
    echo "SKIP: $*" >&2
    exit 77
}

# need_root: root_prefix runs a command as root, or the step is skipped.
need_root() {
    find_root || skip "$step: installing or removing a package needs root on this machine," \
        "and $root_missing: run the package tests as root, or as a user whose sudo asks no password"
}

as_root() {
    "${root_prefix[@]}" "$@"
}

# What the install step skipped for: the steps after it skip too.
skipped_install() {
    echo "$1/package-install-skipped"
}

# need_installed BUILD_DIR: skipped when the install step was.
need_installed() {
    [ ! -s "$(skipped_install "$1")" ] || skip "$step: nothing is installed: $(cat "$(skipped_install "$1")")"
}

# One id names the desktop entry, the icon and the AppStream entry.
id=io.github.towers_hanoi.towers

# private_temporary BUILD_DIR: TMPDIR becomes a fresh folder under the
# build tree for this step and its tools, removed when the step ends.
private_temporary() {
    mkdir -p "$1/tmp"
    TMPDIR=$(mktemp -d "$1/tmp/package-$step.XXXXXX")
    export TMPDIR
    trap 'rm -rf "$TMPDIR"' EXIT
}

package_file() {
    local debs=("$1"/packages/towers_*.deb)
    [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single package in $1/packages"
    echo "${debs[0]}"
}

case "$step" in
build)
    private_temporary "$1"
    rm -rf "$1/packages"
    # dpkg-shlibdeps looks for the libraries of the architecture it is told.
    (cd "$1" && DEB_HOST_ARCH=$2 cpack --config CPackConfig.cmake) || fail "cpack"
    deb=$(package_file "$1")
    echo "made $deb"
    ;;
lintian)
    machine_temporary=${TMPDIR:-/tmp}
    private_temporary "$1"
    touch "$TMPDIR/started"
    deb=$(package_file "$1")
    output=$(lintian --info --display-info --fail-on error,warning "$deb" 2>&1)
    status=$?
    echo "lintian $(lintian --version | head -n 1) on $(basename "$deb"):"
    echo "${output:-(nothing to report)}"
    [ $status -eq 0 ] || fail "lintian reports errors or warnings"
    ! grep -qE '^[EW]: ' <<<"$output" || fail "lintian reports errors or warnings"
    # lintian honours TMPDIR: what it leaves (its ELF caches) is in ours,
    # and goes with it; none of it in the machine's temporary folder.
    left=$(find "$TMPDIR" -mindepth 1 -maxdepth 1 ! -name started -printf '%f ')
    echo "lintian left in its temporary folder, now removed: ${left:-nothing}"
    strays=$(find "$machine_temporary" -maxdepth 1 -name 'mldbm-*' -newer "$TMPDIR/started" -printf '%f ')
    [ -z "$strays" ] || fail "lintian left $strays in $machine_temporary"
    ;;
contents)
    private_temporary "$1"
    arch=$2
    deb=$(package_file "$1")
    [ "$(basename "$deb")" = "towers_$(dpkg-deb -f "$deb" Version)_$arch.deb" ] ||
        fail "$(basename "$deb") is not named for $arch"
    [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "Architecture is not $arch"
    # dpkg-shlibdeps found the libraries of this architecture: the
    # toolkit's among them. apt-get resolves them for $arch at install.
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "Depends: $depends"
    grep -qE '(^|, )libqt(6widgets6|5widgets5)' <<<"$depends" ||
        fail "the toolkit's libraries are missing from Depends"
    files=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's#^\./#/#')
    for wanted in /usr/games/towers /usr/games/towers-play \
        /usr/share/man/man6/towers.6.gz /usr/share/man/man6/towers-play.6.gz \
        /usr/share/doc/towers/copyright /usr/share/doc/towers/changelog.gz \
        /usr/share/applications/$id.desktop \
        /usr/share/icons/hicolor/scalable/apps/$id.svg \
        /usr/share/metainfo/$id.metainfo.xml; do
        grep -qx "$wanted" <<<"$files" || fail "the package lacks $wanted"
    done
    root=$TMPDIR/root
    dpkg-deb -x "$deb" "$root"
    desktop=$root/usr/share/applications/$id.desktop
    metainfo=$root/usr/share/metainfo/$id.metainfo.xml
    desktop-file-validate "$desktop" || fail "desktop-file-validate"
    [ -z "$(desktop-file-validate "$desktop" 2>&1)" ] || fail "desktop-file-validate has hints"
    appstreamcli validate --no-net --explain "$metainfo" || fail "appstreamcli validate"
    grep -qx "Icon=$id" "$desktop" || fail "the desktop entry's icon is not $id"
    grep -qF "<id>$id</id>" "$metainfo" || fail "the AppStream id is not $id"
    grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
        fail "the AppStream entry does not launch $id.desktop"
    grep -qF "<icon type=\"stock\">$id</icon>" "$metainfo" || fail "the AppStream icon is not $id"
    for page in "$root"/usr/share/man/man6/*.6.gz; do
        warnings=$(MANROFFSEQ='' LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
    done
    zcat "$root/usr/share/doc/towers/changelog.gz" | head -n 1 |
        grep -q "^towers ($(dpkg-deb -f "$deb" Version)) " || fail "changelog version"
    echo "the package holds every file, and each one is valid"
    ;;
install)
    private_temporary "$1"
    deb=$(package_file "$1")
    rm -f "$(skipped_install "$1")"
    if ! find_root; then
        echo "$root_missing" >"$(skipped_install "$1")"
        need_root
    fi
    wait_for_package_manager || exit 1
    # A towers the user installed is not this test's to replace (another
    # architecture's would be) nor, afterwards, to remove.
    if dpkg-query -W -f='${db:Status-Abbrev}' towers 2>/dev/null | grep -q '^ii'; then
        fail "towers ($(dpkg-query -W -f='${Version} ${Architecture}' towers)) is installed" \
            "on this machine; remove it before the package tests: apt-get remove towers"
    fi
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${apt_lock_wait[@]}" \
        --no-install-recommends "$(readlink -f "$deb")" || fail "apt-get install"
    ;;
installed)
    need_installed "$1"
    arch=$2
    player=${3:-/usr/games/towers-play}
    [ "$(dpkg-query -W -f='${Architecture} ${db:Status-Abbrev}' towers)" = "$arch ii " ] ||
        fail "towers:$arch is not installed"
    "$(dirname "$0")/../../tests/scripts/architecture.sh" "$arch" /usr/games/towers \
        /usr/games/towers-play || fail "the installed programs are not built for $arch"
    grep -qx "Exec=towers" "/usr/share/applications/$id.desktop" || fail "desktop entry"
    "$player" --version || fail "towers-play --version"
    ;;
play)
    need_installed "$1"
    shift
    exec "$@"
    ;;
remove)
    need_root
    wait_for_package_manager || exit 1
    if dpkg-query -W -f='${db:Status-Abbrev}' towers 2>/dev/null | grep -q '^ii'; then
        as_root env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q "${apt_lock_wait[@]}" \
            towers || fail "apt-get remove"
    fi
    [ ! -e /usr/games/towers ] || fail "/usr/games/towers is still there"
    ;;
*)
    echo "usage: $0 build|lintian|contents|install|installed|play|remove ..." >&2
    exit 2
    ;;
esac
