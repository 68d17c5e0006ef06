# shellcheck shell=bash
# Sourced by drivertest after host.sh: remote ports on the machine's real
# lines. The guest's ser2net serves the 16550 and the FTDI adapter over
# RFC 2217 on its address in QEMU's user-mode network; QEMU forwards each
# to a port on the host's 127.0.0.1 that the kernel picks at start-up, and
# tst_remoteuart runs on the host against them, its cuts served as the
# guest's are. The network is restricted: the guest reaches nothing, and
# only the forwards reach it.
kServedAddress=10.0.2.15
declare -A kServedPort=([uart]=2217 [usb]=2218)

# QEMU's arguments for the network and its forwards.
served_network() {
    local fwd="" line
    for line in "${kServedPort[@]}"; do fwd="$fwd,hostfwd=tcp:127.0.0.1:0-$kServedAddress:$line"; done
    printf '%s\n' -netdev "user,id=net,restrict=on$fwd" -device virtio-net-pci,netdev=net
}

# The port on 127.0.0.1 that QEMU forwards to the guest's port $1.
forwarded_port() {
    # "  TCP[HOST_FORWARD]   9       127.0.0.1 41359       10.0.2.15  7000 ..."
    hmp "info usernet" | awk -v to="$1" -v at="$kServedAddress" \
        '$1 == "TCP[HOST_FORWARD]" && $3 == "127.0.0.1" && $5 == at && $6 == to { print $4; exit }'
}

# REMOTE: the guest's server is up; tst_remoteuart runs on the host, with
# a home of its own, no sysfs or /dev of the host's, and its log among the
# guest's. The guest waits for the answer.
serve_remote() {
    local out="$work/out" uart usb pid line token verb arg rc=0
    uart=$(forwarded_port "${kServedPort[uart]}")
    usb=$(forwarded_port "${kServedPort[usb]}")
    if [ -z "$uart" ] || [ -z "$usb" ]; then
        echo "drivertest: QEMU names no forward to the served lines" >"$out/remote.txt"
        return 0
    fi
    rm -f "$work/remote.err"
    mkfifo "$work/remote.err"
    env QT_QPA_PLATFORM=offscreen QT_QPA_PLATFORMTHEME='' LANG=C.UTF-8 LC_ALL='' LC_MESSAGES='' LANGUAGE='' \
        QARN5RS_SYSFS="$work/no-sysfs" QARN5RS_DEV="$work/no-dev" DRIVERTEST_DIR="$work" DRIVERTEST_BOOT=host \
        QARN5RS_PORTS="COM1=rfc2217://127.0.0.1:$uart,COM5=rfc2217://127.0.0.1:$usb" \
        timeout -k 5 150 sh "$root/tests/support/ownhome.sh" "$build/tests/drivers/tst_remoteuart" \
        -o "$out/remote.txt,txt" -maxwarnings 0 >/dev/null 2>"$work/remote.err" &
    pid=$!
    children+=("$pid")
    # In this shell, not a subshell: each cut moves the cut mark.
    while IFS= read -r line; do
        case $line in
        @@*)
            read -r token verb arg <<<"${line#@@}"
            [ "$verb" = CUT ] && serve "$token" "$verb" "$arg"
            ;;
        *) printf '%s\n' "$line" >>"$work/remote.log" ;;
        esac
    done <"$work/remote.err"
    wait "$pid" || rc=$?
    forget_child "$pid"
    echo "$rc" >"$out/remote.rc"
}
