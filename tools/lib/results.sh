# SPDX-License-Identifier: MIT
# Sourced by the test scripts: adds up CMake workflows' test results from
# CTest's own JUnit files, and prints the one summary line they end with.
# A test that skipped itself (its SKIP_RETURN_CODE, shown as skipped in the
# JUnit file) is counted apart, with the reason it gave; a test not run
# because one it needs failed counts as failed.
passed=0
failed=0
skipped=0
broken=()
skips=()

# count_results WORKFLOW STATUS [FILE]: STATUS is the workflow's exit
# status, FILE its JUnit file when not build/WORKFLOW/junit.xml.
count_results() {
    local workflow=$1 status=$2
    local results=${3:-build/$workflow/junit.xml}
    if [ ! -s "$results" ]; then
        # Configuring or building failed before any test ran.
        broken+=("$workflow")
        return
    fi
    # Every test case in the file carries its status; one not run carries
    # why: its own skip (SKIP_RETURN_CODE=, SKIP_REGULAR_EXPRESSION) or a
    # test it needs that failed. The reason a skip gives is its line that
    # starts with SKIP:.
    local ran=0 bad=0 skip=0
    while IFS=$'\t' read -r kind name reason; do
        case $kind in
        run) ran=$((ran + 1)) ;;
        skip) skip=$((skip + 1)); skips+=("$workflow/$name: ${reason:-no reason given}") ;;
        *) bad=$((bad + 1)) ;;
        esac
    done < <(awk '
        function flush() { if (name != "") print kind "\t" name "\t" reason; name = "" }
        /<testcase / {
            flush()
            match($0, /name="[^"]*"/); name = substr($0, RSTART + 6, RLENGTH - 7)
            match($0, /status="[^"]*"/); status = substr($0, RSTART + 8, RLENGTH - 9)
            kind = status == "run" ? "run" : "bad"; reason = ""
        }
        name != "" && status == "notrun" && /<skipped message="SKIP_(RETURN_CODE|REGULAR_EXPRESSION)/ { kind = "skip" }
        name != "" && kind == "skip" && reason == "" && /SKIP: / { reason = $0; sub(/.*SKIP: /, "", reason)
            gsub(/&lt;/, "<", reason); gsub(/&gt;/, ">", reason); gsub(/&quot;/, "\"", reason); gsub(/&amp;/, "\\&", reason) }
        END { flush() }' "$results")
    passed=$((passed + ran))
    failed=$((failed + bad))
    skipped=$((skipped + skip))
    if [ "$status" -ne 0 ] && [ "$bad" -eq 0 ]; then
        broken+=("$workflow")
    fi
}

# summarise: the closing lines; succeeds when nothing failed.
summarise() {
    local skip
    for skip in "${skips[@]}"; do
        echo "skipped: $skip"
    done
    [ ${#broken[@]} -eq 0 ] || echo "failed before or outside its tests: ${broken[*]}"
    echo "tests: $passed passed, $failed failed, $skipped skipped"
    [ "$failed" -eq 0 ] && [ ${#broken[@]} -eq 0 ]
}
