#!/bin/bash
# SPDX-License-Identifier: MIT
# architecture.sh ARCH FILE...: each file is an ELF executable for the
# Debian architecture ARCH (amd64, i386, arm64 or armhf), read from its ELF
# header itself rather than from any one version of file(1)'s wording.
set -u

# ELF class (1: 32-bit, 2: 64-bit) and e_machine of each architecture.
# armhf is also told from armel by the hard-float ABI flag in e_flags.
want_flags=
case "${1:-}" in
    amd64) want_class=2 want_machine=62 ;;  # EM_X86_64
    i386) want_class=1 want_machine=3 ;;    # EM_386
    arm64) want_class=2 want_machine=183 ;; # EM_AARCH64
    armhf) want_class=1 want_machine=40 want_flags=hard-float ;; # EM_ARM
    *) echo "usage: $0 amd64|i386|arm64|armhf FILE..." >&2; exit 2 ;;
esac
shift

# flags FILE CLASS: the ARM EABI version and float ABI from e_flags, which
# sits at byte 36 of a 32-bit header.
flags() {
    local value
    value=$(od -An -tu4 -j36 -N4 --endian=little "$1" | tr -d ' ')
    # EF_ARM_EABI_VER5 in the top byte, EF_ARM_ABI_FLOAT_HARD (0x400).
    if [ $((value >> 24)) -eq 5 ] && [ $((value & 0x400)) -ne 0 ]; then
        echo hard-float
    else
        echo "flags $(printf '0x%08x' "$value")"
    fi
}

status=0
for file in "$@"; do
    file=$(readlink -f "$file")
    magic=$(od -An -c -N4 "$file" 2>/dev/null | tr -d ' ')
    class=$(od -An -tu1 -j4 -N1 "$file" | tr -d ' ')
    data=$(od -An -tu1 -j5 -N1 "$file" | tr -d ' ')
    machine=$(od -An -tu2 -j18 -N2 --endian=little "$file" | tr -d ' ')
    seen_flags=
    [ -z "$want_flags" ] || seen_flags=$(flags "$file")
    if [ "$magic" != '177ELF' ] || [ "$data" != 1 ] || [ "$class" != "$want_class" ] ||
        [ "$machine" != "$want_machine" ] || [ "$seen_flags" != "$want_flags" ]; then
        echo "$file: ELF class $class, machine $machine${seen_flags:+, $seen_flags};" \
            "wanted class $want_class, machine $want_machine${want_flags:+, $want_flags}" >&2
        status=1
    fi
done
exit $status
