# shellcheck shell=bash
# Sourced by .ci/run: stages, run in order or side by side, and the table
# of their times that ends every run (tests/scripts/ci_stages.sh tests it).
#   stage NAME [after NAME...] -- COMMAND...       in the foreground
#   background NAME [after NAME...] -- COMMAND...  beside the others, when
#                                                  there are more than two cores
#   all_passed                                     waits for all; false when one failed
log=$(mktemp -d "${TMPDIR:-/tmp}/qarn5rs-ci.XXXXXX")
order=()
declare -A state=() pids=()
started=$(date +%s.%N)

# Seconds as "m:ss".
mmss() { awk -v s="$1" 'BEGIN { printf "%d:%04.1f", s / 60, s - 60 * int(s / 60) }'; }

# The table, also after a failed or interrupted run.
table() {
    local name wall cpu
    echo
    printf '%-16s %9s %9s  %s\n' stage wall cpu status
    for name in "${order[@]}"; do
        wall=$(cat "$log/$name.wall" 2>/dev/null || echo 0)
        cpu=$(cat "$log/$name.cpu" 2>/dev/null || echo 0)
        printf '%-16s %9s %9s  %s\n' "$name" "$(mmss "$wall")" "$(mmss "$cpu")" "${state[$name]:-stopped}"
    done
    printf '%-16s %9s %9s  on %d cores (%s)\n' whole \
        "$(mmss "$(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')")" \
        "$(mmss "$(cat "$log"/*.cpu 2>/dev/null | awk '{ s += $1 } END { print s + 0 }')")" \
        "$(nproc)" "$(if [ "$parallel" ]; then echo "stages side by side"; else echo "one stage at a time"; fi)"
}
parallel=""
[ "${CI_JOBS:-}" != 1 ] && [ "$(nproc)" -gt 2 ] && parallel=1

finish() {
    local name
    for name in "${!pids[@]}"; do kill -- "${pids[$name]}" 2>/dev/null; done
    table
    rm -rf "$log"
}
trap finish EXIT
trap 'exit 130' INT TERM HUP

# Runs stage $1 (the command $2...) in a subshell that notes its wall time,
# its processes' CPU time and its status in $log.
measure() {
    local name=$1 t0 rc=0
    shift
    t0=$(date +%s.%N)
    "$@" || rc=$?
    awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN { print b - a }' >"$log/$name.wall"
    # The second line of `times`: this shell's children, the stage's
    # processes (into a file: in a pipe it would be another shell's).
    times >"$log/$name.times"
    awk 'NR == 2 {
        for (i = 1; i <= 2; i++) { split($i, t, "m"); s += t[1] * 60 + t[2] }
        print s }' "$log/$name.times" >"$log/$name.cpu"
    echo "$rc" >"$log/$name.rc"
    return "$rc"
}

# stage NAME [after NAME...] -- COMMAND...: runs it in the foreground,
# its output straight through.
stage() {
    local name=$1 need
    shift
    order+=("$name")
    while [ "$1" != -- ]; do
        need=$1
        shift
        [ "$need" = after ] && continue
        wait_stage "$need"
        if [ "${state[$need]:-}" != passed ]; then
            state[$name]="not run ($need ${state[$need]})"
            return 0
        fi
    done
    shift
    echo "=== $name: $*"
    (measure "$name" "$@")
    settle "$name"
}

# Like stage, in the background when stages run side by side: its output
# comes out in one piece when it ends.
background() {
    if [ -z "$parallel" ]; then
        stage "$@"
        return
    fi
    local name=$1
    order+=("$name")
    state[$name]=running
    (
        shift
        while [ "$1" != -- ]; do
            [ "$1" = after ] || [ "$(wait_file "$1")" = 0 ] ||
                { echo "not run ($1 failed)" >"$log/$name.skip"; exit 0; }
            shift
        done
        shift
        measure "$name" "$@" >"$log/$name.out" 2>&1
    ) &
    pids[$name]=$!
    echo "=== $name: started beside the others"
}

# The status of stage $1 once its mark is there, from a background stage.
wait_file() {
    while [ ! -e "$log/$1.rc" ] && [ ! -e "$log/$1.skip" ]; do sleep 1; done
    cat "$log/$1.rc" 2>/dev/null || echo 1
}

# Waits for a background stage $1 and prints its output.
wait_stage() {
    local name=$1
    [ -n "${pids[$name]:-}" ] || return 0
    wait "${pids[$name]}"
    unset "pids[$name]"
    echo "=== $name (beside the others):"
    cat "$log/$name.out" 2>/dev/null
    settle "$name"
}

settle() {
    local name=$1 rc
    if [ -e "$log/$name.skip" ]; then
        state[$name]=$(cat "$log/$name.skip")
        return 0
    fi
    rc=$(cat "$log/$name.rc" 2>/dev/null || echo "?")
    if [ "$rc" = 0 ]; then state[$name]=passed; else state[$name]="FAILED ($rc)"; fi
    echo "=== $name: ${state[$name]} after $(mmss "$(cat "$log/$name.wall" 2>/dev/null || echo 0)")"
}

all_passed() {
    local name
    for name in "${!pids[@]}"; do wait_stage "$name"; done
    for name in "${order[@]}"; do
        [ "${state[$name]:-}" = passed ] || return 1
    done
}
