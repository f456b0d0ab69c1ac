#!/usr/bin/env bash
# Runs a Qt Test program of the window (test_typing_x11) under a real X server with a window
# manager, where a typing tool (xdotool) sends keys as the X server delivers a typist's keys.
#
# Usage: typing_x11.sh TEST_PROGRAM [ARGS...]
# Exits with 77 (skipped) when Xvfb is not installed.
set -euo pipefail
x11_tools="xdotool"
# shellcheck source=x11_session.sh
source "$(dirname "$0")/x11_session.sh"
trap x11_session_end EXIT
"$@"
