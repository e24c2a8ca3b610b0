# SPDX-License-Identifier: MIT
# Sourced by the scripts that install or remove packages. While another
# program holds the package manager's locks (another apt-get, a software
# centre, the unattended upgrades a fresh Debian desktop runs in its first
# hour), they wait for it, saying what they wait for, instead of failing
# or reading half-installed packages; bounded by
# TOWERS_PACKAGE_MANAGER_WAIT seconds (default 600), then one line says
# why they stop.
#
# apt-get and dpkg lock with fcntl(2), which flock(1) cannot see: the
# kernel's list of them, /proc/locks, names the holder.
package_manager_locks=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock)
# What apt-get is given besides, for a program that takes a lock between
# the wait and apt-get's own start.
apt_lock_wait=(-o DPkg::Lock::Timeout=60)

# package_manager_holder: who holds the first of the locks that is held,
# and status 1 when none is.
package_manager_holder() {
    local lock device holder name
    for lock in "${package_manager_locks[@]}"; do
        [ -e "$lock" ] || continue
        # /proc/locks names a file by its device's major and minor, in
        # hexadecimal, and its inode.
        device=$(stat -L -c '%Hd %Ld %i' "$lock" | { read -r major minor inode
            printf '%02x:%02x:%s' "$major" "$minor" "$inode"; })
        holder=$(awk -v file="$device" '$2 != "->" && $6 == file { print $5; exit }' /proc/locks)
        if [ -n "$holder" ] && [ "$holder" -gt 0 ] &&
            name=$(cat "/proc/$holder/comm" 2>/dev/null); then
            echo "process $holder ($name) holds $lock"
            return 0
        elif [ -n "$holder" ] || held_elsewhere "$lock"; then
            echo "another process holds $lock"
            return 0
        fi
    done
    return 1
}

# held_elsewhere LOCK: in a PID namespace of its own (an emulated run's),
# /proc/locks leaves out the locks of processes outside it; root can ask
# for the lock itself, as dpkg does, and let go of it at once.
held_elsewhere() {
    [ "$(id -u)" -eq 0 ] && command -v python3 >/dev/null || return 1
    ! python3 -c 'import fcntl, sys
fcntl.lockf(open(sys.argv[1], "a"), fcntl.LOCK_EX | fcntl.LOCK_NB)' "$1" 2>/dev/null
}

# wait_for_package_manager: returns once no lock is held, or fails after
# the bound with the reason on standard error.
wait_for_package_manager() {
    local bound=${TOWERS_PACKAGE_MANAGER_WAIT:-600} started=$SECONDS holder said=no
    while holder=$(package_manager_holder); do
        if [ $((SECONDS - started)) -ge "$bound" ]; then
            echo "$0: the package manager is still busy after $bound s ($holder):" \
                "let it finish, then run this again" >&2
            return 1
        fi
        if [ $said = no ]; then
            echo "$0: waiting for the package manager, up to $bound s: $holder"
            said=yes
        fi
        sleep 1
    done
    [ $said = no ] || echo "$0: the package manager is free after $((SECONDS - started)) s"
}
