#!/bin/sh
# scripts/test.d/opento.sh, which scripts/test-as-user runs: a user reaches
# a tree below directories closed to them (two, one inside the other), in a
# mount namespace of its own, and outside it they stay closed and untouched.
# Root only: opento.sh runs as root (exit 77, skipped, otherwise).
#   opento_closed.sh SOURCE_DIR
set -eu
src=$1
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: only root runs opento.sh"
    exit 77
fi
fail() { echo "FAIL: $*" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/closed/tree" "$tmp/closed/other"
echo inside >"$tmp/closed/tree/file"
chmod 755 "$tmp/closed/tree"
chmod 644 "$tmp/closed/tree/file"
chmod 700 "$tmp" "$tmp/closed"
as_nobody() { setpriv --reuid=65534 --regid="$(id -g nobody)" --clear-groups "$@"; }
if as_nobody cat "$tmp/closed/tree/file" >/dev/null 2>&1; then
    fail "the tree is reachable without opento.sh: the test proves nothing"
fi
out=$(unshare --mount --propagation private sh "$src/scripts/test.d/opento.sh" nobody "$tmp/closed/tree" -- \
    setpriv --reuid=65534 --regid="$(id -g nobody)" --clear-groups cat "$tmp/closed/tree/file") ||
    fail "opento.sh did not open the way"
[ "$out" = inside ] || fail "read '$out', not the file"
[ "$(stat -c %a "$tmp")" = 700 ] && [ "$(stat -c %a "$tmp/closed")" = 700 ] ||
    fail "the closed directories changed outside the namespace"
[ -d "$tmp/closed/other" ] || fail "the closed directory lost an entry outside the namespace"
if grep -qF "$tmp" /proc/self/mountinfo; then fail "a mount is left outside the namespace"; fi
echo ok
