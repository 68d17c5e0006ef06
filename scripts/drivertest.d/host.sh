# shellcheck shell=bash
# Sourced by drivertest: packages, children, the virtual machine.
# shellcheck source=scripts/drivertest.d/kernel.sh
. "$here/kernel.sh"

apt_get() {
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    # One at a time, as scripts/deps does: stages of .ci/run install side by side.
    $sudo env DEBIAN_FRONTEND=noninteractive flock /run/qarn5rs-apt.lock \
        apt-get -o DPkg::Lock::Timeout=600 "$@"
}

install_packages() {
    local p missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "${me:-drivertest}: installing ${missing[*]}" >&2
    apt_get update -qq || die "apt-get update failed"
    apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null ||
        die "could not install ${missing[*]}"
}

children=()
declare -A sim_pid=()
stop_children() {
    local pid
    # CONT: a simulator held still for an unplug hears the TERM only then.
    for pid in "${children[@]}"; do [ -n "$pid" ] && kill "$pid" 2>/dev/null && kill -CONT "$pid" 2>/dev/null || true; done
    for pid in "${children[@]}"; do [ -n "$pid" ] && wait "$pid" 2>/dev/null || true; done
    children=()
}

# A child that has ended leaves the list: its number may be another's by
# the time the list is stopped. The whole number only, not a part of one.
forget_child() {
    local pid kept=()
    for pid in "${children[@]}"; do [ "$pid" = "$1" ] || kept+=("$pid"); done
    children=("${kept[@]}")
}

# Starts a simulator named $1 with arguments "$3"...; its slave's path goes
# into the variable named $2. Run in this shell, not in $(...), so that the
# simulator is our child and ends with the run.
start_sim() {
    local name=$1 var=$2 out line i
    shift 2
    out="$work/$name.out"
    : >"$out"
    "$build/sim/qarn5rs-sim" "$@" >"$out" 2>&1 &
    children+=($!)
    sim_pid[$name]=$!
    for i in $(seq 100); do
        line=$(head -n 1 "$out" || true)
        case $line in /dev/*) printf -v "$var" %s "$line" && return 0 ;; esac
        sleep 0.1
    done
    die "simulator $name did not start: $(cat "$out")"
}

# QMP wants its greeting answered first; answering it again is harmless.
# A machine that has gone leaves the pipe unread: give up after a while.
qmp() {
    timeout 20 sh -c 'printf "%s\n" "$1" "$2" >"$3"' qmp '{"execute":"qmp_capabilities"}' "$1" \
        "$work/qmp.in" || echo "drivertest: QMP did not take $1" >&2
}

# The adapter under test (id ftdi, at port 1) as QEMU's trace names it,
# "dev BUS:ADDR": the other adapters of the machine are the same model, so
# only this address ties a trace line to it. The address changes with each
# plug; while none answers, the last one stands.
usb_dev=""
adapter_address() {
    local reply
    # "  Device 0.2, Port 1, Speed 12 Mb/s, Product QEMU USB SERIAL, ID: ftdi"
    reply=$(hmp "info usb" | sed -n 's/.*Device \([0-9]*\)\.\([0-9]*\),.*ID: ftdi$/\1:\2/p' | head -n 1)
    [ -n "$reply" ] && usb_dev=$reply
    return 0
}

# The monitor's answer to the command $1, a line of text each, or nothing
# when the machine did not answer within 5 s.
hmp() {
    local id="hmp$SECONDS$RANDOM" reply i
    qmp "{\"execute\":\"human-monitor-command\",\"arguments\":{\"command-line\":\"$1\"},\"id\":\"$id\"}"
    for i in $(seq 100); do
        reply=$(grep -F "\"$id\"" "$work/qmp.log" 2>/dev/null || true)
        [ -n "$reply" ] && break
        sleep 0.05
    done
    sed 's/\\r\\n/\n/g' <<<"$reply"
}

# "9600,n,8,1" from the settings of the tty $1.
tty_line() {
    stty -F "$1" -a 2>/dev/null | awk '
        /speed/ { for (i = 1; i <= NF; i++) if ($i == "speed") baud = $(i + 1) + 0 }
        { for (i = 1; i <= NF; i++) f[$i] = 1 }
        END {
            par = f["parenb"] ? (f["parodd"] ? "o" : "e") : "n"
            for (n = 5; n <= 8; n++) if (f["cs" n]) bits = n
            print baud "," par "," bits "," (f["cstopb"] ? 2 : 1)
        }'
}

# Answers a cut "NAME KEY=VALUE...": the lines' state now, the modem-line
# changes since the last cut, and whether the state is what the guest
# expects. The first line says "ok" or what differs.
last_cut=0
machine_kind=main
take_cut() {
    local name=$1 off state verdict
    shift
    # The console machine has no USB and no simulator (console.sh).
    [ "$machine_kind" = console ] || adapter_address
    off=$(stat -c %s "$work/trace.log")
    state=$(head -c "$off" "$work/trace.log" | awk -v from="$last_cut" -v usbdev="$usb_dev" -f "$here/hex.awk" -f "$here/evidence.awk")
    last_cut=$off
    [ "$machine_kind" = console ] ||
        state="${state/$'\n'/ uartpty.line=$(tty_line "$pty_uart") usbpty.line=$(tty_line "$pty_usb")$'\n'}"
    verdict=$(verdict_of "$(head -n 1 <<<"$state")" "$@")
    printf '%s\n%s\n' "$verdict" "$state"
    printf '%s\n%s\n' "== $name: $verdict" "$state" >>"$work/cuts"
}

# "ok" when the state $1 ("KEY=VALUE ...") holds each KEY=VALUE of $2...,
# else what differs.
verdict_of() {
    local state=$1 kv key verdict="ok"
    shift
    declare -A got=()
    for kv in $state; do got[${kv%%=*}]=${kv#*=}; done
    for kv in "$@"; do
        key=${kv%%=*}
        [ "${got[$key]:-}" = "${kv#*=}" ] || verdict="$verdict $key is ${got[$key]:-unknown}, not ${kv#*=};"
    done
    [ "$verdict" = ok ] || verdict=${verdict#ok }
    echo "$verdict"
}

# The simulator behind each of the adapter's chardevs, and the one it is on.
declare -A sim_of=([usim]=usb [ustream]=stream)
adapter=usim

# The serial number of the adapter under test, as its driver reads it.
kSerial=QA5RSU-0001

# Pulls the USB device with id $1 and answers once QEMU has let go of it:
# the guest may plug the next one in at once, and QEMU refuses a chardev
# that the device it is still removing holds.
usb_del() {
    local gone="\"DEVICE_DELETED\".*\"device\": \"$1\"" before i
    before=$(grep -c "$gone" "$work/qmp.log" 2>/dev/null || true)
    qmp "{\"execute\":\"device_del\",\"arguments\":{\"id\":\"$1\"}}"
    for i in $(seq 200); do
        [ "$(grep -c "$gone" "$work/qmp.log" 2>/dev/null || true)" -gt "${before:-0}" ] && return 0
        sleep 0.05
    done
    echo "drivertest: QEMU did not say it removed $1" >&2
}

# Plugs usb-serial id $1 into xhci port $2 with chardev $3 and serial number
# $4. One on a null chardev is plugged only when it is told to be: it never
# hears the chardev open.
usb_add() {
    local plugged=""
    case $3 in n?) plugged=',"always-plugged":true' ;; esac
    qmp "{\"execute\":\"device_add\",\"arguments\":{\"driver\":\"usb-serial\",\"id\":\"$1\",\"bus\":\"xhci.0\",\"port\":\"$2\",\"chardev\":\"$3\",\"serial\":\"$4\"$plugged}}"
}

# Acts on one request line the guest printed: "@@<token> <verb> <arg>".
# The guest waits for the file ack/<token>.
serve() {
    local token=$1 verb=$2 arg=${3:-}
    case $verb in
    CUT) take_cut $arg >"$work/ack/$token.new" ;;
    UNPLUG)
        # QEMU 7.2 segfaults now and then when bytes reach an adapter it has
        # just removed: the simulator behind it falls silent first, for as
        # long as QEMU takes to pass on what is in flight.
        kill -STOP "${sim_pid[${sim_of[$adapter]}]}" 2>/dev/null || true
        sleep 0.1
        usb_del ftdi
        ;;
    PLUG)
        # "usim [SERIAL]": the adapter under test, with another serial
        # number when one is named (a different device at the same socket).
        read -r adapter serial <<<"$arg"
        kill -CONT "${sim_pid[${sim_of[$adapter]}]}" 2>/dev/null || true
        usb_add ftdi 1 "$adapter" "${serial:-$kSerial}"
        ;;
    REBOOT)
        # The next boot finds the machine recabled: X moved from port 6 to
        # port 8, and a new adapter Z plugged in before Y.
        usb_del usbx
        usb_del usby
        usb_add usbz 6 nz QA-Z
        usb_add usby 7 ny QA-Y
        usb_add usbx 8 nx QA-X
        # One reboot resets the machine; REBOOTED, from the next boot, makes
        # any further one (a panic) end the run again.
        qmp '{"execute":"set-action","arguments":{"reboot":"reset"}}'
        ;;
    REBOOTED) qmp '{"execute":"set-action","arguments":{"reboot":"shutdown"}}' ;;
    REMOTE) serve_remote ;;
    esac
    echo "$(date +%s.%N) $verb $arg" >>"$work/requests"
    [ -e "$work/ack/$token.new" ] || : >"$work/ack/$token.new"
    mv "$work/ack/$token.new" "$work/ack/$token"
}

# Reads the guest's console from the fifo $work/console until the machine
# ends: serves each request line, logs every line, and shows the others on
# stderr when $1 is not empty.
serve_console() {
    local verbose=$1 line token verb arg
    while IFS= read -r line; do
        line=${line%$'\r'}
        printf '%s\n' "$line" >>"$work/console.log"
        case $line in
        @@*)
            read -r token verb arg <<<"${line#@@}"
            serve "$token" "$verb" "$arg"
            ;;
        *) if [ -n "$verbose" ]; then printf '%s\n' "$line" >&2; fi ;;
        esac
    done <"$work/console"
}

# Boots the guest with kernel folder $1 and run folder $2 and serves it.
run_guest() {
    local kdir=$1 line token verb arg network
    work=$2
    last_cut=0
    usb_dev=""
    adapter=usim
    mkdir -p "$work/ack" "$work/out"
    : >"$work/cuts"
    : >"$work/trace.log"
    mkfifo "$work/qmp.in" "$work/qmp.out"
    write_guest_files
    start_sim uart pty_uart --variant rs
    start_sim usb pty_usb --variant rsu
    start_sim stream pty_stream --variant rsu --stream "$work/stream"
    mapfile -t network < <(served_network)
    local devices=(-chardev "serial,id=uart,path=$pty_uart" -device isa-serial,index=1,chardev=uart
        -device qemu-xhci,id=xhci,p2=8,p3=8
        -chardev "serial,id=usim,path=$pty_usb"
        -chardev "serial,id=ustream,path=$pty_stream"
        -device "usb-serial,id=ftdi,bus=xhci.0,port=1,chardev=usim,serial=$kSerial"
        -chardev "socket,id=usbdev,path=$work/usb.sock,server=on,wait=off"
        -device usb-serial,id=ftdidev,bus=xhci.0,port=2,chardev=usbdev,serial=WIRE-1
        -chardev "socket,id=usbline,path=$work/usb.sock"
        -device usb-serial,id=ftdiline,bus=xhci.0,port=3,chardev=usbline,serial=WIRE-2
        -chardev "socket,id=usbdev2,path=$work/usb2.sock,server=on,wait=off"
        -device usb-serial,id=ftdidev2,bus=xhci.0,port=4,chardev=usbdev2,serial=WIRE-3
        -chardev "socket,id=usbline2,path=$work/usb2.sock"
        -device usb-serial,id=ftdiline2,bus=xhci.0,port=5,chardev=usbline2,serial=WIRE-4
        -chardev null,id=nx -chardev null,id=ny -chardev null,id=nz
        -device usb-serial,id=usbx,bus=xhci.0,port=6,chardev=nx,always-plugged=on,serial=QA-X
        -device usb-serial,id=usby,bus=xhci.0,port=7,chardev=ny,always-plugged=on,serial=QA-Y
        -chardev "pipe,id=qmp,path=$work/qmp" -mon chardev=qmp,mode=control
        "${network[@]}"
        -trace serial_write -trace serial_update_parameters
        -trace usb_serial_handle_control -trace usb_serial_set_baud -trace usb_serial_set_data
        -trace usb_serial_reset
        -D "$work/trace.log" -msg timestamp=on)
    cat "$work/qmp.out" >"$work/qmp.log" &
    children+=($!)
    run_pc "$kdir" "console=hvc0 quiet loglevel=3 panic=-1 rdinit=/init" "${devices[@]}"
}

# Runs the PC with kernel folder $1, kernel command line $2 and the devices
# $3... after its virtio console, the host's shares last, and serves it.
run_pc() {
    local kdir=$1 append=$2 shares=() tag path mode
    shift 2
    while read -r tag path mode; do
        shares+=(-virtfs "local,path=$path,mount_tag=$tag,security_model=none,readonly=on")
    done <"$work/mounts"
    # The run folder: the guest's script, the acks, and what it writes back.
    shares+=(-virtfs "local,path=$work,mount_tag=work,security_model=none")
    run_machine "${DRIVERTEST_VERBOSE:-}" qemu-system-x86_64 -nodefaults -display none -no-reboot \
        -machine pc -accel tcg,thread=multi -smp "$guest_cpus" -m 1536 \
        -kernel "$kdir/vmlinux" -initrd "$kdir/initrd" -append "$append" \
        -device virtio-serial-pci -chardev stdio,id=con -device virtconsole,chardev=con \
        "$@" "${shares[@]}"
}

# Runs the machine's command ($2...) for at most $guest_limit s with its
# console in the fifo $work/console, served by serve_console (verbose when
# $1 is not empty); QEMU's status goes to $work/qemu.rc.
run_machine() {
    local verbose=$1 qemu rc=0
    shift
    mkfifo "$work/console"
    date +%s.%N >"$work/started"
    timeout -k 10 "$guest_limit" "$@" </dev/null >"$work/console" 2>"$work/qemu.err" &
    qemu=$!
    children+=("$qemu")
    serve_console "$verbose"
    wait "$qemu" || rc=$?
    forget_child "$qemu"
    echo "$rc" >"$work/qemu.rc"
    date +%s.%N >"$work/ended"
}

# The guest's view of the host, its script, and the stream it reads while the
# USB adapter is pulled.
write_guest_files() {
    {
        echo "usr /usr ro"
        echo "etc /etc ro"
        [ -d /var/cache/fontconfig ] && echo "fontconfig /var/cache/fontconfig ro"
        echo "tree $root overlay"
        case $build/ in "$root"/*) ;; *) echo "build $build overlay" ;; esac
    } >"$work/mounts"
    cp "${DRIVERTEST_GUEST_SCRIPT:-$here/guest.sh}" "$work/guest.sh"
    printf 'root=%q\nbuild=%q\nDRIVERTEST_GUEST_LIMIT=%d\n' "$root" "$build" $((guest_limit > 120 ? guest_limit - 60 : guest_limit / 2)) >"$work/env"
    printf 'served_address=%s\nserved_uart=%s\nserved_usb=%s\n' "$kServedAddress" "${kServedPort[uart]}" "${kServedPort[usb]}" >>"$work/env"
    # Printable and without CR, and no stretch of it repeats: whatever the
    # pane shows can be found in it, once.
    awk 'BEGIN { for (n = 0; n < 12000; n++) printf "%05d ", n }' >"$work/stream"
}

# True when the machine's run ended as it should (QEMU status $1, the guest's
# "finished" mark); else says what went wrong, with the ends of QEMU's
# messages and of the console.
machine_ended() {
    local rc=$1 out="$work/out"
    [ "$rc" = 0 ] && [ -s "$out/finished" ] && return 0
    if [ "$rc" = 124 ] || [ "$rc" = 137 ]; then
        echo "${me:-drivertest}: the machine ran past its limit of $guest_limit s and was stopped"
    elif [ ! -s "$out/booted" ]; then
        echo "${me:-drivertest}: the machine did not boot (QEMU status $rc)"
    else
        echo "${me:-drivertest}: the guest's tests did not all run (QEMU status $rc)"
    fi
    tail -n 5 "$work/qemu.err" 2>/dev/null | sed 's/^/qemu: /'
    tail -n 15 "$work/console.log" 2>/dev/null | sed 's/^/console: /'
    return 1
}

# Prints what the guest's tests found and the closing count; false on failure.
# The run folders of further machines ($1...) count with the first one's.
evaluate() {
    local out name log totals p f passed=0 failed=0 rc booted finished dir
    for dir in "$work" "$@"; do
        out="$dir/out"
        rc=$(cat "$dir/qemu.rc" 2>/dev/null || echo "?")
        [ -s "$out/runs" ] || : >"$out/runs"
        while read -r name; do
            log="$out/$name.txt"
            [ -f "$log" ] || : >"$log"
            sed -n 's/^QINFO  : [A-Za-z]*::\([^ ]*\) /\1: /p' "$log"
            grep -A 4 -E '^(FAIL!|XPASS|QFATAL)' "$log" | sed "s/^/$name: /" || true
            totals=$(sed -n 's/^Totals: \([0-9]*\) passed, \([0-9]*\) failed.*/\1 \2/p' "$log")
            # Without totals the log still holds the verdicts of the cases that ended.
            read -r p f <<<"${totals:-$(grep -c '^PASS ' "$log") $(grep -c '^FAIL!' "$log")}"
            if [ -z "$totals" ]; then
                echo "drivertest: $name ended without its totals (status $(cat "$out/$name.rc" 2>/dev/null || echo none))"
                f=$((f + 1))
            fi
            passed=$((passed + p))
            failed=$((failed + f))
        done <"$out/runs"
        work=$dir machine_ended "$rc" || failed=$((failed + 1))
        if [ "$dir" != "$work" ]; then
            echo "drivertest: ${dir##*/}: guest booted in $(cat "$out/booted" 2>/dev/null || echo "?") s," \
                "its tests ended at $(cat "$out/finished" 2>/dev/null || echo "?") s, machine up" \
                "$(awk -v s="$(cat "$dir/started" 2>/dev/null)" -v e="$(cat "$dir/ended" 2>/dev/null)" 'BEGIN { printf "%.1f", e - s }') s"
        fi
    done
    out="$work/out"
    booted=$(cat "$out/booted" 2>/dev/null || echo "?")
    finished=$(cat "$out/finished" 2>/dev/null || echo "?")
    echo "drivertest: guest booted in ${booted} s, its tests ended at ${finished} s, whole run ${SECONDS} s on $(nproc) cores"
    echo "$passed passed, $failed failed"
    closed=1
    [ "$failed" -eq 0 ]
}
