#!/usr/bin/env bash
# The line agent's systemd unit (packaging/systemd/zozavado-agent@.service)
# as systemd reads it, for the instance line3:
#   - `systemd-analyze verify` says nothing: no unknown or misspelt key, no
#     wrong value, the program and its manual page there (the kqctl given,
#     here in place of /usr/bin/kqctl; the page from packaging/man);
#   - `systemd-analyze security --offline` rates its exposure at most 1.5
#     (of 10): a hardening option left out makes it fail.
# The package test verifies the installed unit as it stands.
# Usage: check-unit.sh KQCTL
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kqctl=$(realpath "${1:?usage: check-unit.sh KQCTL}")
unit=$root/packaging/systemd/zozavado-agent@.service
command -v systemd-analyze >/dev/null || { echo "systemd-analyze is missing (Debian: systemd)"; exit 1; }
command -v man >/dev/null || { echo "man is missing (Debian: man-db)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/units" "$work/man/man1"
grep -q '^ExecStart=/usr/bin/kqctl agent ' "$unit" ||
    { echo "$unit: ExecStart does not run /usr/bin/kqctl agent"; exit 1; }
sed "s|^ExecStart=/usr/bin/kqctl |ExecStart=$kqctl |" "$unit" >"$work/units/zozavado-agent@.service"
cp "$root/packaging/man/kqctl.1" "$work/man/man1/"
instance=$work/units/zozavado-agent@line3.service

out=$(cd "$work" && MANPATH=$work/man systemd-analyze verify "$instance" 2>&1) ||
    { echo "systemd-analyze verify failed:"; echo "$out"; exit 1; }
[ -z "$out" ] || { echo "systemd-analyze verify said:"; echo "$out"; exit 1; }
echo "systemd-analyze verify: nothing to say"

out=$(systemd-analyze security --offline=yes --threshold=15 "$instance" 2>&1) ||
    { echo "$out" | grep -E '✗|Overall'; echo "exposure above 1.5"; exit 1; }
echo "$out" | grep Overall
