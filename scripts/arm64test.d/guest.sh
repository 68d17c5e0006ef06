# shellcheck shell=sh disable=SC2154
# Run inside the arm64 guest, chrooted into its Debian root, from the run
# folder (/run/at): the program on the PL011 with the simulator behind it,
# then the tests of the serial layer, the device logic and the window with
# ctest as root, and the serial layer's as an unprivileged user. What they
# print goes back through the run folder.
export PATH=/usr/local/bin:/usr/bin:/usr/sbin:/bin:/sbin
# root and build (the host's paths), the limit, JOBS.
# shellcheck source=/dev/null
. /run/at/env
out=/run/at/out
cut -d' ' -f1 /proc/uptime >"$out/booted"
export HOME=/root QT_QPA_PLATFORM=offscreen QT_QPA_PLATFORMTHEME='' DRIVERTEST_DIR=/run/at
user=qarn5rs-test
cd /root || exit 1

# Seconds left of the limit: a hung run still leaves the machine time to
# report and power off.
left() {
    n=$((ARM64TEST_GUEST_LIMIT - $(cut -d. -f1 /proc/uptime)))
    echo $((n > 1 ? n : 1))
}

# Runs QTest binary $2 as run $1, bounded by what is left of the limit.
run() {
    name=$1
    shift
    echo "$name" >>"$out/runs"
    timeout -s KILL "$(left)" "$@" -o "$out/$name.txt,txt" -maxwarnings 0
    echo "$?" >"$out/$name.rc"
}

# What the architecture can change: the serial layer (termios, ioctls), the
# device logic's bytes, the window offscreen. The tests that install the
# build (label installs) need the host's cmake configuration.
labels='^(serial|device|app)$'
echo "in the guest: the ctest labels serial, device and app as root, serial as $user; the rest runs natively" >>"$out/notes"

# ctest as run $1, as the user $2 (root: ""), on the labels $3; the test
# cases that skipped are named before its closing lines, as scripts/test does.
suite() {
    name=$1
    echo "$name" >>"$out/runs"
    if [ -z "$2" ]; then
        (cd "$build" && timeout -s KILL "$(left)" ctest -j"$JOBS" -L "$3" -LE '^installs$' --output-on-failure 2>&1)
    else
        (cd "$build" && timeout -s KILL "$(left)" setpriv --reuid="$2" --regid="$2" --clear-groups \
            env HOME=/nonexistent USER="$2" LOGNAME="$2" ctest -j"$JOBS" -L "$3" -LE '^installs$' --output-on-failure 2>&1)
    fi | awk -v logfile="$build/Testing/Temporary/LastTest.log" -f "$root/scripts/test.d/skips.awk" \
        >"$out/$name.txt"
}

i=0
while [ ! -e /dev/ttyAMA0 ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
# COM1 is the PL011, with the simulator on the host's end; nothing else.
QARN5RS_PORTS=COM1=/dev/ttyAMA0 run pl011 "$build/tests/drivers/tst_pl011"

suite ctest-root "" "$labels"

# The user's run gets a tree of its own, as a checkout of its own would be:
# a fresh layer above the share, its build the user's. metacopy: a chown
# copies up only the files' metadata, not their contents.
layer() {
    mkdir -p "/run/upper/$1" "/run/wd/$1"
    mount -t overlay -o "lowerdir=/run/lower/$2,upperdir=/run/upper/$1,workdir=/run/wd/$1,metacopy=on" \
        overlay "$3"
}
layer user tree "$root"
# The tree sits at the host's path, which may be inside a home only its
# owner may enter (a clone in /root): the user must reach it. The disk is
# a throwaway snapshot.
for d in "$root" "$build"; do
    while [ "$d" != / ] && [ "$d" != . ]; do d=$(dirname "$d"); chmod a+x "$d"; done
done
[ ! -d /run/lower/build ] || layer ubuild build "$build"
chown -R "$user:$user" "$build"
suite ctest-user "$user" '^serial$'
# Whatever of the user's still runs outlived its test.
if pgrep -u "$user" >/dev/null; then
    echo "ctest-user-leftovers" >>"$out/runs"
    {
        echo "processes outlived their tests:"
        ps -o pid,ppid,etime,args -u "$user"
    } >"$out/ctest-user-leftovers.txt"
    pkill -KILL -u "$user" || true
fi
cut -d' ' -f1 /proc/uptime >"$out/finished"
