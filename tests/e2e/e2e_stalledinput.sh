#!/usr/bin/env bash
# An input that delivers nothing for seconds (its source suspended by the sound server):
# the program keeps running and drawing nothing new, and picks up again when the sound
# comes back, with the display at its full rate. Then it ends cleanly.
set -u
. "$(dirname "$0")/lib.sh"
e2e_begin
bash "$E2E_HERE/feed.sh" sine 440 0.5 >/dev/null 2>&1

export QT_LOGGING_RULES="vorabell.fps.debug=true"
export QT_MESSAGE_PATTERN="[%{time process}] %{if-category}%{category}: %{endif}%{message}"
start_app "$E2E_WORK/app.log"
wid=$(wait_window vorabell 60)
check "the window appears" test -n "$wid"
sleep 3

# Readings of the display's repaint counter after a given time of the program's clock.
readings_after() {
    sed -n -E 's/^\[ *([0-9.]+)\] vorabell\.fps: fps ([0-9]+) visible 1 paused 0$/\1 \2/p' "$E2E_WORK/app.log" |
        awk -v from="$1" '$1 > from'
}
now() { sed -n -E 's/^\[ *([0-9.]+)\] vorabell\.fps: .*/\1/p' "$E2E_WORK/app.log" | tail -n 1; }

pactl suspend-source vmic 1
stalled=$(now)
sleep 5
alive() { [ "$(awk '{print $3}' /proc/$APP_PID/stat 2>/dev/null)" != Z ] && kill -0 "$APP_PID" 2>/dev/null; }
check "the program runs on while the input is silent" alive
# Past the first second (what was buffered), no block completes: the strobe stands still.
# The display reports twice a second: the stall past its first 1.5 s holds about seven
# readings, and none may show a repaint. No readings at all would show nothing either way.
read -r during idle <<<"$(readings_after "$(awk -v t="$stalled" 'BEGIN { print t + 1.5 }')" |
    awk '{ n++ } $2 > 0 { r++ } END { print n + 0, r + 0 }')"
e2e_log "readings during the stall: $during, with repaints: $idle"
check "the display reports during the stall ($during readings)" test "$during" -ge 2
check "nothing is drawn from an input that delivers nothing" test "$during" -ge 2 -a "$idle" -eq 0

pactl suspend-source vmic 0
resumed=$(now)
sleep 5
# Blocks over real time, from the second second after the input came back, and how many
# of those readings had repaints.
read -r rate moving readings <<<"$(readings_after "$(awk -v t="$resumed" 'BEGIN { print t + 1.5 }')" |
    awk 'NR == 1 { t0 = $1; next } { b += $2 / 2; t = $1; n++ } $2 > 0 { m++ }
         END { if (t > t0) printf "%.1f %d %d\n", b / (t - t0), m, n; else print 0, m + 0, n + 0 }')"
e2e_log "frame rate after the input came back: $rate ($moving of $readings later readings with repaints)"
if [ "${VORABELL_SANITIZED:-0}" = 1 ]; then
    # The instrumented build's rate says more about the machine's load than about the
    # program: its rate is only reported (as soak.sh), but the display must move again in
    # every reading after the first, not just draw a block or two.
    check "the display moves again (repaints in $moving of $readings readings)" \
        test "$readings" -ge 2 -a "$moving" = "$readings"
else
    check "the display runs at its full rate again" awk -v r="$rate" 'BEGIN { exit !(r >= 40) }'
fi

kill -TERM "$APP_PID"
wait_exit "$APP_PID" 30
check "it ends with exit code 0 (got '${EXIT_CODE}')" test "${EXIT_CODE}" = 0
unexpected=$(sed -E 's/^\[ *[0-9.]+\] //' "$E2E_WORK/app.log" | grep -v '^vorabell\.fps: ' >"$E2E_WORK/app.msgs"; e2e_unexpected_warnings "$E2E_WORK/app.msgs")
[ -n "$unexpected" ] && e2e_log "the program printed:" && e2e_log "$unexpected"
check "it printed no unexpected warning" test -z "$unexpected"
e2e_finish
