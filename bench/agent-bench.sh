#!/bin/bash
# The line agent under a plant's load: N emulated controllers at 9600 baud
# (kq-sim --paced, each on its own pseudo-terminal; 32 by default), polled
# every 200 ms by one `kqctl agent` (5 polls a second each), publishing to
# Debian's mosquitto on a free port of the loopback, read by one subscriber
# (mosquitto_sub). Every emulator's I/O changes at every status read, so
# every answered poll sends an I/O message: the most a line can make.
#
# Prints, over SECONDS after a warm-up of 20 s:
#   - the latency from a poll's answer to the subscriber's receipt: each I/O
#     message carries the time the agent took its poll's answer (ms, UTC;
#     so the figure is at most 1 ms too high), the subscriber stamps its
#     receipt (%U, ns); median, p99, p99.9, maximum;
#   - the polls a second, the messages a second of each kind (the topic's
#     last level: io, state, event, status) and their mean size;
#   - the agent's CPU (user + system, /proc/PID/stat) as a share of one core,
#     and the broker's;
#   - its resident memory (VmRSS) every 10 s, and the trend of a
#     least-squares line through the samples, in KiB an hour, and the
#     samples of each minute. The agent checks every station against its
#     recipe at the start and every 10 minutes (recorded in the history).
#
#   bash bench/agent-bench.sh [BUILD_DIR] [SECONDS] [N]
#
# KQ_BENCH_AGENT_ARGS adds options to the agent's (e.g. "--check-every 10s"
# to make the history grow sixty times as fast).
#
# e.g. `bash bench/agent-bench.sh build 3600` for an hour. The agent records
# its checks in a history of the benchmark's own (XDG_DATA_HOME in its
# temporary folder). As kqctl-bench.sh, as root in a container whose
# /run/lock is on the disk it runs in its own mount namespace with a tmpfs
# there (QSerialPort's lock files).
set -euo pipefail

if [ -z "${KQ_BENCH_NS:-}" ] && [ -z "${KQ_BENCH_DISK_LOCKS:-}" ] && [ "$(id -u)" = 0 ] &&
    [ "$(stat -f -c %T /run/lock 2>/dev/null)" != tmpfs ] && command -v unshare >/dev/null; then
    exec env KQ_BENCH_NS=1 unshare -m bash -c \
        'mount -t tmpfs -o mode=1777 tmpfs /run/lock && exec bash "$0" "$@"' "$0" "$@"
fi

build=${1:-build}
seconds=${2:-600}
stations=${3:-32}
warmup=${KQ_BENCH_WARMUP:-20}
kqctl=$build/kqctl/kqctl
kqsim=$build/sim/kq-sim
for f in "$kqctl" "$kqsim"; do
    [ -x "$f" ] || { echo "missing $f (build first)" >&2; exit 2; }
done
for p in mosquitto mosquitto_sub python3; do
    command -v "$p" >/dev/null || [ -x "/usr/sbin/$p" ] ||
        { echo "missing $p (Debian: mosquitto, mosquitto-clients, python3)" >&2; exit 2; }
done
PATH=$PATH:/usr/sbin

work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$work/mosquitto.conf" <<EOF
listener $port 127.0.0.1
allow_anonymous true
persistence false
set_tcp_nodelay true
user $(id -un)
EOF
mosquitto -c "$work/mosquitto.conf" >"$work/mosquitto.log" 2>&1 &
broker=$!
pids+=($broker)

# The emulators; the I/O's last bit changes at every status read.
for i in $(seq 1 "$stations"); do
    "$kqsim" --paced --io '204026*1,204027*1' >"$work/sim$i.out" 2>&1 &
    pids+=($!)
done
for i in $(seq 1 "$stations"); do
    for _ in $(seq 50); do grep -q '^/dev/' "$work/sim$i.out" && break; sleep 0.1; done
    dev=$(grep -m1 '^/dev/' "$work/sim$i.out") || { echo "kq-sim $i did not start" >&2; exit 1; }
    [ "$i" = 1 ] && "$kqctl" read -d "$dev" -o "$work/recipe.kqd" >/dev/null
    printf '[S%02d]\ndevice = %s\nrecipe = recipe.kqd\n\n' "$i" "$dev" >>"$work/bench.kqline"
done

mosquitto_sub -h 127.0.0.1 -p "$port" -q 0 --nodelay -t 'kq/bench/#' -F '%U %t %p' \
    >"$work/received" 2>"$work/sub.err" &
pids+=($!)
sleep 0.5
# shellcheck disable=SC2086 # KQ_BENCH_AGENT_ARGS: more options, split at blanks
"$kqctl" agent "$work/bench.kqline" --broker "mqtt://127.0.0.1:$port" --metrics 127.0.0.1:0 \
    ${KQ_BENCH_AGENT_ARGS:-} 2>"$work/agent.err" &
agent=$!
pids+=($agent)

cpu() { awk '{ print $14 + $15 }' "/proc/${1:-$agent}/stat"; }
rss() { awk '/^VmRSS/ { print $2 }' "/proc/$agent/status"; }
tick=$(getconf CLK_TCK)
echo "$stations stations, warming up ${warmup} s, then measuring ${seconds} s"
sleep "$warmup"
kill -0 "$agent" || { cat "$work/agent.err"; exit 1; }
metricsUrl=$(grep -o 'http://127.0.0.1:[0-9]*/metrics' "$work/agent.err")
polls() {
    python3 - "$metricsUrl" <<'EOF'
import sys, urllib.request
opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
text = opener.open(sys.argv[1], timeout=5).read().decode()
print(int(sum(float(l.split()[-1]) for l in text.splitlines()
              if l.startswith("kq_agent_polls_total{"))))
EOF
}
polls0=$(polls)
cpu0=$(cpu)
brokerCpu0=$(cpu "$broker")
t0=$(date +%s.%N)
: >"$work/rss"
elapsed=0
while [ "$elapsed" -lt "$seconds" ]; do
    echo "$elapsed $(rss)" >>"$work/rss"
    step=$((seconds - elapsed < 10 ? seconds - elapsed : 10))
    sleep "$step"
    elapsed=$((elapsed + step))
    kill -0 "$agent" || { echo "the agent ended:"; cat "$work/agent.err"; exit 1; }
done
echo "$elapsed $(rss)" >>"$work/rss"
cpu1=$(cpu)
brokerCpu1=$(cpu "$broker")
t1=$(date +%s.%N)
polls1=$(polls)

python3 - "$work/received" "$work/rss" "$cpu0" "$cpu1" "$tick" "$t0" "$t1" \
    "$polls0" "$polls1" "$brokerCpu0" "$brokerCpu1" <<'EOF'
import datetime, json, sys
received, rssFile = sys.argv[1], sys.argv[2]
cpu0, cpu1, tick, t0, t1 = (float(a) for a in sys.argv[3:8])
polls0, polls1 = int(sys.argv[8]), int(sys.argv[9])
brokerCpu0, brokerCpu1 = float(sys.argv[10]), float(sys.argv[11])
wall = t1 - t0
latencies = []
kinds = {}  # the last level of the topic: its messages' count and bytes
with open(received) as f:
    # The messages received while the agent's CPU was measured.
    for line in f:
        try:  # the last line may be cut short
            stamp, topic, payload = line.rstrip("\n").split(" ", 2)
            if not t0 <= float(stamp) < t1:
                continue
            kind = topic.rsplit("/", 1)[-1]
            count, size = kinds.get(kind, (0, 0))
            kinds[kind] = (count + 1, size + len(topic) + len(payload.encode()))
            if kind != "io":
                continue
            sent = datetime.datetime.fromisoformat(
                json.loads(payload)["time"].replace("Z", "+00:00"))
        except ValueError:
            continue
        latencies.append((float(stamp) - sent.timestamp()) * 1000)
latencies.sort()
def q(p):
    return latencies[min(len(latencies) - 1, int(p * len(latencies)))]
print(f"polls {(polls1 - polls0) / wall:.1f} a second; messages a second, and their mean "
      "topic + payload: " + ", ".join(f"{k} {c / wall:.1f} ({b / c:.0f} B)"
                                      for k, (c, b) in sorted(kinds.items())))
print(f"poll's answer to receipt: median {q(0.5):.2f} ms, p99 {q(0.99):.2f} ms, "
      f"p99.9 {q(0.999):.2f} ms, max {latencies[-1]:.2f} ms")
print(f"agent CPU: {(cpu1 - cpu0) / tick / wall * 100:.2f} % of one core; "
      f"mosquitto's {(brokerCpu1 - brokerCpu0) / tick / wall * 100:.2f} %")
samples = [tuple(map(float, l.split())) for l in open(rssFile) if len(l.split()) == 2]
xs = [s[0] for s in samples]
ys = [s[1] for s in samples]
mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
slope = sum((x - mx) * (y - my) for x, y in samples) / max(1e-9, sum((x - mx) ** 2 for x in xs))
print(f"agent RSS: first {ys[0]:.0f} KiB, last {ys[-1]:.0f} KiB, min {min(ys):.0f}, "
      f"max {max(ys):.0f}; trend {slope * 3600:+.0f} KiB an hour over {len(ys)} samples")
print("agent RSS a minute (KiB): " + " ".join(f"{y:.0f}" for x, y in samples if x % 60 == 0))
EOF
