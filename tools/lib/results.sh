# SPDX-License-Identifier: MIT
# Sourced by the test scripts: adds up CMake workflows' test results from
# CTest's own JUnit files, and prints the one summary line they end with.
passed=0
failed=0
broken=()

# count_results WORKFLOW STATUS: STATUS is the workflow's exit status.
count_results() {
    local workflow=$1 status=$2
    local results=build/$workflow/junit.xml
    if [ ! -s "$results" ]; then
        # Configuring or building failed before any test ran.
        broken+=("$workflow")
        return
    fi
    # Every test case in the file carries its status.
    local ran bad
    ran=$(grep -o 'status="run"' "$results" | wc -l)
    bad=$(grep -oE 'status="(fail|notrun)"' "$results" | wc -l)
    passed=$((passed + ran))
    failed=$((failed + bad))
    if [ "$status" -ne 0 ] && [ "$bad" -eq 0 ]; then
        broken+=("$workflow")
    fi
}

# summarise: the closing lines; succeeds when nothing failed.
summarise() {
    [ ${#broken[@]} -eq 0 ] || echo "failed before or outside its tests: ${broken[*]}"
    echo "tests: $passed passed, $failed failed"
    [ "$failed" -eq 0 ] && [ ${#broken[@]} -eq 0 ]
}
