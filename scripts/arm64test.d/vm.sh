# shellcheck shell=bash
# Sourced by arm64test: the arm64 machine's run, what the host sees of its
# PL011, and the count.

# Answers a cut "NAME KEY=VALUE..." from QEMU's trace of the PL011 (see
# pl011.awk), in the form the guest's hostlink reads: the verdict, the
# state, the line's control register writes since the last cut, and an
# empty second sequence (there is no USB adapter here).
take_cut() {
    local name=$1 off state verdict
    shift
    off=$(stat -c %s "$work/trace.log")
    state=$(head -c "$off" "$work/trace.log" | awk -v from="$last_cut" -f "$here/hex.awk" -f "$mine/pl011.awk")
    last_cut=$off
    verdict=$(verdict_of "$(head -n 1 <<<"$state")" "$@")
    printf '%s\n%s\nusb.seq=\n' "$verdict" "$state"
    printf '%s\n%s\n' "== $name: $verdict" "$state" >>"$work/cuts"
}

# Boots the guest on root image $2 with kernel folder $1 and serves it.
run_arm64() {
    local kdir=$1 image=$2
    last_cut=0
    mkdir -p "$work/ack" "$work/out"
    : >"$work/cuts"
    : >"$work/trace.log"
    echo "tree $root" >"$work/mounts"
    case $build/ in "$root"/*) ;; *) echo "build $build" >>"$work/mounts" ;; esac
    cp "$mine/guest.sh" "$work/guest.sh"
    printf 'root=%q\nbuild=%q\nARM64TEST_GUEST_LIMIT=%d\nJOBS=%d\n' "$root" "$build" \
        $((guest_limit > 120 ? guest_limit - 60 : guest_limit / 2)) "$guest_cpus" >"$work/env"
    # The simulator is a host program: the host's build has it.
    local build=$native
    start_sim uart pty_uart --variant rs
    local shares=() tag path
    while read -r tag path; do
        shares+=(-virtfs "local,path=$path,mount_tag=$tag,security_model=none,readonly=on")
    done <"$work/mounts"
    shares+=(-virtfs "local,path=$work,mount_tag=work,security_model=none")
    local cmd=(qemu-system-aarch64 "${machine[@]}"
        -kernel "$kdir/vmlinux" -initrd "$kdir/initrd"
        -append "console=hvc0 quiet loglevel=3 panic=-1 rdinit=/init arm64test=run"
        -device virtio-serial-pci -chardev stdio,id=con -device virtconsole,chardev=con
        -chardev "serial,id=uart,path=$pty_uart" -serial chardev:uart
        -drive "file=$image,format=raw,if=none,id=hd,snapshot=on" -device virtio-blk-pci,drive=hd
        -trace pl011_write -trace pl011_baudrate_change
        -D "$work/trace.log" -msg timestamp=on
        "${shares[@]}")
    # The throwaway layer above the image goes where TMPDIR says.
    run_machine "${ARM64TEST_VERBOSE:-}" "${cmd[@]}"
}

# Prints what the guest's runs found and the closing count; false on failure.
evaluate_arm64() {
    local out="$work/out" name log p f t passed=0 failed=0 rc
    rc=$(cat "$work/qemu.rc" 2>/dev/null || echo "?")
    [ -s "$out/runs" ] || : >"$out/runs"
    while read -r name; do
        log="$out/$name.txt"
        [ -f "$log" ] || : >"$log"
        case $name in
        ctest-*)
            # "100% tests passed, 0 tests failed out of 38"
            read -r f t < <(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\).*/\1 \2/p' "$log")
            if [ -z "${t:-}" ]; then
                echo "$me: $name ended without its totals (status $(cat "$out/$name.rc" 2>/dev/null || echo none))"
                tail -n 20 "$log" | sed "s/^/$name: /"
                p=0 f=1
            else
                p=$((t - f))
                sed -n '/^The following tests FAILED:/,$p' "$log" | sed "s/^/$name: /"
                grep -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .*(\*\*\*|Not Run|Skipped)' "$log" | sed "s/^/$name: /" || true
                sed -n '/^[0-9]* test cases\{0,1\} skipped:$/,/^$/p' "$log" | sed '/^$/d' | sed "s/^/$name: /"
            fi
            echo "$me: $name: $p passed, $f failed"
            ;;
        *)
            sed -n 's/^QINFO  : [A-Za-z0-9]*::\([^ ]*\) /\1: /p' "$log"
            grep -A 4 -E '^(FAIL!|XPASS|QFATAL)' "$log" | sed "s/^/$name: /" || true
            read -r p f < <(sed -n 's/^Totals: \([0-9]*\) passed, \([0-9]*\) failed.*/\1 \2/p' "$log")
            if [ -z "${p:-}" ]; then
                echo "$me: $name ended without its totals (status $(cat "$out/$name.rc" 2>/dev/null || echo none))"
                p=$(grep -c '^PASS ' "$log" || true) f=$(( $(grep -c '^FAIL!' "$log" || true) + 1 ))
            fi
            echo "$me: $name: $p passed, $f failed"
            ;;
        esac
        passed=$((passed + p))
        failed=$((failed + f))
        p="" f="" t=""
    done <"$out/runs"
    if [ -s "$out/notes" ]; then sed "s/^/$me: /" "$out/notes"; fi
    machine_ended "$rc" || failed=$((failed + 1))
    echo "$me: guest booted in $(cat "$out/booted" 2>/dev/null || echo "?") s, its runs ended at" \
        "$(cat "$out/finished" 2>/dev/null || echo "?") s; whole run ${SECONDS} s on $(nproc) host cores," \
        "$guest_cpus guest cores"
    echo "$passed passed, $failed failed"
    closed=1
    [ "$failed" -eq 0 ]
}
