#!/bin/bash
# kqctl on a whole line: `kqctl write` followed by `kqctl verify` to N
# emulated controllers at once (kq-sim --paced, each on its own
# pseudo-terminal), N = 1, 4 and 16 by default. Prints, for each N, the wall
# time of write + verify and kqctl's CPU time (user + system) as a share of
# it: median and spread (minimum to maximum) over the runs, and the wire
# time of one controller's write + verify at 9600 baud for comparison. The
# write reads the controller's set first (the snapshot it keeps in the
# history): the wire time counts that read. KQ_BENCH_SNAPSHOT=0 writes with
# --no-snapshot instead, against the wire time of that shorter write.
#
# kqctl records every write and verification in a history of the
# benchmark's own (XDG_DATA_HOME in its temporary folder, made by the first
# run and kept over the runs), not in the user's.
#
#   bash bench/kqctl-bench.sh [BUILD_DIR] [RUNS] [N...]
#
# QSerialPort takes a lock file in /run/lock for every port it opens and
# syncs it to disk. On Debian /run is a tmpfs, where that costs nothing; in
# a container whose /run/lock lies on the disk, each open waits for the
# disk. Run as root there, the benchmark runs in its own mount namespace
# with a tmpfs on /run/lock, as on an ordinary system (KQ_BENCH_DISK_LOCKS=1
# keeps the disk).
set -euo pipefail

if [ -z "${KQ_BENCH_NS:-}" ] && [ -z "${KQ_BENCH_DISK_LOCKS:-}" ] && [ "$(id -u)" = 0 ] &&
    [ "$(stat -f -c %T /run/lock 2>/dev/null)" != tmpfs ] && command -v unshare >/dev/null; then
    exec env KQ_BENCH_NS=1 unshare -m bash -c \
        'mount -t tmpfs -o mode=1777 tmpfs /run/lock && exec bash "$0" "$@"' "$0" "$@"
fi

build=${1:-build}
runs=${2:-9}
shift 2 2>/dev/null || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1 4 16)

kqctl=$build/kqctl/kqctl
kqsim=$build/sim/kq-sim
here=$(cd "$(dirname "$0")/.." && pwd)
file=$here/tests/data/example.kqd
for f in "$kqctl" "$kqsim" "$file"; do
    [ -e "$f" ] || { echo "missing $f (build first)" >&2; exit 2; }
done

work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

export XDG_DATA_HOME=$work/data

# The bytes on the line for one controller: for the write the link check (6
# out, 6 back), the snapshot's 6 blocks of 7 out and 23 back and 7 blocks of
# 23 out and 23 back; for the verify the link check and 6 blocks of 7 out and
# 23 back. 10 bits a byte at 9600 baud.
snapshot=${KQ_BENCH_SNAPSHOT:-1}
write_options=(--group)
snapshot_bytes=$((6 * 30))
if [ "$snapshot" = 0 ]; then
    write_options+=(--no-snapshot)
    snapshot_bytes=0
fi
wire_ms=$(awk -v s="$snapshot_bytes" \
    'BEGIN { bytes = (12 + s + 7 * 46) + (12 + 6 * 30); printf "%.0f", bytes * 10000 / 9600 }')

# Median and spread of a column of numbers.
stats() { sort -g | awk '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%s (%s-%s)", m, v[1], v[NR] }'; }

if [ "$snapshot" = 0 ]; then
    echo "wire time of one controller's write (--no-snapshot) + verify: ${wire_ms} ms"
else
    echo "wire time of one controller's write (with its snapshot) + verify: ${wire_ms} ms"
fi
printf "%-4s %-22s %-8s %-22s\n" N "wall ms median (range)" "x wire" "CPU % median (range)"
for n in "${counts[@]}"; do
    devices=()
    for ((i = 0; i < n; ++i)); do
        out=$work/sim$n-$i
        "$kqsim" --paced >"$out" &
        pids+=($!)
        for _ in $(seq 100); do [ -s "$out" ] && break; sleep 0.02; done
        devices+=(-d "$(head -n1 "$out")")
    done
    : >"$work/times$n"
    for ((r = 0; r < runs; ++r)); do
        # Wall and CPU of both commands, from bash's own clock and rusage.
        start=$(date +%s%N)
        TIMEFORMAT='%U %S'
        if ! cpu=$( { time { "$kqctl" write "${write_options[@]}" "${devices[@]}" "$file" >"$work/out" &&
                             "$kqctl" verify "${devices[@]}" "$file" >"$work/out"; } ; } 2>&1 ); then
            echo "kqctl failed with N=$n:" >&2
            cat "$work/out" >&2
            exit 1
        fi
        end=$(date +%s%N)
        wall=$(( (end - start) / 1000000 ))
        echo "$wall $cpu" >>"$work/times$n"
    done
    wall=$(awk '{print $1}' "$work/times$n" | stats)
    ratio=$(awk -v w="$wire_ms" '{print $1 / w}' "$work/times$n" | stats)
    share=$(awk '{printf "%.2f\n", ($2 + $3) * 1000 * 100 / $1}' "$work/times$n" | stats)
    printf "%-4s %-22s %-8s %-22s\n" "$n" "$wall" "$(echo "$ratio" | awk '{printf "%.3f", $1}')" "$share"
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    pids=()
done
