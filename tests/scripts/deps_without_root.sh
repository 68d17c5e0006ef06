#!/bin/sh
# scripts/deps run by a normal user on a machine without sudo: it names what
# is missing and the one command to run as root, and fails, without trying
# to install anything.
#   deps_without_root.sh SOURCE_DIR
set -eu
src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
# A PATH with only what the script itself calls: no sudo, no apt-get.
mkdir "$tmp/bin"
for tool in sh dpkg-query grep id; do
    ln -s "$(command -v $tool)" "$tmp/bin/$tool"
done
absent=qarn5rs-test-package-that-is-not-installed
run() {
    if [ "$(id -u)" -eq 0 ]; then
        setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"
    else
        "$@"
    fi
}
# A copy, since the user may not reach into root's checkout.
cp "$src/scripts/deps" "$tmp/deps"
chmod 755 "$tmp/deps"
status=0
run env -i PATH="$tmp/bin" QARN5RS_EXTRA_DEPS=$absent sh "$tmp/deps" \
    >"$tmp/out" 2>"$tmp/err" || status=$?
cat "$tmp/out" "$tmp/err"
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$status" -ne 0 ] || fail "scripts/deps exited 0 with a package missing"
grep -q "not installed:.* $absent" "$tmp/err" || fail "the missing package is not named"
grep -q "^  apt-get update && apt-get install -y --no-install-recommends .*$absent" "$tmp/err" ||
    fail "no command to run as root"
if grep -q "sudo" "$tmp/out" "$tmp/err"; then fail "sudo mentioned"; fi
[ ! -s "$tmp/out" ] || fail "standard output is not empty"
echo "ok"
