# SPDX-License-Identifier: MIT
# Sourced by the scripts and tests that need root on the machine itself:
# to install or remove packages, to take dpkg's locks, to run a command as
# another user. uid 0 alone does not say it: inside a user namespace (the
# guard around an emulated run, a rootless container) the caller is uid 0
# and still may not touch a file of the machine's root, nor become another
# user that the namespace does not map. The machine's own user namespace
# maps every uid to itself; any other one maps fewer.

# machine_root [PREFIX...]: status 0 when a command run through PREFIX
# (nothing: this shell itself; sudo -n: sudo without a password) runs as
# root on the machine. Through sudo the answer comes from the command sudo
# starts, so that a sudo that runs at all inside a user namespace is not
# taken for root either.
machine_root() {
    local answer
    answer=$("$@" sh -c 'id -u && cat /proc/self/uid_map' 2>/dev/null) || return 1
    # shellcheck disable=SC2086 # the words, without the map's padding
    [ "$(echo $answer)" = "0 0 0 4294967295" ]
}

# find_root: sets root_prefix to the words that run a command as the
# machine's root: none as root, "sudo -n" where sudo gives root without a
# password. Where neither does, status 1 and root_missing says why.
root_prefix=()
root_missing=
find_root() {
    root_prefix=()
    root_missing=
    if machine_root; then
        return 0
    fi
    if command -v sudo >/dev/null 2>&1 && machine_root sudo -n; then
        root_prefix=(sudo -n)
        return 0
    fi
    if [ "$(id -u)" -eq 0 ]; then
        # shellcheck disable=SC2046 # the map's lines, as words
        root_missing="uid 0 here is not root on the machine: this is a user namespace (uid map $(echo $(cat /proc/self/uid_map)))"
    elif ! command -v sudo >/dev/null 2>&1; then
        root_missing="$(id -un) is not root and there is no sudo"
    else
        root_missing="$(id -un) is not root, and sudo does not give root without a password"
    fi
    return 1
}

# machine_processes: status 0 when this process sees the machine's own
# processes: in the machine's PID namespace, pid 2 is the kernel's thread
# parent, whose own parent is none. In a PID namespace of its own (an
# emulated run's, a container's) pid 2 is an ordinary process or absent.
machine_processes() {
    [ "$(cat /proc/2/comm 2>/dev/null)" = kthreadd ] &&
        [ "$(awk '$1 == "PPid:" { print $2 }' /proc/2/status 2>/dev/null)" = 0 ]
}
