#!/usr/bin/env bash
# The real program under Xvfb with the virtual microphone: the window appears with its
# tiled background and ends cleanly on a close request and on SIGTERM, also on a SIGTERM
# that comes while it is still starting.
set -u
. "$(dirname "$0")/lib.sh"
e2e_begin
bash "$E2E_HERE/feed.sh" sine 440 0.5 >/dev/null

start_app "$E2E_WORK/run1.log"
wid=$(wait_window vorabell 20)
check "a window titled vorabell appears" test -n "$wid"
sleep 1.5
screenshot "$E2E_WORK/shot.png"
eval "$(xdotool getwindowgeometry --shell "$wid")"
check "the screenshot is not blank" test "$(colours "$E2E_WORK/shot.png")" -gt 50
# The 10-pixel margin left of the strobe shows the window background: the dark tiled
# metal, never the default grey of an unstyled window.
bg=$(pixel "$E2E_WORK/shot.png" $((X + 3)) $((Y + 40)))
e2e_log "background pixel: $bg"
dark_bluish() { local r=$((16#${1:0:2})) g=$((16#${1:2:2})) b=$((16#${1:4:2})); [ "$r" -lt 90 ] && [ "$b" -ge "$r" ] && [ "$g" -lt 90 ]; }
check "the margin shows the tiled background" dark_bluish "$bg"
[ -n "${E2E_SHOT:-}" ] && cp "$E2E_WORK/shot.png" "$E2E_SHOT"
# Xvfb's 100 dpi screen gives a scale of 1.04: at these widths the panel once left its last
# column and row unpainted, a black line along the window's right and bottom edges.
edge=
for w in 409 425 434; do
    xdotool windowsize --sync "$wid" "$w" 450
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    screenshot "$E2E_WORK/edge.png"
    for at in "$((X + WIDTH - 1)) $((Y + HEIGHT - 30))" "$((X + 200)) $((Y + HEIGHT - 1))"; do
        # shellcheck disable=SC2086
        [ "$(pixel "$E2E_WORK/edge.png" $at)" = 000000 ] && edge="$edge ${w}x${HEIGHT}@(${at/ /,})"
    done
done
check "the panel reaches the window's edges (black at:${edge:- none})" test -z "$edge"
# The panel is drawn in software: no graphics driver is loaded (on Xvfb it would be Mesa's
# llvmpipe, some 50 MB of resident memory).
drivers=$(grep -E '_dri\.so|libGLX_mesa|libLLVM' "/proc/$APP_PID/maps" | awk '{ print $6 }' | sort -u | tr '\n' ' ')
check "no graphics driver is loaded (${drivers:-none})" test -z "$drivers"

"$WMCLOSE" "$wid"
wait_exit "$APP_PID" 10
check "a window-close request ends with exit code 0 (got '${EXIT_CODE}')" test "${EXIT_CODE}" = 0

start_app "$E2E_WORK/run2.log"
wid=$(wait_window vorabell 20)
sleep 1
end_app "SIGTERM ends with exit code 0"

# A SIGTERM while the window is still coming up: sent as soon as the program has taken the
# signal over (bit 15 of SigCgt), which is well before its window shows.
catches_term() { local m; m=$(awk '/^SigCgt:/ { print $2 }' "/proc/$APP_PID/status" 2>/dev/null); [ -n "$m" ] && (( (16#$m >> 14) & 1 )); }
start_app "$E2E_WORK/run3.log"
for _ in $(seq 400); do catches_term && break; sleep 0.025; done
check "it takes SIGTERM over while starting" catches_term
end_app "SIGTERM while starting ends with exit code 0" 20

# Asked for by name, the panel is drawn through OpenGL (llvmpipe here), without a warning.
# Not in the instrumented build: at exit the leak checker walks Mesa's and LLVM's heaps
# and their leaks for longer than the wait (the program's own code is the same as above).
logs="run1 run2 run3"
if [ "${VORABELL_SANITIZED:-0}" != 1 ]; then
    QT_QUICK_BACKEND=opengl start_app "$E2E_WORK/run4.log"
    wid=$(wait_window vorabell 30)
    sleep 1
    check "QT_QUICK_BACKEND=opengl loads the graphics driver" grep -qE '_dri\.so|libLLVM' "/proc/$APP_PID/maps"
    end_app "and ends with exit code 0" 20
    logs="$logs run4"
else
    e2e_log "SKIP: the OpenGL start (QT_QUICK_BACKEND=opengl) is not run in the instrumented build"
fi

for log in $logs; do
    check_quiet "$E2E_WORK/$log.log" "$log"
done
e2e_finish
