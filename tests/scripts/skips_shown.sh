#!/bin/sh
# scripts/test's filter over ctest's output: the test cases that skipped are
# named with their reasons, taken from ctest's log, before ctest's closing
# lines, which stay last and whole; with none skipped the output is ctest's.
#   skips_shown.sh SOURCE_DIR
set -eu
awkfile=$1/scripts/test.d/skips.awk
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cat >"$tmp/out" <<'OUT'
Test project /build
    Start 1: tst_a
1/2 Test #1: tst_a ............   Passed    0.10 sec
2/2 Test #2: tst_b ............   Passed    0.20 sec

100% tests passed, 0 tests failed out of 2

Total Test time (real) =   0.30 sec
OUT
cat >"$tmp/log" <<'LOG'
1/2 Test: tst_a
Output:
----------------------------------------------------------
PASS   : TestA::one()
SKIP   : TestA::full(disk) needs a mount namespace of its own (root) for a small tmpfs
   Loc: [tst_a.cpp(12)]
<end of output>
2/2 Test: tst_b
Output:
----------------------------------------------------------
SKIP   : TestB::initTestCase() needs Xvfb and xwininfo
<end of output>
LOG
awk -v logfile="$tmp/log" -f "$awkfile" <"$tmp/out" >"$tmp/shown"
cat "$tmp/shown"
cat >"$tmp/want" <<'WANT'
Test project /build
    Start 1: tst_a
1/2 Test #1: tst_a ............   Passed    0.10 sec
2/2 Test #2: tst_b ............   Passed    0.20 sec

2 test cases skipped:
  TestA::full(disk) needs a mount namespace of its own (root) for a small tmpfs
  TestB::initTestCase() needs Xvfb and xwininfo

100% tests passed, 0 tests failed out of 2

Total Test time (real) =   0.30 sec
WANT
cmp -s "$tmp/shown" "$tmp/want" || { diff "$tmp/want" "$tmp/shown" >&2 || true; fail "not as expected"; }
# Nothing skipped: ctest's output unchanged.
grep -v '^SKIP' "$tmp/log" >"$tmp/noskip"
awk -v logfile="$tmp/noskip" -f "$awkfile" <"$tmp/out" >"$tmp/shown"
cmp -s "$tmp/shown" "$tmp/out" || fail "output changed though nothing skipped"
echo "ok"
