#!/usr/bin/env bash
# Installs what is missing, builds the program (the zozavado target alone:
# the emulated controller of --simulate is built into it) and starts it with
# the emulated controller on port 1. Without a display it runs on a virtual
# one (Xvfb).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
extra=()
[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && extra=(xvfb xauth)
"$root/scripts/setup-deps.sh" "${extra[@]}"
"$root/scripts/build.sh" zozavado
exe=${BUILD_DIR:-$root/build}/app/zozavado
# The emulated controller stands in for the real one unless --no-simulate
# is given (then the ports open their devices: /dev/ttyS0.. or the
# --port-device and settings-store mappings).
args=()
simulate=1
for a in "$@"; do
    if [ "$a" = "--no-simulate" ]; then simulate=0; else args+=("$a"); fi
done
[ "$simulate" = 1 ] && args=(--simulate "${args[@]}")
set -- "${args[@]}"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: running on a virtual screen (xvfb-run)."
    exec xvfb-run -a -s "-screen 0 1280x900x24 -dpi 96" "$exe" "$@"
fi
exec "$exe" "$@"
