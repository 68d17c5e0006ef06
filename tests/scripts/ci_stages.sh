#!/bin/bash
# .ci/run's stages (.ci/stages.sh): a stage that fails shows as FAILED in
# the closing table, one that needs it as not run, and the rest still run;
# each row has its wall and CPU time, the table names the cores, and the
# run's status is not 0. One by one (CI_JOBS=1) and side by side.
#   ci_stages.sh SOURCE_DIR
set -eu
src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cat >"$tmp/run" <<EOF
set -u
. "$src/.ci/stages.sh"
stage first -- true
background slow after first -- sleep 1
stage busy -- sh -c 'i=0; while [ \$i -lt 300000 ]; do i=\$((i + 1)); done'
stage broken after first -- false
stage needs-broken after broken -- true
stage later -- sh -c 'echo later ran'
all_passed
EOF
row() { grep -Eq "^$1 +[0-9]+:[0-9.]+ +[0-9]+:[0-9.]+  $2\$" "$tmp/out" || fail "no row: $1 ... $2"; }
for jobs in 1 ""; do
    status=0
    CI_JOBS=$jobs bash "$tmp/run" >"$tmp/out" 2>&1 || status=$?
    cat "$tmp/out"
    [ "$status" -ne 0 ] || fail "a failed stage left the status 0 (CI_JOBS=$jobs)"
    row first passed
    row slow passed
    row broken 'FAILED \(1\)'
    row needs-broken 'not run \(broken FAILED \(1\)\)'
    row later passed
    grep -q '^later ran$' "$tmp/out" || fail "the stage after a failed one did not run"
    # The busy loop's CPU time: at least a tenth of a second.
    grep -Eq '^busy +[0-9]+:[0-9.]+ +([1-9][0-9]*:|0:0*[1-9]|0:0*0\.[1-9])' "$tmp/out" ||
        fail "busy's CPU time is missing"
    grep -Eq "^whole .* on $(nproc) cores" "$tmp/out" || fail "the table does not name the cores"
done
echo ok
