#!/bin/sh
# scripts/run on a build that is up to date prints nothing of its own: with
# --real --version the only line is the program's answer.
#   run_quiet.sh SOURCE_DIR BUILD_DIR
set -eu
out=$(BUILD_DIR=$2 QT_QPA_PLATFORM=offscreen "$1/scripts/run" --real --version 2>&1)
printf '%s\n' "$out"
case "$out" in
"qarn5rs "[0-9]*.[0-9]*) ;;
*) echo "FAIL: more than the program's answer" >&2; exit 1 ;;
esac
[ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || { echo "FAIL: more than one line" >&2; exit 1; }
