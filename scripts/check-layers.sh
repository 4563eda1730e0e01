#!/usr/bin/env bash
# The house's layers, checked from the sources' includes: each folder names
# the folders it may include from. A new include across layers fails here
# first; where it belongs, widen the rule below and say so in the README's
# "How it is put together".
set -u
cd "$(dirname "$0")/.."

declare -A may=(
    [common]=""
    [devices]=""
    [params]="common"
    [transfer]="common params"
    [files]="common params"
    [verify]="common files params transfer"
    [prompt]="common"
    [print]="common files params prompt"
    [widgets]="common params"
    [link]="common devices"
    [sim]="common"
    [control]="common prompt widgets"
    [options]="common devices params widgets"
    [session]="control devices link params transfer verify"
    [history]="common devices files params print session transfer verify"
    [line]="common devices files history params print prompt session transfer verify"
    [agent]="common control devices files history line params session transfer verify"
    [watch]="agent common line prompt"
    [kqctl]="agent common control devices files history line link params print session sim transfer verify"
    [app]="common control devices files history line link options params print prompt session sim transfer verify watch widgets"
)

fail=0
for dir in "${!may[@]}"; do
    [ -d "$dir" ] || continue
    while IFS=: read -r file line text; do
        to=$(sed -E 's/.*#include "([a-z_]+)\/.*/\1/' <<<"$text")
        [ "$to" = "$dir" ] && continue
        case " ${may[$dir]} " in *" $to "*) continue ;; esac
        echo "$file:$line: $dir/ includes from $to/, which it may not: $text"
        fail=1
    done < <(grep -n -E '^#include "[a-z_]+/' "$dir"/*.cpp "$dir"/*.h 2>/dev/null)
done

# The window asks, calls and shows: only the program's start, which builds
# the port, reaches the link layer.
for file in $(grep -l -E '^#include "link/' app/*.cpp app/*.h 2>/dev/null); do
    [ "$file" = app/main.cpp ] && continue
    echo "$file: a window file includes the link layer; the session speaks to the port"
    fail=1
done

# Many controllers at once are the fleet's: connections are built in session/.
for file in $(grep -l -E 'connectionTo\(' -- */*.cpp 2>/dev/null); do
    case "$file" in session/* | tests/* | bench/* | tools/*) continue ;; esac
    echo "$file: builds its own connections; a front end runs its controllers on session::Fleet"
    fail=1
done

# The cores have no widgets: only the windows' own files use Qt Widgets.
for file in $(grep -l -E '^#include <(QtWidgets/)?Q(Widget|Dialog|MainWindow|PushButton|TableWidget|Label|LineEdit|MessageBox|ApplicationStateChange)>' \
    common/* params/* transfer/* files/* verify/* devices/* link/* sim/* session/* \
    history/entries.cpp history/recording.* history/store.cpp history/history.h \
    line/linefile.* line/report.* line/stationwork.* line/outcome.* line/plan.* \
    watch/linewatch.* watch/watchsettings.* kqctl/* 2>/dev/null); do
    echo "$file: a core file uses Qt Widgets"
    fail=1
done

[ $fail = 0 ] && echo "layers: every include as the house allows"
exit $fail
