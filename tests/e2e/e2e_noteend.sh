#!/usr/bin/env bash
# What the note dial shows when a note ends, and under mains hum, in continuous detection:
# each row starts the program afresh, turns continuous detection on, plays F4 (so the dial
# is somewhere else first), then the row's C5. From F4 on, the dial may show F4 and then
# C5 and nothing else: not the click of a cut, not the tail of a decay, not the silence
# after it and not the hum. The saved preferences keep C5.
#   sine   a steady C5 sine, cut to digital silence
#   decay  a sawtooth C5 dying away exponentially (-100 dB in 6 s), let ring out
#   hum    50 Hz hum (harmonics 1, 3, 5 at 1, 0.5, 0.3; 6 dB below the note in RMS),
#          alone for 1.5 s, then a C5 sine over it for 3 s, then the hum alone again
set -u
. "$(dirname "$0")/lib.sh"
e2e_time_limit 300 "$0" "$@"
e2e_begin
bash "$E2E_HERE/feed.sh" stop >/dev/null
conf="$XDG_CONFIG_HOME/vorabell/vorabell.conf"

# The sounds, at 44100 Hz like the feed. Each file ends in 30 s of its last state, so
# that the feed's loop does not start the note again while a row watches.
raw=(-r 44100 -c 1 -b 16)
sox -n "${raw[@]}" "$E2E_WORK/decay.wav" synth 6 sawtooth 523.25 vol 0.5 fade l 0.005 6 6 pad 0 30
sox -n "${raw[@]}" "$E2E_WORK/c5.wav" synth 3 sine 523.25 vol 0.5 fade h 0.005 3 0.005 pad 1.5 30
sox -n "${raw[@]}" -c 3 "$E2E_WORK/hum3.wav" synth 34.5 sine 50 sine 150 sine 250
sox "$E2E_WORK/hum3.wav" "${raw[@]}" "$E2E_WORK/humraw.wav" remix 1v1,2v0.5,3v0.3
rms() { sox "$1" -n trim "$2" 1 stat 2>&1 | awk '/RMS +amplitude/ { print $3 }'; }
# The hum is brought to half the note's RMS.
gain=$(awk -v n="$(rms "$E2E_WORK/c5.wav" 2)" -v h="$(rms "$E2E_WORK/humraw.wav" 0)" 'BEGIN { printf "%.5f", n / 2 / h }')
sox "$E2E_WORK/humraw.wav" "$E2E_WORK/hum.wav" vol "$gain"
# -m with no volumes divides each input by their count; the levels are meant as made.
sox -m -v 1 "$E2E_WORK/hum.wav" -v 1 "$E2E_WORK/c5.wav" "$E2E_WORK/humnote.wav"
hum_rms=$(rms "$E2E_WORK/humnote.wav" 0)
note_rms=$(rms "$E2E_WORK/c5.wav" 2)
e2e_log "hum RMS $hum_rms, note RMS $note_rms"
check "the hum is 6 dB below the note (RMS $hum_rms against $note_rms)" \
    awk -v h="${hum_rms:-0}" -v n="${note_rms:-0}" 'BEGIN { d = h > 0 && n > 0 ? 20 * log(n / h) / log(10) : 0; exit !(d > 5.9 && d < 6.1) }'
check "the note and the hum together do not clip" \
    awk -v p="$(sox "$E2E_WORK/humnote.wav" -n stat 2>&1 | awk '/Maximum amplitude/ { print $3 }')" 'BEGIN { exit !(p > 0.5 && p < 0.99) }'

# The dial's note as the observer last printed it, and every change from line FROM on.
shown() { grep '^note: ' "$log" | tail -n 1 | cut -d' ' -f2-; }
shown_since() { tail -n +"$1" "$log" | grep '^note: ' | cut -d' ' -f2- | uniq | paste -sd, -; }
# wait_note NOTE SECONDS: until the dial shows NOTE.
wait_note() {
    for _ in $(seq $(($2 * 10))); do [ "$(shown)" = "$1" ] && return 0; sleep 0.1; done
    return 1
}
lines() { wc -l <"$log"; }

# row NAME PLAY CUT: PLAY starts the C5 on the microphone; CUT ends it (the note's end
# included) and waits out the time the dial must hold.
row() {
    local name=$1 play=$2 cut=$3 wid mark seen
    log="$E2E_WORK/$name.log"
    rm -f "$conf"
    VORABELL_BIN=$VORABELL_OBSERVED start_app "$log"
    wid=$(wait_window vorabell 20)
    check "$name: the window appears" test -n "$wid"
    for _ in $(seq 100); do grep -q '^auto: ' "$log" && grep -q '^note: ' "$log" && break; sleep 0.1; done
    # Keyboard focus in the panel, on its margin, then "n" twice: off, pending, continuous.
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    xdotool mousemove $((X + 4)) $((Y + HEIGHT - 10)) click 1
    sleep 0.3
    xdotool key --delay 100 n n
    for _ in $(seq 30); do [ "$(grep '^auto: ' "$log" | tail -n 1)" = "auto: 2" ] && break; sleep 0.1; done
    check "$name: detection is continuous ($(grep '^auto: ' "$log" | tail -n 1))" \
        test "$(grep '^auto: ' "$log" | tail -n 1)" = "auto: 2"

    bash "$E2E_HERE/feed.sh" sine 349.23 0.5 >/dev/null 2>&1
    wait_note "F 4" 10
    check "$name: the dial follows F4 first (shows '$(shown)')" test "$(shown)" = "F 4"
    mark=$(lines)
    "$play"
    wait_note "C 5" 10
    check "$name: the dial goes to C5 (shows '$(shown)')" test "$(shown)" = "C 5"
    "$cut"
    seen=$(shown_since "$mark")
    e2e_log "$name: the dial showed $seen"
    check "$name: after the note's end the dial still shows C5 (shows '$(shown)')" test "$(shown)" = "C 5"
    check "$name: from F4 on the dial showed C5 and nothing else ($seen)" test "$seen" = "C 5"
    hz=$(grep '^band0-hz: ' "$log" | tail -n 1 | cut -d' ' -f2)
    check "$name: the strobe stays tuned to C5 (band 0 at ${hz:-none} Hz)" test "${hz:-}" = 523.25
    bash "$E2E_HERE/feed.sh" stop >/dev/null
    end_app "$name: SIGTERM ends it with exit code 0"
    check "$name: the saved note is C5 ($(grep -E '^(note|octave)=' "$conf" 2>/dev/null | paste -sd' ' -))" \
        eval 'grep -q -x "note=0" "$conf" && grep -q -x "octave=5" "$conf"'
    check_quiet "$log" "$name" "$E2E_OBSERVER_ROWS"
}

# The feed's pacing buffer holds half a second: a cut or a file's end reaches the
# microphone up to that much later, and the dial must hold for 2 s past it.
sine_play() { bash "$E2E_HERE/feed.sh" sine 523.25 0.5 >/dev/null 2>&1; }
sine_cut() { sleep 1; bash "$E2E_HERE/feed.sh" silence >/dev/null 2>&1; sleep 2.5; }
file_play() { started=$SECONDS; bash "$E2E_HERE/feed.sh" file "$E2E_WORK/$1.wav" >/dev/null 2>&1; }
# until SECS: sleeps until SECS whole seconds after the file started.
until_after() { while [ $((SECONDS - started)) -lt "$1" ]; do sleep 0.2; done; }
decay_play() { file_play decay; }
decay_cut() { until_after 9; }
hum_play() { file_play humnote; }
hum_cut() { until_after 8; }

row sine sine_play sine_cut
row decay decay_play decay_cut
row hum hum_play hum_cut
e2e_finish
