#!/bin/bash
# SPDX-License-Identifier: MIT
# results-count.sh: the closing line of the test scripts
# (tools/lib/results.sh) counts CTest's own JUnit file as CTest means it:
# a skip (SKIP_RETURN_CODE) apart, named with the reason it gave, never
# as passed nor failed; a test not run because a test it needs failed,
# and a status that only looks like a skip (77 without SKIP_RETURN_CODE),
# as failed.
set -u
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/project" "$work/tree/build"
cat >"$work/project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(counted NONE)
enable_testing()
add_test(NAME passes COMMAND true)
add_test(NAME skips COMMAND sh -c "echo 'SKIP: no root <here> & \"there\"' >&2; exit 77")
set_tests_properties(skips PROPERTIES SKIP_RETURN_CODE 77 FIXTURES_SETUP skipped)
add_test(NAME after_a_skip COMMAND true)
set_tests_properties(after_a_skip PROPERTIES FIXTURES_REQUIRED skipped)
add_test(NAME fails COMMAND false)
set_tests_properties(fails PROPERTIES FIXTURES_SETUP failed)
add_test(NAME after_a_failure COMMAND true)
set_tests_properties(after_a_failure PROPERTIES FIXTURES_REQUIRED failed)
add_test(NAME exits_77 COMMAND sh -c "exit 77")
CMAKE
cmake -S "$work/project" -B "$work/tree/build/counted" >/dev/null || exit 1
ctest --test-dir "$work/tree/build/counted" --output-junit junit.xml >/dev/null 2>&1
ctest_status=$?

summary=$(cd "$work/tree" && source "$source/tools/lib/results.sh" &&
    count_results counted "$ctest_status" && summarise)
summary_status=$?
echo "$summary"
status=0
wanted=("skipped: counted/skips: no root <here> & \"there\"" "tests: 2 passed, 3 failed, 1 skipped")
if [ "$summary" != "$(printf '%s\n' "${wanted[@]}")" ]; then
    echo "FAIL: wanted:" >&2
    printf '%s\n' "${wanted[@]}" >&2
    status=1
fi
[ $summary_status -ne 0 ] || { echo "FAIL: the summary succeeded with tests failed" >&2; status=1; }

# Passed and skipped alone: the summary succeeds, and still counts the skip.
ctest --test-dir "$work/tree/build/counted" -R '^(passes|skips|after_a_skip)$' \
    --output-junit junit.xml >/dev/null 2>&1
ctest_status=$?
summary=$(cd "$work/tree" && source "$source/tools/lib/results.sh" &&
    count_results counted "$ctest_status" && summarise)
summary_status=$?
echo "$summary"
[ $summary_status -eq 0 ] || { echo "FAIL: the summary failed with only a skip" >&2; status=1; }
[ "$(tail -n 1 <<<"$summary")" = "tests: 2 passed, 0 failed, 1 skipped" ] ||
    { echo "FAIL: wanted tests: 2 passed, 0 failed, 1 skipped" >&2; status=1; }
exit $status
