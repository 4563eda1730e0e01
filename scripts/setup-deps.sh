#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need,
# and those named as arguments, only those that are missing. The fuzz
# targets' compiler (clang) is installed by scripts/fuzz.sh, which alone
# needs it.
set -euo pipefail

packages=(
    cmake g++ make
    qt6-base-dev qt6-serialport-dev qt6-qpa-plugins libgl-dev libqt6sql6-sqlite
    qt6-translations-l10n qt6-l10n-tools fonts-noto-cjk
    ser2net poppler-utils sqlite3
    libmosquitto-dev libssl-dev mosquitto mosquitto-clients openssl
    systemd man-db
    "$@"
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
