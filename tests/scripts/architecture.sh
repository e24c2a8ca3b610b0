#!/bin/bash
# SPDX-License-Identifier: MIT
# architecture.sh ARCH FILE...: each file is an ELF executable for ARCH
# (amd64 or i386), read from its ELF header itself rather than from any
# one version of file(1)'s wording.
set -u

case "${1:-}" in
    amd64) want_class=2 want_machine=62 ;; # ELFCLASS64, EM_X86_64
    i386) want_class=1 want_machine=3 ;;   # ELFCLASS32, EM_386
    *) echo "usage: $0 amd64|i386 FILE..." >&2; exit 2 ;;
esac
shift

status=0
for file in "$@"; do
    file=$(readlink -f "$file")
    magic=$(od -An -c -N4 "$file" 2>/dev/null | tr -d ' ')
    class=$(od -An -tu1 -j4 -N1 "$file" | tr -d ' ')
    data=$(od -An -tu1 -j5 -N1 "$file" | tr -d ' ')
    machine=$(od -An -tu2 -j18 -N2 --endian=little "$file" | tr -d ' ')
    if [ "$magic" != '177ELF' ] || [ "$data" != 1 ] || [ "$class" != "$want_class" ] ||
        [ "$machine" != "$want_machine" ]; then
        echo "$file: ELF class $class, machine $machine; wanted class $want_class, machine $want_machine" >&2
        status=1
    fi
done
exit $status
