#!/bin/sh
# scripts/deps run by a normal user, with stand-ins for sudo and apt-get:
#  - no sudo, or a sudo that will not let the user in (not in sudoers): it
#    names what is missing and the one command to run as root, and fails,
#    without trying to install anything;
#  - a sudo that lets the user in: it installs through it, and says a few
#    lines of progress, not apt's line for each package;
#  - a sudo that wants the user's password: it asks (sudo apt-get is run).
#   deps_without_root.sh SOURCE_DIR
set -eu
src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
absent=qarn5rs-test-package-that-is-not-installed
run() {
    if [ "$(id -u)" -eq 0 ]; then
        setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"
    else
        "$@"
    fi
}
fail() { echo "FAIL ($case): $*" >&2; exit 1; }
# A copy, since the user may not reach into root's checkout.
cp "$src/scripts/deps" "$tmp/deps"
chmod 755 "$tmp/deps"
# Where the user's scripts/deps keeps its log.
mkdir "$tmp/scratch"
chmod 1777 "$tmp/scratch"
# The calls of the stand-ins, one a line.
calls=$tmp/calls
touch "$calls"
chmod 666 "$calls"
# A PATH with only what the script itself calls, and sudo as the case has it.
for case in "no sudo" "sudo refuses" "sudo lets in" "sudo wants a password"; do
    bin=$tmp/bin-$(echo "$case" | tr ' ' -)
    mkdir "$bin"
    for tool in sh dpkg-query grep id mktemp tail rm; do
        ln -s "$(command -v $tool)" "$bin/$tool"
    done
    ln -s /bin/true "$bin/true" # not the shell's own, which command -v names
    case "$case" in
    "sudo refuses")
        printf '#!/bin/sh\necho "sudo $*" >>%s\necho "Sorry, user nobody may not run sudo on this host." >&2\nexit 1\n' \
            "$calls" >"$bin/sudo" ;;
    "sudo lets in")
        printf '#!/bin/sh\necho "sudo $*" >>%s\n[ "$1" = -n ] && shift\nexec "$@"\n' "$calls" >"$bin/sudo"
        # apt-get as it talks with -qq: dpkg's lines for each package.
        printf '#!/bin/sh\necho "apt-get $*" >>%s\nfor p in a b c d e f g h; do\n  echo "Selecting previously unselected package $p."\n  echo "Unpacking $p (1.0) ..."\n  echo "Setting up $p (1.0) ..."\ndone\n' \
            "$calls" >"$bin/apt-get" ;;
    "sudo wants a password")
        printf '#!/bin/sh\necho "sudo $*" >>%s\n[ "$1" = -n ] && echo "sudo: a password is required" >&2\nexit 1\n' \
            "$calls" >"$bin/sudo" ;;
    esac
    for fake in sudo apt-get; do [ -f "$bin/$fake" ] && chmod 755 "$bin/$fake"; done
    : >"$calls"
    status=0
    run env -i PATH="$bin" TMPDIR="$tmp/scratch" QARN5RS_EXTRA_DEPS=$absent sh "$tmp/deps" \
        >"$tmp/out" 2>"$tmp/err" || status=$?
    cat "$tmp/out" "$tmp/err"
    if [ "$case" = "sudo lets in" ]; then
        [ "$status" -eq 0 ] || { cat "$calls"; fail "scripts/deps failed through sudo"; }
        grep -q "^apt-get install .*$absent" "$calls" || fail "nothing installed"
        if grep -q "Unpacking\|Setting up" "$tmp/out" "$tmp/err"; then fail "apt's lines shown"; fi
        [ "$(cat "$tmp/out" "$tmp/err" | wc -l)" -le 5 ] || fail "more than a few lines"
        continue
    fi
    if [ "$case" = "sudo wants a password" ]; then
        [ "$status" -ne 0 ] || fail "scripts/deps exited 0 though sudo failed"
        grep -q "^sudo apt-get update" "$calls" || fail "sudo not tried"
        continue
    fi
    [ "$status" -ne 0 ] || fail "scripts/deps exited 0 with a package missing"
    grep -q "not installed:.* $absent" "$tmp/err" || fail "the missing package is not named"
    grep -q "^  apt-get update && apt-get install -y --no-install-recommends .*$absent" "$tmp/err" ||
        fail "no command to run as root"
    if grep -q "sudo" "$tmp/out" "$tmp/err"; then fail "sudo mentioned"; fi
    [ ! -s "$tmp/out" ] || fail "standard output is not empty"
    if grep -q "apt-get" "$calls"; then fail "tried to install"; fi
done
echo "ok"
