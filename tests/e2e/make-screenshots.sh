#!/usr/bin/env bash
# Remakes the screenshots of the README: the real program under a private Xvfb, hearing a
# tone on the virtual microphone, driven with keys and clicks as a person would drive it.
#
#   bash tests/e2e/make-screenshots.sh [OUTDIR]
#
# OUTDIR defaults to docs/ of the source tree. The program is $VORABELL_BIN, else
# $VORABELL_BUILD/vorabell, else build/vorabell. Not a test: it checks only that each
# step found what it needed, and it leaves the pictures for a person to look at.
#
# Files: screenshot.png (the window on an A4 tone), strobe-{rows,fan}-{drift,still}-{a,b}.png
# (the strobe display on a tone 1 Hz sharp and on an exact one, two shots 100 ms apart),
# panel-{front,back}-{wide,tall}.png, hidpi.png and hidpi-tall.png (the window at
# QT_SCALE_FACTOR=2, wide and tall).
set -u
here=$(cd "$(dirname "$0")" && pwd)
src=${VORABELL_SRC:-$(cd "$here/../.." && pwd)}
out=${1:-$src/docs}
if [ -z "${VORABELL_BIN:-}" ]; then
    VORABELL_BIN=${VORABELL_BUILD:-$src/build}/vorabell
fi
export VORABELL_BIN
[ -x "$VORABELL_BIN" ] || { echo "make-screenshots: no program at $VORABELL_BIN" >&2; exit 2; }
mkdir -p "$out"
out=$(cd "$out" && pwd)

. "$here/lib.sh"
e2e_begin
# The pictures show what a desktop shows: the renderer the program chooses itself.
unset QT_QUICK_BACKEND

fail() { e2e_log "make-screenshots: $*"; exit 1; }
RUNS=0

# A tone with overtones, so that the second and third band have something to show:
# a sawtooth, two seconds of a whole number of periods, looped gaplessly by feed.sh.
tone() {
    local wav="$E2E_WORK/saw$1.wav"
    [ -f "$wav" ] || sox -q -n -r 44100 -c 1 -b 16 "$wav" synth 2 sawtooth "$1" vol 0.4
    bash "$E2E_HERE/feed.sh" file "$wav" >/dev/null || fail "cannot feed $1 Hz"
}

# launch WIDTH HEIGHT [VAR=VALUE...]: the program with a fresh preference store, its window
# at that size (device pixels), the pointer parked off the window so no tool tip shows.
launch() {
    local w=$1 h=$2; shift 2
    rm -rf "$XDG_CONFIG_HOME/vorabell"
    RUNS=$((RUNS + 1))
    env "$@" "$VORABELL_BIN" >"$E2E_WORK/run$RUNS.log" 2>&1 &
    APP_PID=$!
    E2E_PIDS+=("$APP_PID")
    WID=$(wait_window vorabell 20) || fail "no window"
    resize "$w" "$h"
    # No window manager gives the focus: keys go to the focused window only.
    xdotool windowfocus --sync "$WID"
    park
    # A first run selects C4; "S" steps the dial to the next note, nine times to A4.
    xdotool key --delay 120 s s s s s s s s s
    sleep 1
}

resize() {
    xdotool windowsize "$WID" "$1" "$2"
    sleep 2.5
    eval "$(xdotool getwindowgeometry --shell "$WID")"
    if [ "$WIDTH" != "$1" ] || [ "$HEIGHT" != "$2" ]; then
        fail "the window is ${WIDTH}x$HEIGHT, not $1x$2"
    fi
}

quit() {
    kill "$APP_PID" 2>/dev/null
    wait_exit "$APP_PID" 10
    [ "${EXIT_CODE:-}" = 0 ] || e2e_log "make-screenshots: the program ended with '${EXIT_CODE:-}'"
}

park() { xdotool mousemove 1279 799; sleep 0.4; }

# Panel top in window pixels, the way the window lays out three bands (the strobe above,
# the panel below with its width-to-height ratio of 2.375 wide or 1.7 tall).
panel_top() {
    awk -v w="$WIDTH" -v h="$HEIGHT" 'BEGIN {
        tall = h / w > 0.1 * 3 + 1.15; ratio = tall ? 1.7 : 2.375
        k = 0.15 * sqrt(3); if (k > 0.8) k = 0.8
        lowest = int(k * h + 0.5) + 20
        top = h - int((w - 20) / ratio + 0.5) - 20
        print (top > lowest ? top : lowest) }'
}

# shot NAME [window|strobe|panel]: the window, or its strobe or panel part, as NAME.png.
shot() {
    local name=$1 part=${2:-window} top
    screenshot "$E2E_WORK/full.png"
    top=$(panel_top)
    case $part in
    window) /usr/bin/convert "$E2E_WORK/full.png" -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$out/$name.png" ;;
    strobe) /usr/bin/convert "$E2E_WORK/full.png" -crop "${WIDTH}x${top}+$X+$Y" +repage "$out/$name.png" ;;
    panel) /usr/bin/convert "$E2E_WORK/full.png" -crop "${WIDTH}x$((HEIGHT - top))+$X+$((Y + top))" +repage "$out/$name.png" ;;
    esac
    e2e_log "made $name.png"
}

# The fan look leaves the strobe's top-left corner to the window's dark, bluish
# background; the rectangular look draws its brown frame there.
fan_shown() {
    screenshot "$E2E_WORK/probe.png"
    local p; p=$(pixel "$E2E_WORK/probe.png" $((X + 14)) $((Y + 14)))
    local r=$((16#${p:0:2})) g=$((16#${p:2:2})) b=$((16#${p:4:2}))
    [ "$b" -ge "$r" ] && [ "$r" -lt 110 ] && [ "$g" -lt 110 ]
}

flip() { xdotool key Escape; sleep 1.3; }

# Turns the panel over, clicks its "retro" switch and turns it back. The switch sits at
# the right end of the back panel's bottom row: 90 % across and 86 % down the panel of
# a window 900 pixels wide (the panel's height follows the width).
toggle_look() {
    local top; top=$(panel_top)
    flip
    xdotool mousemove $((X + WIDTH * 90 / 100)) $((Y + top + (HEIGHT - top) * 86 / 100)) click 1
    sleep 0.3; park
    flip
}

# look rows|fan
look() {
    local want=$1
    for _ in 1 2; do
        if fan_shown; then [ "$want" = fan ] && return 0; else [ "$want" = rows ] && return 0; fi
        toggle_look
    done
    cp "$E2E_WORK/probe.png" "$out/failed-look.png" 2>/dev/null
    fail "could not switch to the $want look (see failed-look.png)"
}

pair() {
    shot "$1-a" strobe
    sleep 0.1
    shot "$1-b" strobe
}

tone 440
launch 900 560
# Let the pitch detection and the bands settle on the tone.
sleep 1
shot screenshot
shot panel-front-wide panel
flip; park
shot panel-back-wide panel
flip

# A taller strobe for its own pictures.
resize 900 720
tone 441; sleep 2
look rows; sleep 1; pair strobe-rows-drift
look fan; sleep 1; pair strobe-fan-drift
tone 440; sleep 3
pair strobe-fan-still
look rows; sleep 1; pair strobe-rows-still
quit

# Tall: a narrow window lays the panel out for a portrait shape.
launch 440 720
shot panel-front-tall panel
flip; park
shot panel-back-tall panel
flip
quit

# Twice the pixels, same layout: the window is given in device pixels.
launch 1240 780 QT_SCALE_FACTOR=2
sleep 1
shot hidpi
quit
# And the tall layout at twice the pixels, as high as the private screen allows.
launch 500 790 QT_SCALE_FACTOR=2
sleep 1
shot hidpi-tall
quit

for n in $(seq "$RUNS"); do
    unexpected=$(e2e_unexpected_warnings "$E2E_WORK/run$n.log")
    [ -n "$unexpected" ] && e2e_log "run $n printed:" && e2e_log "$unexpected"
done
e2e_log "screenshots in $out"

# The piano window: piano.png at 1x and piano-hidpi.png at QT_SCALE_FACTOR=2, each after
# sampling stiff strings of a grand's inharmonicity on A1..A5, so that the table, the
# partials of the last note and the curve all have something to show. A window of the
# piano's size at twice the scale is taller than the shared display, so these shots run
# on a display of their own.
piano_shots() {
    local display_pid tall=2000
    Xvfb -displayfd 4 -screen 0 1700x${tall}x24 -nolisten tcp -noreset \
        4>"$E2E_WORK/piano-display" >"$E2E_WORK/piano-xvfb.log" 2>&1 &
    display_pid=$!
    E2E_PIDS+=("$display_pid")
    for _ in $(seq 100); do [ -s "$E2E_WORK/piano-display" ] && break; sleep 0.05; done
    [ -s "$E2E_WORK/piano-display" ] || fail "the piano's display did not start"
    local DISPLAY=":$(cat "$E2E_WORK/piano-display")"
    export DISPLAY
    for _ in $(seq 40); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.05; done
    PIANO_RUNS=$((RUNS + 1))
    piano_shot piano 1
    piano_shot piano-hidpi 2
}

# piano_shot NAME SCALE
piano_shot() {
    local name=$1 scale=$2 wid pid b
    rm -rf "$XDG_CONFIG_HOME/vorabell" "$HOME/.local/share/vorabell"
    RUNS=$((RUNS + 1))
    QT_SCALE_FACTOR=$scale QT_LOGGING_RULES="vorabell.piano.info=true" \
        "$VORABELL_BIN" >"$E2E_WORK/run$RUNS.log" 2>&1 &
    APP_PID=$!
    E2E_PIDS+=("$APP_PID")
    WID=$(wait_window vorabell 20) || fail "no window"
    xdotool windowfocus --sync "$WID"
    park
    # A first run selects C4: down to A1 with "x", then up an octave at a time with "s".
    xdotool key --delay 60 $(printf 'x %.0s' $(seq 27))
    xdotool key ctrl+p
    wid=$(wait_window 'vorabell: piano' 10) || fail "no piano window"
    xdotool windowmove "$wid" 0 0
    local note=1 key f1 B
    for string in A1:55:1.6e-4 A2:110:1.2e-4 A3:220:2.6e-4 A4:440:6.5e-4 A5:880:1.8e-3; do
        IFS=: read -r key f1 B <<<"$string"
        [ -f "$E2E_WORK/piano$f1.wav" ] \
            || python3 "$E2E_HERE/stiffstring.py" "$E2E_WORK/piano$f1.wav" "$f1" "$B" \
            || fail "cannot make a string of $f1 Hz"
        bash "$E2E_HERE/feed.sh" file "$E2E_WORK/piano$f1.wav" >/dev/null || fail "cannot feed $f1 Hz"
        if [ "$note" -gt 1 ]; then
            xdotool windowfocus --sync "$WID"
            xdotool key --delay 60 $(printf 's %.0s' $(seq 12))
        fi
        xdotool windowfocus --sync "$wid"
        park
        press_return_until "^vorabell\.piano: sampled $key: " "$E2E_WORK/run$RUNS.log" \
            || fail "the piano window did not sample $key"
        note=$((note + 1))
    done
    # The last note keeps sounding: the partials shown are A5's.
    sleep 1.5
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    screenshot "$E2E_WORK/full.png"
    /usr/bin/convert "$E2E_WORK/full.png" -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$out/$name.png"
    e2e_log "made $name.png (${WIDTH}x$HEIGHT)"
    quit
    bash "$E2E_HERE/feed.sh" stop >/dev/null
}

piano_shots
for n in $(seq "$PIANO_RUNS" "$RUNS"); do
    unexpected=$(e2e_unexpected_warnings "$E2E_WORK/run$n.log" | grep -v '^vorabell\.piano: ')
    if [ -n "$unexpected" ]; then e2e_log "run $n printed:"; e2e_log "$unexpected"; fi
done
e2e_log "piano screenshots in $out"
