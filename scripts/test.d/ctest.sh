#!/bin/sh
# Runs ctest in the current directory with the arguments given, on all
# cores, and names the test cases that skipped before ctest's closing
# lines (skips.awk); exits with ctest's status.
#   ctest.sh [CTEST ARGUMENTS...]
here=$(cd "$(dirname "$0")" && pwd)
status=$(mktemp)
trap 'rm -f "$status"' EXIT
{
    rc=0
    ctest --output-on-failure -j"$(nproc)" "$@" || rc=$?
    echo "$rc" >"$status"
} | awk -v logfile=Testing/Temporary/LastTest.log -f "$here/skips.awk"
exit "$(cat "$status")"
