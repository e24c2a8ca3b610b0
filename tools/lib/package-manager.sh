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

# Whether this is the machine's PID namespace.
source "$(dirname "${BASH_SOURCE[0]}")/root.sh"

# package_manager_holder: who holds the first of the locks that is held;
# status 1 when none is, and 2, with the reason, when that cannot be told
# here.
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
        elif [ -n "$holder" ]; then
            echo "another process holds $lock"
            return 0
        fi
        # Seen from the machine's PID namespace, /proc/locks lists every
        # holder.
        machine_processes && continue
        held_elsewhere "$lock"
        case $? in
        0) echo "a process outside this PID namespace holds $lock"; return 0 ;;
        1) ;;
        *) echo "$held_elsewhere_reason"; return 2 ;;
        esac
    done
    return 1
}

# held_elsewhere LOCK: in a PID namespace of its own (an emulated run's,
# a container's), /proc/locks leaves out the locks of processes outside
# it. Whoever may open the lock for writing (root) can ask for the lock
# itself, as dpkg does, and let go of it at once. Status 0 held, 1 free
# (or, for an ordinary user, not listed), 2 when it cannot be asked, with
# held_elsewhere_reason saying why. No sudo is asked: the set-up calls
# none on a machine that has everything.
held_elsewhere_reason=
held_elsewhere() {
    local hides="and this PID namespace hides the machine's processes: whether another program holds it cannot be told"
    if [ ! -w "$1" ]; then
        # An ordinary user may never open it: /proc/locks is all there
        # is, as in the machine's PID namespace, and apt-get waits for
        # the lock on its own besides. uid 0 expects to, and cannot: its
        # user namespace does not map the lock's owner.
        [ "$(id -u)" -eq 0 ] || return 1
        held_elsewhere_reason="$1 cannot be opened by uid 0 of a user namespace, which is not root on the machine, $hides"
        return 2
    fi
    if ! command -v python3 >/dev/null; then
        held_elsewhere_reason="whether another program holds $1 cannot be told in this PID namespace without python3"
        return 2
    fi
    local answer status
    answer=$(python3 -c 'import fcntl, sys
try:
    lock = open(sys.argv[1], "a")
except OSError as error:
    print(error.strerror)
    sys.exit(2)
try:
    fcntl.lockf(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
except OSError:
    sys.exit(0)
sys.exit(1)' "$1" 2>&1)
    status=$?
    if [ $status -gt 1 ]; then
        held_elsewhere_reason="$1 cannot be opened (${answer%%$'\n'*}), $hides"
        return 2
    fi
    return $status
}

# wait_for_package_manager: returns once no lock is held, or fails after
# the bound with the reason on standard error. A lock whose holder cannot
# be told here is said at once, in one line, and not waited for: waiting
# would only end at the bound.
wait_for_package_manager() {
    local bound=${TOWERS_PACKAGE_MANAGER_WAIT:-600} started=$SECONDS holder said=no state
    while true; do
        # Under set -e too: a status of 1 or 2 is an answer.
        state=0
        holder=$(package_manager_holder) || state=$?
        case $state in
        1) break ;;
        2) echo "$0: not waiting for the package manager: $holder" >&2; return 0 ;;
        esac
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
