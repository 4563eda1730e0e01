#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program. Without a
# display it runs on a virtual one (Xvfb).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
extra=()
[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && extra=(xvfb xauth)
"$root/scripts/setup-deps.sh" "${extra[@]}"
"$root/scripts/build.sh"
exe=${BUILD_DIR:-$root/build}/app/zozavado
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: running on a virtual screen (xvfb-run)."
    exec xvfb-run -a -s "-screen 0 1280x900x24 -dpi 96" "$exe" "$@"
fi
exec "$exe" "$@"
