# shellcheck shell=bash
# Sourced by drivertest after host.sh: a second, short machine whose kernel
# console is a real 16550, for tst_console. It is its own machine so that
# the first one's UART under test and its trace stay as they are: this one
# has a single 16550, ttyS2 (0x3e8, IRQ 4), with console=ttyS2 and its
# output in a file, and no USB or simulator. Its run folder is console.d
# inside the first one's; evaluate counts both.

# Boots the console machine with kernel folder $1 in run folder $2.
run_console_guest() {
    local kdir=$1 saved_limit=$guest_limit
    work=$2
    machine_kind=console
    last_cut=0
    mkdir -p "$work/ack" "$work/out"
    : >"$work/cuts"
    : >"$work/trace.log"
    # It runs a few seconds: a hang ends well before the first machine's limit.
    guest_limit=$((guest_limit < 180 ? guest_limit : 180))
    write_guest_files
    echo "export DRIVERTEST_MACHINE=console" >>"$work/env"
    run_pc "$kdir" "console=ttyS2 quiet loglevel=3 panic=-1 rdinit=/init" \
        -chardev "file,id=kcon,path=$work/ttyS2.log" -device isa-serial,index=2,chardev=kcon \
        -trace serial_write -trace serial_update_parameters -D "$work/trace.log" -msg timestamp=on
    guest_limit=$saved_limit
    machine_kind=main
}
