#!/bin/sh
# Runs a test (the program and its arguments) with a home of its own, made
# fresh for the run under $TMPDIR and removed after it: the build tree is
# only read, so that another user may run the suite on the same build, and
# two runs at once do not share a home.
#   ownhome.sh PROGRAM [ARGUMENTS...]
dir=$(mktemp -d "${TMPDIR:-/tmp}/qarn5rs-test.XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
mkdir "$dir/home"
status=0
HOME=$dir/home XDG_STATE_HOME=$dir/home/.local/state XDG_CONFIG_HOME=$dir/home/.config "$@" || status=$?
exit "$status"
