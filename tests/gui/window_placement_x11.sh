#!/usr/bin/env bash
# The window placement under a real X server and window manager: the stored rectangle is the
# window's outer frame, and a window started from it comes back with exactly that frame, start
# after start, when the user closes it through the window manager.
#
# Usage: window_placement_x11.sh MIRVAN [STARTS]
# Runs Xvfb on a free display with openbox, starts MIRVAN (the real program) STARTS times (4 by
# default) with a settings store of its own and closes it as a user would, through the window
# manager. Exits with 77 (skipped) when Xvfb is not installed.
set -euo pipefail

mirvan=$1
starts=${2:-4}
# The stored placement: left, top, width and height of the outer frame.
rect=(120 90 1100 750)

x11_tools="wmctrl xwininfo iconv"
# shellcheck source=x11_session.sh
source "$(dirname "$0")/x11_session.sh"
trap x11_session_end EXIT
work=$x11_work
export MIRVAN_REGISTRY_FILE="$work/settings.reg"

# The settings store: every per-user value present, so the placement is restored as stored.
le32() { printf '%02x,%02x,%02x,%02x' $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $((($1 >> 24) & 255)); }
base='HKEY_CURRENT_USER\Software\Quorvel Software Design\Mirvan001'
printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' "[$base]" '"SH"=dword:00000001' '' \
    "[$base\\Mirvan]" '"FVH"=dword:00000050' '"TbW"=dword:000000c8' '"NOSC"=dword:00000003' \
    '"HLTH"=dword:00000098' '"HLTT"=""' '"WS"=dword:00000000' \
    "\"MF\"=hex:$(le32 "${rect[0]}"),$(le32 "${rect[1]}"),$(le32 "${rect[2]}"),$(le32 "${rect[3]}")" '' \
    >"$MIRVAN_REGISTRY_FILE"

# The stored rectangle as "left top width height".
stored_rect() {
    local bytes
    bytes=$(iconv -f UTF-16 -t UTF-8 "$MIRVAN_REGISTRY_FILE" | tr -d '\r' | sed -n 's/^"MF"=hex://p' | tr ',' ' ')
    # shellcheck disable=SC2086
    set -- $bytes
    [ $# -eq 16 ] || { echo "no stored rectangle"; return; }
    local out=() i
    for i in 0 4 8 12; do
        shift $((i == 0 ? 0 : 4))
        local v=$((0x$4 << 24 | 0x$3 << 16 | 0x$2 << 8 | 0x$1))
        out+=($((v >= 2147483648 ? v - 4294967296 : v)))
    done
    echo "${out[*]}"
}

# The program's managed window: the client list of the window manager names its process.
window_of() { wmctrl -lp | awk -v pid="$1" '$3 == pid { print $1; exit }' | grep .; }
window_or_end() { window_of "$1" || ! kill -0 "$1"; }

# The outer frame of a window as "left top width height": its client area and the frame extents
# the window manager announced.
outer_rect() {
    local info extents
    info=$(xwininfo -id "$1")
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ' ')
    [ -n "$extents" ] || return 1
    local x y w h l r t b
    x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
    y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
    w=$(sed -n 's/^ *Width: *//p' <<<"$info")
    h=$(sed -n 's/^ *Height: *//p' <<<"$info")
    IFS=, read -r l r t b <<<"$extents"
    echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}
frame_is() { [ "$(outer_rect "$1")" = "$2" ]; }

expected="${rect[*]}"
failed=0
for ((run = 1; run <= starts; run++)); do
    "$mirvan" >"$work/mirvan.log" 2>&1 &
    pid=$!
    if ! wait_for 30 window_or_end "$pid" || ! window_of "$pid" >/dev/null; then
        echo "start $run: no window appeared"
        kill "$pid" 2>/dev/null || true
        wait "$pid" || true
        cat "$work/mirvan.log"
        exit 1
    fi
    win=$(window_of "$pid")
    # The window settles at the stored frame once the window manager has framed it.
    if ! wait_for 10 frame_is "$win" "$expected"; then
        echo "start $run: the window's frame is $(outer_rect "$win" || echo unknown), stored was $expected"
        failed=1
    fi
    wmctrl -i -c "$win"
    status=0
    wait "$pid" || status=$?
    if [ "$status" -ne 0 ]; then
        echo "start $run: the program ended with status $status"
        cat "$work/mirvan.log"
        exit 1
    fi
    now=$(stored_rect)
    if [ "$now" != "$expected" ]; then
        echo "start $run: stored rectangle $now, expected $expected"
        failed=1
    fi
    [ "$failed" -eq 0 ] || exit 1
done
echo "placement $expected kept over $starts starts"
