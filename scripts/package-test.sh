#!/usr/bin/env bash
# Builds the Debian package and tests it as a user meets it:
#   1. lintian (no errors), desktop-file-validate, appstreamcli validate (the
#      metainfo, and the package's files as installed);
#   2. a fresh minimal Debian bookworm system (debootstrap into a temporary
#      folder, from the mirror this machine's apt uses), where
#      `apt-get install ./zozavado_*.deb` must pull in every run-time
#      dependency by itself;
#   3. there: zozavado --version, kq-sim --help, a wrong option (status 2, no
#      window), kqctl without a display (--version, --help, show, read
#      --simulate, print -o PDF), the installed files, the line agent's
#      systemd unit (with systemd and man-db installed: its user zozavado in
#      dialout made by the package's configuration, `systemd-analyze verify`
#      silent), `zozavado --simulate
#      FILE.kqd` on a virtual screen (Xvfb on the first free display, in a
#      network namespace of its own) until its main window is up, and a .kqd file
#      opened as a file manager opens it (its type, its default application,
#      `gio open`).
# Needs root (debootstrap, chroot, mounts). Prints the time of each stage.
# PACKAGE_FROM_BUILD=DIR: package that build folder instead of a fresh
# Release build (see scripts/package.sh).
set -euo pipefail
trap 'echo "package test: failed at line $LINENO: $BASH_COMMAND" >&2' ERR
root=$(cd "$(dirname "$0")/.." && pwd)
start=$SECONDS
stage() { echo "== [$((SECONDS - start)) s] $*"; }

if [ "$(id -u)" -ne 0 ]; then
    exec sudo --preserve-env=PACKAGE_FROM_BUILD,PACKAGE_BUILD_DIR,PACKAGE_TEST_MIRROR bash "$0" "$@"
fi
"$root/scripts/setup-deps.sh" lintian desktop-file-utils appstream debootstrap \
    debian-archive-keyring

stage "building the package"
deb=$("$root/scripts/package.sh" | tail -n 1)
echo "$deb"
dpkg-deb --field "$deb"

stage "lintian"
lintian --fail-on error --info --suppress-tags-from-file /dev/null "$deb"
stage "desktop-file-validate, appstreamcli validate (the files, the installed tree)"
# Both are named by the component id (the metainfo says why it is this one).
desktop-file-validate "$root/packaging/com.example.zozavado.desktop"
appstreamcli validate --no-net "$root/packaging/com.example.zozavado.metainfo.xml"
# And as the package installs them: the metainfo and the desktop entry it names.
tree=$(mktemp -d /var/tmp/zozavado-package-tree.XXXXXX)
dpkg-deb -x "$deb" "$tree"
appstreamcli validate-tree --no-net "$tree"
rm -rf "$tree"

# The Debian mirror this machine's apt uses (the only one reachable), and its
# security archive.
apt_uris() {
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
        /etc/apt/sources.list.d/*.sources 2>/dev/null |
        sed -nE 's/^(URIs:|deb( \[[^]]*\])?)[[:space:]]+//p' | tr ' ' '\n' |
        grep -E '^https?://' || true
}
mirror=$(apt_uris | grep -E '/debian/?$' | sed -n 1p || true)
mirror=${PACKAGE_TEST_MIRROR:-${mirror:-http://deb.debian.org/debian}}
security=$(apt_uris | grep -E '/debian-security/?$' | sed -n 1p || true)

work=$(mktemp -d /var/tmp/zozavado-package-test.XXXXXX)
sys=$work/root
cleanup() {
    # What still runs in the test system (a program left by a failed check)
    # ends first. Mounts live in the test's own mount namespace (unshare
    # below) and go with it.
    for p in /proc/[0-9]*; do
        if [ "$(readlink "$p/root" 2>/dev/null)" = "$sys" ]; then
            kill -9 "${p#/proc/}" 2>/dev/null || true
        fi
    done
    sleep 0.5
    rm -rf --one-file-system "$work"
}
trap cleanup EXIT

stage "debootstrap bookworm from $mirror"
debootstrap --variant=minbase bookworm "$sys" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { tail -n 30 "$work/debootstrap.log"; exit 1; }
# The suites a Debian system has: the release, its updates, its security fixes.
{
    echo "deb $mirror bookworm main"
    echo "deb $mirror bookworm-updates main"
    [ -z "$security" ] || echo "deb $security bookworm-security main"
} >"$sys/etc/apt/sources.list"
cp "$deb" "$sys/tmp/"
cp "$root/tests/data/example.kqd" "$sys/tmp/example.kqd"
cat >"$sys/tmp/inside.sh" <<'INSIDE'
set -euo pipefail
trap 'echo "package test: failed at line $LINENO of the steps inside: $BASH_COMMAND" >&2' ERR
export DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 PATH=/usr/sbin:/usr/bin:/sbin:/bin
t0=$SECONDS
echo "-- apt-get install ./$(basename /tmp/zozavado_*.deb) (dependencies from the mirror)"
apt-get update -qq
cd /tmp
apt-get install -y -qq --no-install-recommends ./zozavado_*.deb >/tmp/install.log 2>&1 ||
    { tail -n 40 /tmp/install.log; exit 1; }
grep -E '^(Setting up|Unpacking) ' /tmp/install.log | wc -l | xargs echo "   packages set up:"
echo "   [$((SECONDS - t0)) s]"

echo "-- zozavado --version; kq-sim --help (no display)"
unset DISPLAY WAYLAND_DISPLAY
version=$(zozavado --version)
echo "   $version"
[ "$version" = "zozavado @VERSION@" ]
kq-sim --help | grep -- '--fault' >/dev/null
[ "$(kq-sim --version)" = "kq-sim @VERSION@" ]
status=0
zozavado --no-such-option 2>/tmp/usage.txt || status=$?
[ "$status" = 2 ]
grep -q '^使い方: zozavado' /tmp/usage.txt
status=0
LC_ALL= LANG=en_US.UTF-8 zozavado --no-such-option 2>/tmp/usage.txt || status=$?
[ "$status" = 2 ]
grep -q '^Usage: zozavado' /tmp/usage.txt
status=0
kq-sim --no-such-option 2>/dev/null || status=$?
[ "$status" = 2 ]
echo "   wrong options end with status 2 and a usage"

echo "-- kqctl (no display)"
[ "$(kqctl --version)" = "kqctl @VERSION@" ]
kqctl --help | grep '^  monitor ' >/dev/null
status=0
kqctl read --no-such-option 2>/tmp/usage.txt || status=$?
[ "$status" = 2 ]
grep -q 'kqctl --help' /tmp/usage.txt
kqctl show /tmp/example.kqd >/tmp/show.txt
grep -q '^  位置No.1：120$' /tmp/show.txt
grep -q '^  位置No.2：300$' /tmp/show.txt
echo "   kqctl show: $(wc -l </tmp/show.txt) lines, $(sed -n 2p /tmp/show.txt)"
kqctl read --simulate >/tmp/read.txt
[ "$(sed -n 1p /tmp/read.txt)" = "1: 読み込み完了" ] || { cat /tmp/read.txt; exit 1; }
echo "   kqctl read --simulate: $(sed -n 1p /tmp/read.txt), $(($(wc -l </tmp/read.txt) - 1)) values"
# The listing is drawn by the helper on Qt's offscreen platform, with the
# Japanese font: both must have come in with the package's dependencies.
kqctl print /tmp/example.kqd -o /tmp/example.pdf >/tmp/print.txt 2>/tmp/print-err.txt ||
    { cat /tmp/print.txt /tmp/print-err.txt; exit 1; }
[ ! -s /tmp/print-err.txt ] || { echo "kqctl print said:"; cat /tmp/print-err.txt; exit 1; }
[ "$(cat /tmp/print.txt)" = "印刷リストを /tmp/example.pdf に出力しました。" ]
[ "$(head -c 5 /tmp/example.pdf)" = "%PDF-" ]
grep -aEq 'FontName /[A-Z]+\+Noto(Sans|Serif)CJK' /tmp/example.pdf ||
    { echo "the listing has no Japanese font"; exit 1; }
echo "   kqctl print: $(stat -c %s /tmp/example.pdf) bytes of PDF, Japanese font embedded"

echo "-- installed files"
for f in /usr/share/applications/com.example.zozavado.desktop \
    /usr/share/mime/packages/zozavado.xml \
    /usr/share/metainfo/com.example.zozavado.metainfo.xml \
    /usr/share/icons/hicolor/scalable/apps/zozavado.svg \
    /usr/share/icons/hicolor/48x48/apps/zozavado.png \
    /usr/share/man/man1/zozavado.1.gz /usr/share/man/man1/kq-sim.1.gz \
    /usr/share/man/man1/kqctl.1.gz /usr/libexec/zozavado/kqctl-pdf \
    /usr/share/man/ja/man1/zozavado.1.gz /usr/share/man/ja/man1/kq-sim.1.gz \
    /usr/share/man/ja/man1/kqctl.1.gz \
    /usr/share/bash-completion/completions/kqctl \
    /usr/share/doc/zozavado/copyright; do
    [ -f "$f" ] || { echo "missing: $f"; exit 1; }
done
zcat /usr/share/man/man1/zozavado.1.gz | grep 'PortDevice1' >/dev/null
zcat /usr/share/man/man1/kqctl.1.gz | grep 'PortDevice1' >/dev/null
zcat /usr/share/man/ja/man1/kqctl.1.gz | grep 'KQ パーツフィーダコントローラ' >/dev/null
# Each program's help in the system's language: Japanese, or English.
LC_ALL= LANG=C.UTF-8 kqctl --help | grep '^使い方: kqctl' >/dev/null ||
    { echo "kqctl --help is not in Japanese"; exit 1; }
LC_ALL= LANG=en_US.UTF-8 kqctl --help | grep '^Usage: kqctl' >/dev/null ||
    { echo "kqctl --help is not in English"; exit 1; }
# The completion as bash loads it: a command begun is completed.
[ "$(bash -c 'source /usr/share/bash-completion/completions/kqctl &&
    COMP_WORDS=(kqctl wr) && COMP_CWORD=1 && _kqctl && echo "${COMPREPLY[*]}"')" = write ] ||
    { echo "the completion of kqctl does not complete"; exit 1; }
echo "   ok"

echo "-- the line agent's service (systemd and man-db installed after the package)"
t1=$SECONDS
apt-get install -y -qq --no-install-recommends systemd man-db >/tmp/systemd.log 2>&1 ||
    { tail -n 20 /tmp/systemd.log; exit 1; }
[ -f /lib/systemd/system/zozavado-agent@.service ] || { echo "missing: the agent's unit"; exit 1; }
[ -f /usr/lib/sysusers.d/zozavado.conf ] || { echo "missing: the agent's sysusers.d file"; exit 1; }
[ -f /usr/share/doc/zozavado/examples/agent.conf.example ] || { echo "missing: the example"; exit 1; }
# The package's own configuration makes the user, as where systemd was there
# first (systemd's installation may have made it already).
if getent passwd zozavado >/dev/null; then userdel zozavado; fi
if getent group zozavado >/dev/null; then groupdel zozavado; fi
dpkg-reconfigure zozavado
getent passwd zozavado | grep ':/var/lib/zozavado:' >/dev/null ||
    { echo "the user zozavado: $(getent passwd zozavado)"; exit 1; }
id -nG zozavado | tr ' ' '\n' | grep -x dialout >/dev/null ||
    { echo "zozavado is not in dialout: $(id -nG zozavado)"; exit 1; }
out=$(systemd-analyze verify zozavado-agent@line3.service 2>&1) ||
    { echo "$out"; exit 1; }
[ -z "$out" ] || { echo "systemd-analyze verify said:"; echo "$out"; exit 1; }
echo "   zozavado-agent@line3.service: systemd-analyze verify has nothing to say;" \
    "user $(id zozavado) [$((SECONDS - t1)) s]"

echo "-- the program on a virtual screen"
t1=$SECONDS
apt-get install -y -qq --no-install-recommends xvfb xauth xdotool x11-utils \
    shared-mime-info desktop-file-utils libglib2.0-bin >/tmp/xvfb.log 2>&1 ||
    { tail -n 20 /tmp/xvfb.log; exit 1; }
echo "   Xvfb and the desktop's file-type tools installed [$((SECONDS - t1)) s]"
# The window checks run in a network namespace of their own: the abstract
# socket names X servers listen on are then theirs alone, so that no X server
# or client elsewhere on this machine (a chroot shares them) meets this one.
unshare --net bash /tmp/screen.sh
INSIDE
cat >"$sys/tmp/screen.sh" <<'SCREEN'
set -euo pipefail
trap 'echo "package test: failed at line $LINENO of the window checks: $BASH_COMMAND" >&2' ERR
# The server takes the first free display and writes its number, a line, to
# descriptor 3 once it accepts connections. It stays as it is when its last
# client goes (-noreset): the two starts below meet the same server.
: >/tmp/xvfb-display
Xvfb -displayfd 3 -noreset -screen 0 1280x900x24 -dpi 96 -nolisten tcp 3>/tmp/xvfb-display \
    >/tmp/xvfb-server.log 2>&1 &
xvfb=$!
for _ in $(seq 100); do
    [ "$(wc -l </tmp/xvfb-display)" -lt 1 ] || break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
done
display=$(sed -n 1p /tmp/xvfb-display)
if ! [[ $display =~ ^[0-9]+$ ]]; then
    if kill -0 "$xvfb" 2>/dev/null; then
        echo "Xvfb did not come up: no display after 10 s; its last lines:"
    else
        echo "Xvfb did not come up: it ended; its last lines:"
    fi
    tail -n 20 /tmp/xvfb-server.log
    exit 1
fi
export DISPLAY=:$display
xdotool getdisplaygeometry >/dev/null 2>&1 ||
    { echo "Xvfb said display :$display, but no client can connect to it"; exit 1; }
echo "   Xvfb on display :$display"
cd /tmp

# Whether the server still runs, for a check that failed.
server_state() {
    if kill -0 "$xvfb" 2>/dev/null; then
        echo "   (Xvfb still runs on :$display)"
    else
        echo "   Xvfb has ended; its last lines:"
        tail -n 20 /tmp/xvfb-server.log
    fi
}
# Waits for the main window of a zozavado started as process $1 (empty: any)
# and prints its id: a normal window (the splash is a splash window).
main_window() {
    for _ in $(seq 60); do
        if [ -n "$1" ] && ! kill -0 "$1" 2>/dev/null; then return 1; fi
        for id in $(xdotool search --onlyvisible --name '^DU VE-Zozavado$' 2>/dev/null); do
            if xprop -id "$id" _NET_WM_WINDOW_TYPE | grep _NET_WM_WINDOW_TYPE_NORMAL >/dev/null; then
                echo "$id"
                return 0
            fi
        done
        sleep 0.5
    done
    return 1
}
# Nothing else asks for attention: a file that failed to open would show a message.
alone() {
    sleep 1
    [ "$(xdotool search --onlyvisible --name . 2>/dev/null | wc -l)" -le 1 ] ||
        { echo "   unexpected windows:"; xwininfo -root -children | grep '"'; return 1; }
}

t2=$SECONDS
zozavado --simulate /tmp/example.kqd >/tmp/zozavado.log 2>&1 &
app=$!
up=$(main_window "$app") || {
    echo "the main window did not come up"
    cat /tmp/zozavado.log
    server_state
    exit 1
}
echo "   zozavado --simulate example.kqd: main window up after $((SECONDS - t2)) s (splash 2 s):" \
    "$(xwininfo -id "$up" | grep -E 'Width|Height' | tr -s ' ' | tr '\n' ' ')"
alone
grep -q '通信ポート1は模擬コントローラーです' /tmp/zozavado.log
kill "$app"; wait "$app" 2>/dev/null || true

echo "-- a .kqd file opened as the desktop opens it"
[ "$(gio info -a standard::content-type /tmp/example.kqd | sed -n 's/.*content-type: //p')" \
    = application/x-kqd ]
gio mime application/x-kqd | grep 'Default application.*com\.example\.zozavado\.desktop' >/dev/null
gio open /tmp/example.kqd
up=$(main_window "") || { echo "gio open did not start the program"; server_state; exit 1; }
alone
pid=$(xdotool getwindowpid "$up")
tr '\0' ' ' </proc/"$pid"/cmdline | grep 'zozavado /tmp/example.kqd' >/dev/null ||
    { echo "started as: $(tr '\0' ' ' </proc/"$pid"/cmdline)"; exit 1; }
echo "   application/x-kqd, default application com.example.zozavado.desktop; gio open started: $(tr '\0' ' ' </proc/"$pid"/cmdline)"
kill "$pid"
kill "$xvfb"; wait "$xvfb" 2>/dev/null || true
SCREEN
sed -i "s/@VERSION@/$(dpkg-deb -f "$deb" Version)/g" "$sys/tmp/inside.sh"

stage "install and run inside the fresh system"
# A private mount namespace: /proc and /dev vanish with it, whatever happens.
unshare -m --propagation private sh -c '
    mount -t proc proc "$1/proc" &&
    mount --rbind /dev "$1/dev" &&
    cp /etc/resolv.conf "$1/etc/resolv.conf" &&
    chroot "$1" /bin/bash /tmp/inside.sh' sh "$sys"
stage "package test passed"
