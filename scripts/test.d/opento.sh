#!/bin/sh
# Run as root in a mount namespace of its own (unshare --mount
# --propagation private): makes the paths given reachable for a user to
# whom a directory above them is closed (a clone in /root, say), then runs
# the command. Each such directory becomes, in this namespace only, a tmpfs
# that holds nothing but the way on to the paths; nothing on the machine
# changes.
#   opento.sh USER PATH... -- COMMAND...
set -e
user=$1
shift
paths=""
while [ "$1" != -- ]; do paths="$paths $1"; shift; done
shift
can_enter() { setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups test -x "$1"; }
# The directories above the paths, from the top down.
above=$(for p in $paths; do
    d=$(dirname "$p")
    while [ "$d" != / ]; do echo "$d"; d=$(dirname "$d"); done
done | sort -u)
keep=$(mktemp -d /run/qarn5rs-opento.XXXXXX)
for a in $above; do
    can_enter "$a" && continue
    # The entries of $a on the way to the paths, kept aside meanwhile.
    n=0
    for p in $paths; do
        case $p in "$a"/*) ;; *) continue ;; esac
        rest=${p#"$a"/}
        child=${rest%%/*}
        [ -e "$keep/$child" ] && continue
        mkdir "$keep/$child"
        mount --bind "$a/$child" "$keep/$child"
        n=$((n + 1))
    done
    [ "$n" -gt 0 ] || continue
    mount -t tmpfs -o mode=755 qarn5rs-opento "$a"
    for c in "$keep"/*; do
        mkdir "$a/${c##*/}"
        mount --move "$c" "$a/${c##*/}"
        rmdir "$c"
    done
done
rmdir "$keep"
exec "$@"
