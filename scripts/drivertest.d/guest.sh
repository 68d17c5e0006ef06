# shellcheck shell=sh
# Run inside the guest by its init, from the run folder (/run/dt): the driver
# tests, with what they print going back through the run folder.
export PATH=/usr/local/bin:/usr/bin:/usr/sbin:/bb
# shellcheck source=/dev/null
. /run/dt/env
out=/run/dt/out
cut -d' ' -f1 /proc/uptime >"$out/booted"
i=0
while [ ! -e /dev/ttyUSB0 ] && [ $i -lt 300 ]; do
    sleep 0.1
    i=$((i + 1))
done
export HOME=/root QT_QPA_PLATFORM=offscreen QT_QPA_PLATFORMTHEME='' DRIVERTEST_DIR=/run/dt
# Never the guest's own ttyS0: it is the console.
export QARN5RS_PORTS=COM1=/dev/ttyS1,COM5=/dev/ttyUSB0
cd /root || exit 1
# A hung test still leaves the machine time to report and power off.
timeout -s KILL "${DRIVERTEST_GUEST_LIMIT:-400}" "$build/tests/drivers/tst_drivers" -o "$out/tst_drivers.txt,txt" -maxwarnings 0
echo "$?" >"$out/tst_drivers.rc"
cut -d' ' -f1 /proc/uptime >"$out/finished"
