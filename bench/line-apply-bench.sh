#!/bin/bash
# kqctl's plan and changeover of a whole line against one station's: N
# emulated controllers (kq-sim --paced, each on its own pseudo-terminal),
# N = 1 and 32 by default.
#
# - plan: `kqctl line plan LINE --group -o PLAN` of every station;
# - changeover: `kqctl line apply LINE --group`, where half of the stations
#   (rounded down) already hold their recipe and the others differ in every
#   block. The emulators of the matching half answer every write command
#   with an error ("--fault error=04,match=0WD"), so a write sent to one of
#   them fails the changeover: a run that ends with status 0 proves on the
#   wire that they were sent nothing. Before each run the differing half is
#   given the emulator's own set again (not timed).
#
# Prints, for each N, the wall time of each (median and range over the runs)
# and its ratio to N = 1's median. kqctl records into a history of the
# benchmark's own (XDG_DATA_HOME in its temporary folder), never the user's.
#
#   bash bench/line-apply-bench.sh [BUILD_DIR] [RUNS] [N...]
#
# Lock files: as bench/kqctl-bench.sh, run as root in a container whose
# /run/lock lies on the disk, the benchmark runs with a tmpfs there.
set -euo pipefail

if [ -z "${KQ_BENCH_NS:-}" ] && [ -z "${KQ_BENCH_DISK_LOCKS:-}" ] && [ "$(id -u)" = 0 ] &&
    [ "$(stat -f -c %T /run/lock 2>/dev/null)" != tmpfs ] && command -v unshare >/dev/null; then
    exec env KQ_BENCH_NS=1 unshare -m bash -c \
        'mount -t tmpfs -o mode=1777 tmpfs /run/lock && exec bash "$0" "$@"' "$0" "$@"
fi

build=${1:-build}
runs=${2:-7}
shift 2 2>/dev/null || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1 32)

kqctl=$build/kqctl/kqctl
kqsim=$build/sim/kq-sim
here=$(cd "$(dirname "$0")/.." && pwd)
recipe=$here/tests/data/example.kqd
for f in "$kqctl" "$kqsim" "$recipe"; do
    [ -e "$f" ] || { echo "missing $f (build first)" >&2; exit 2; }
done

work=$(mktemp -d)
pids=()
stop_sims() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    pids=()
}
cleanup() {
    stop_sims
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config

# Median and spread of a column of numbers.
stats() { sort -g | awk '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%s (%s-%s)", m, v[1], v[NR] }'; }
median() { sort -g | awk '{ v[NR] = $1 } END {
    print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# A controller of its own; its device in $device.
start_sim() {
    local out=$work/sim${#pids[@]}
    "$kqsim" --paced "$@" >"$out" 2>&1 &
    pids+=($!)
    for _ in $(seq 200); do [ -s "$out" ] && break; sleep 0.02; done
    device=$(head -n1 "$out")
}

# The emulator's own set: the matching stations' recipe, the differing
# stations' set before each run.
fresh=$work/fresh.kqd
start_sim
"$kqctl" read -d "$device" -o "$fresh" >/dev/null
stop_sims

ms() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }

declare -A plan_median apply_median
printf "%-4s %-24s %-7s %-24s %-7s\n" N "plan ms median (range)" "x one" \
    "changeover ms (range)" "x one"
for n in "${counts[@]}"; do
    line=$work/line$n.kqline
    : >"$line"
    differing=()
    matching=$((n / 2))
    for ((i = 0; i < n; ++i)); do
        if ((i < matching)); then
            start_sim --fault error=04,match=0WD
            printf '[S%d]\ndevice = %s\nrecipe = %s\n' "$i" "$device" "$fresh" >>"$line"
        else
            start_sim
            differing+=(-d "$device")
            printf '[S%d]\ndevice = %s\nrecipe = %s\n' "$i" "$device" "$recipe" >>"$line"
        fi
    done
    : >"$work/plan$n"
    : >"$work/apply$n"
    for ((r = 0; r < runs; ++r)); do
        "$kqctl" write --group --yes "${differing[@]}" "$fresh" >/dev/null
        start=$(date +%s%N)
        status=0
        "$kqctl" line plan "$line" --group -o "$work/plan" --force >"$work/out" 2>&1 || status=$?
        ms "$start" >>"$work/plan$n"
        [ "$status" = 4 ] || { echo "line plan ended $status with N=$n:" >&2; cat "$work/out" >&2; exit 1; }
        start=$(date +%s%N)
        if ! "$kqctl" line apply "$line" --group >"$work/out" 2>&1; then
            echo "line apply failed with N=$n (a matching station sent a write?):" >&2
            cat "$work/out" >&2
            exit 1
        fi
        ms "$start" >>"$work/apply$n"
        [ "$(grep -c '何も書き込んでいません' "$work/out")" = "$matching" ] ||
            { echo "not $matching stations left alone with N=$n" >&2; exit 1; }
    done
    plan_median[$n]=$(median <"$work/plan$n")
    apply_median[$n]=$(median <"$work/apply$n")
    one_plan=${plan_median[${counts[0]}]}
    one_apply=${apply_median[${counts[0]}]}
    printf "%-4s %-24s %-7s %-24s %-7s\n" "$n" "$(stats <"$work/plan$n")" \
        "$(awk -v a="${plan_median[$n]}" -v b="$one_plan" 'BEGIN { printf "%.3f", a / b }')" \
        "$(stats <"$work/apply$n")" \
        "$(awk -v a="${apply_median[$n]}" -v b="$one_apply" 'BEGIN { printf "%.3f", a / b }')"
    stop_sims
done
