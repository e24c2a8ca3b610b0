#!/bin/bash
# SPDX-License-Identifier: MIT
# The player's code as a reviewer reads it, in Markdown: its lines by file,
# its ten longest functions and what `duplicates` finds in it.
#
#   bench/grading/code-figures.sh [FOLDER]     (default: player/ beside bench/)
#
# A function's length is counted by universal-ctags from the line its
# definition starts on to the line of its closing brace, both included;
# a lambda long enough to be listed is listed apart, and is counted in the
# function that holds it too.
set -euo pipefail
folder=${1:-$(dirname "$0")/../../player}
cd "$folder"

echo "### Lines of player/ by file (\`wc -l\`)"
echo
echo "| file | lines |"
echo "|---|---|"
mapfile -t sources < <(find . -type f \( -name '*.cpp' -o -name '*.h' \) | sed 's|^\./||' | sort)
for source in "${sources[@]}"; do
    echo "| $source | $(wc -l < "$source") |"
done
echo "| all ${#sources[@]} files | $(cat -- "${sources[@]}" | wc -l) |"
echo

echo "### The ten longest functions (universal-ctags: definition to closing brace)"
echo
echo "| lines | function | where |"
echo "|---|---|---|"
ctags -x --_xformat="%{end}|%n|%F|%{scope}|%N" --kinds-C++=f --fields=+neZ \
        --languages=C++ -R . \
    | awk -F'|' '{ scope = ($4 ~ /^__anon/ || $4 == "") ? "" : $4 "::";
                   name = ($5 ~ /^__anon/) ? "(a lambda)" : $5;
                   print $1 - $2 + 1, scope name, $3 ":" $2 "-" $1 }' \
    | sort -k1,1nr -k3 | head -10 \
    | awk '{ where = $NF; $NF = ""; length_ = $1; $1 = "";
             sub(/^ +/, ""); sub(/ +$/, ""); print "| " length_ " | `" $0 "` | " where " |" }'
echo

echo "### \`duplicates --most 40\`"
echo
echo '```'
duplicates --repo . --most 40
echo '```'
