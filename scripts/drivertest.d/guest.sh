# shellcheck shell=sh
# Run inside the guest by its init, from the run folder (/run/dt): the driver
# tests, then the serial layer's own tests on real lines, with what they
# print going back through the run folder.
export PATH=/usr/local/bin:/usr/bin:/usr/sbin:/bb
# shellcheck source=/dev/null
. /run/dt/env
out=/run/dt/out
cut -d' ' -f1 /proc/uptime >"$out/booted"
# The numbers the program gives its ports are kept on the host's side of the
# run folder, so that they outlive the reboot.
export HOME=/root QT_QPA_PLATFORM=offscreen QT_QPA_PLATFORMTHEME='' DRIVERTEST_DIR=/run/dt \
    XDG_STATE_HOME=/run/dt/state
cd /root || exit 1

# Asks the host for something, as the tests do (tests/drivers/hostlink.h),
# and waits for its answer up to $ask_limit tenths of a second (60 s).
asked=0
ask_host() {
    asked=$((asked + 1))
    token="sh$DRIVERTEST_BOOT-$asked"
    printf '\n@@%s %s\n' "$token" "$*"
    i=0
    while [ ! -e "/run/dt/ack/$token" ] && [ $i -lt "${ask_limit:-600}" ]; do
        sleep 0.1
        i=$((i + 1))
    done
}

# Runs test binary $2 as run $1; what is left of the limit bounds it, so a
# hung test still leaves the machine time to report and power off.
run() {
    name=$1
    shift
    echo "$name" >>"$out/runs"
    left=$((DRIVERTEST_GUEST_LIMIT - $(cut -d. -f1 /proc/uptime)))
    timeout -s KILL "$left" "$@" -o "$out/$name.txt,txt" -maxwarnings 0
    echo "$?" >"$out/$name.rc"
}

# The short machine whose kernel console is its only 16550, ttyS2, and
# which has no USB (scripts/drivertest.d/console.sh).
if [ "${DRIVERTEST_MACHINE:-}" = console ]; then
    run console "$build/tests/drivers/tst_console"
    cut -d' ' -f1 /proc/uptime >"$out/finished"
    exit 0
fi
i=0
while [ $i -lt 300 ]; do
    [ -e /dev/ttyUSB0 ] && [ -e /dev/ttyUSB2 ] && [ -e /dev/ttyUSB4 ] && [ -e /dev/ttyUSB6 ] && break
    sleep 0.1
    i=$((i + 1))
done
[ $i -lt 300 ] || echo "guest: after 30 s only $(echo /dev/ttyUSB*)"

# The second boot: the host has moved and added adapters; their numbers.
if [ "${DRIVERTEST_BOOT:-1}" = 2 ]; then
    ask_host REBOOTED
    run numbers-after-reboot "$build/tests/drivers/tst_numbers"
    cut -d' ' -f1 /proc/uptime >"$out/finished"
    exit 0
fi

# COM1 is the machine's one 16550 (ttyS1; ttyS0 has no UART behind it) and
# COM5 the adapter at the first USB port; both have the simulator on the
# host's end.
QARN5RS_PORTS=COM1=/dev/ttyS1,COM5=/dev/ttyUSB0 run drivers "$build/tests/drivers/tst_drivers"
run return "$build/tests/drivers/tst_return"
# The 16550 and the adapter served by ser2net on the guest's address in
# QEMU's user-mode network, for tst_remoteuart on the host (forwarded to its
# 127.0.0.1). The server opens each line at 115200,e,7,2, so that the
# program's settings show in the trace as its own.
serve_lines() {
    nic=""
    for n in /sys/class/net/*; do [ "${n##*/}" = lo ] || nic=${n##*/}; done
    { [ -n "$nic" ] && ip addr add "$served_address/24" dev "$nic" && ip link set "$nic" up; } ||
        { echo "guest: no network for the served lines"; return 0; }
    printf '%s\n' "connection: &uart" \
        "  accepter: telnet(rfc2217),tcp,$served_address,$served_uart" \
        "  connector: serialdev,/dev/ttyS1,115200e72,local" \
        "connection: &usb" \
        "  accepter: telnet(rfc2217),tcp,$served_address,$served_usb" \
        "  connector: serialdev,/dev/ttyUSB0,115200e72,local" >/tmp/ser2net.yaml
    # -n: in the foreground; -u: no lock files.
    ser2net -n -u -c /tmp/ser2net.yaml -P /tmp/ser2net.pid &
    server=$!
    # Both listening (/proc/net/tcp: state 0A).
    i=0
    while [ "$(awk '$4 == "0A"' /proc/net/tcp | grep -c -e ":$(printf %04X "$served_uart") " -e ":$(printf %04X "$served_usb") ")" -lt 2 ] &&
        [ $i -lt 100 ]; do
        sleep 0.1
        i=$((i + 1))
    done
    echo remote >>"$out/runs"
    ask_limit=1800 ask_host REMOTE
    kill "$server"
    wait "$server"
}
serve_lines
# Wired in pairs by the machine: ttyUSB1 to ttyUSB2 and ttyUSB3 to ttyUSB4,
# adapters of the same model, which the host's evidence leaves out by their
# address.
lines=/dev/ttyUSB1=/dev/ttyUSB2,/dev/ttyUSB3=/dev/ttyUSB4
for t in serial/tst_serialcomm device/tst_receive device/tst_commands e2e/tst_dialogue; do
    QARN5RS_TEST_LINES=$lines run "${t#*/}-ftdi" "$build/tests/$t"
done
run numbers "$build/tests/drivers/tst_numbers"
# Then once more after a reboot, with the machine recabled.
ask_host REBOOT
: >"$out/reboot"
