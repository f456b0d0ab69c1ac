# Sourced by the tests that need a real X server: starts Xvfb on a free display with openbox,
# with nothing of the user's session, and exports DISPLAY. Exits with 77 (skipped) when Xvfb is
# not installed; the caller's EXIT trap should call x11_session_end.
# Needs: x11_tools (the tools the caller uses besides Xvfb, openbox and xprop).

x11_work=$(mktemp -d)
x11_pids=()
x11_session_end() {
    local p
    for p in "${x11_pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$x11_work"
}

# Runs the command until it succeeds, every 50 ms; false when it did not within $1 seconds.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

if ! command -v Xvfb >/dev/null; then
    echo "Xvfb is not installed: skipped"
    exit 77
fi
for tool in openbox xprop ${x11_tools:-}; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is missing (scripts/install-deps.sh installs it)"
        exit 1
    fi
done

# Nothing of the user's session reaches the window manager or the program.
mkdir -p "$x11_work/home" "$x11_work/runtime"
chmod 700 "$x11_work/runtime"
export HOME="$x11_work/home" XDG_CONFIG_HOME="$x11_work/home/.config" XDG_RUNTIME_DIR="$x11_work/runtime"
unset SESSION_MANAGER WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
# Under AddressSanitizer: the X keyboard library (libxkbcommon-x11) copies names with strndup
# from buffers that hold no NUL after them, which the strict string check reports as an
# overflow inside that library; the program itself stays fully checked.
if [ -n "${ASAN_OPTIONS:-}" ]; then
    export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
fi

# Xvfb writes the display number it found free once it accepts clients.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$x11_work/display" 2>"$x11_work/xvfb.log" &
x11_pids+=($!)
if ! wait_for 20 grep -q '[0-9]' "$x11_work/display"; then
    echo "Xvfb did not start:"
    cat "$x11_work/xvfb.log"
    exit 1
fi
export DISPLAY=":$(tr -dc 0-9 <"$x11_work/display")"

openbox --sm-disable >"$x11_work/openbox.log" 2>&1 &
x11_pids+=($!)
x11_wm_pid=$!
x11_wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
x11_wm_ready_or_end() { x11_wm_ready || ! kill -0 "$x11_wm_pid"; }
if ! wait_for 20 x11_wm_ready_or_end || ! x11_wm_ready; then
    echo "openbox did not start on $DISPLAY:"
    cat "$x11_work/openbox.log"
    echo "Xvfb $(kill -0 "${x11_pids[0]}" 2>/dev/null && echo "still runs" || echo "has ended"):"
    cat "$x11_work/xvfb.log"
    exit 1
fi
