#!/bin/bash
# SPDX-License-Identifier: MIT
# quiet-setup.sh PROFILE...: on a machine that has every package, the
# set-up that the README's commands run first (install-dependencies.sh with
# PROFILE) calls neither apt-get nor sudo: stand-ins for both, first on
# PATH, record any call and fail it.
set -u
source=$(cd "$(dirname "$0")/../.." && pwd)
stand_ins=$(mktemp -d)
trap 'rm -rf "$stand_ins"' EXIT
for tool in apt-get sudo; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\nexit 1\n' "$tool" "$stand_ins" >"$stand_ins/$tool"
    chmod +x "$stand_ins/$tool"
done

status=0
for profile in "$@"; do
    rm -f "$stand_ins/calls"
    PATH=$stand_ins:$PATH "$source/tools/install-dependencies.sh" "$profile" </dev/null
    result=$?
    if [ -s "$stand_ins/calls" ]; then
        echo "FAIL: install-dependencies.sh $profile called: $(tr '\n' ';' <"$stand_ins/calls")" >&2
        status=1
    elif [ $result -ne 0 ]; then
        echo "FAIL: install-dependencies.sh $profile ended with status $result" >&2
        status=1
    else
        echo "install-dependencies.sh $profile: nothing to install, no apt-get, no sudo"
    fi
done
exit $status
