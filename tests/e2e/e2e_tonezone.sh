#!/usr/bin/env bash
# Clicks on a band's tone zone, heard through the recorded speaker: the first sounds the
# band's reference tone, the second turns it into beeps that follow the next note on the
# microphone, further bands join the arpeggio at their steps, and the last click silences it.
set -u
. "$(dirname "$0")/lib.sh"
e2e_begin
# The microphone hears digital silence between notes. (Switching feeds leaves a gap of
# digital silence, and the low noise of a silence feed after it would count as a new note
# that never falls, holding the arpeggio back.)
bash "$E2E_HERE/feed.sh" stop >/dev/null

VORABELL_BIN=$VORABELL_OBSERVED start_app "$E2E_WORK/run.log"
wid=$(wait_window vorabell 20)
check "a window titled vorabell appears" test -n "$wid"
# The display settles once the preferences and the layout are applied.
for _ in $(seq 100); do grep -q '^bands: ' "$E2E_WORK/run.log" && break; sleep 0.1; done
sleep 1.5
point() { grep "^band$1-left: " "$E2E_WORK/run.log" | tail -n 1 | cut -d' ' -f2-; }
e2e_log "display: $(grep '^bands: ' "$E2E_WORK/run.log" | tail -n 1)"
check "band 0 has a tone zone on the screen" test -n "$(point 0)"
click_band() { xdotool mousemove $(point "$1") click 1; sleep 0.3; }
# The bands are the fundamental of the strobe's note and its 2nd and 3rd harmonics.
f0=$(grep '^band0-hz: ' "$E2E_WORK/run.log" | tail -n 1 | cut -d' ' -f2)
check "band 0 is tuned (to $f0 Hz)" awk -v f="${f0:-0}" 'BEGIN { exit !(f > 50) }'
f1=$(awk -v f="$f0" 'BEGIN { printf "%.2f", 2 * f }')
f2=$(awk -v f="$f0" 'BEGIN { printf "%.2f", 3 * f }')

# record NAME SECONDS [COMMAND...]: records the speaker while COMMAND runs. A recording
# that came back without its audio (once in a CI run: a bare header, the recorder silent)
# is made again with COMMAND again, which every step here allows: a note that comes and
# goes starts the arpeggio afresh.
record() {
    local name=$1 secs=$2; shift 2
    local attempt size want=$((44 + (secs - 1) * 88200))
    for attempt in 1 2; do
        bash "$E2E_HERE/start-audio.sh" record "$E2E_WORK/$name.wav" "$secs" 2>>"$E2E_WORK/record.log" &
        local rec=$!
        [ $# -gt 0 ] && "$@"
        wait "$rec"
        bash "$E2E_HERE/feed.sh" stop >/dev/null
        size=$(stat -c %s "$E2E_WORK/$name.wav" 2>/dev/null || echo 0)
        [ "$size" -ge "$want" ] && return 0
        e2e_log "recording $name attempt $attempt: $size bytes, want $want"
        sleep 1
    done
}
# A note on the microphone, the strobe's own: it starts, holds for 1.2 s and falls silent
# again, long enough for the recording that follows it.
sox -n -r 44100 -c 1 -b 16 -D "$E2E_WORK/note.wav" synth 1.2 sine "$f0" vol 0.5 pad 0 20
play_note() { sleep 0.5; bash "$E2E_HERE/feed.sh" file "$E2E_WORK/note.wav" >/dev/null; }
near() { local got=$1 want=$2 tol=$3; [[ "$got" =~ ^-?[0-9]+$ ]] && [ $(( got > want ? got - want : want - got )) -le "$tol" ]; }
apart() { if [[ "$1$2" =~ ^[0-9]+$ ]]; then echo $(($2 - $1)); else echo none; fi; }

# 1. Continuous reference tone at the band's frequency, to 0.1 Hz.
click_band 0
record tone 3
read -r hz rms <<<"$("$WAVPROBE" tone "$E2E_WORK/tone.wav" "$(awk -v f="$f0" 'BEGIN { print f - 20 }')" "$(awk -v f="$f0" 'BEGIN { print f + 20 }')")"
e2e_log "continuous tone: $hz Hz, RMS $rms"
check "the first click sounds $f0 Hz (measured $hz)" awk -v f="$hz" -v w="$f0" 'BEGIN { exit !(f >= w - 0.1 && f <= w + 0.1) }'
check "the tone is loud (RMS $rms)" awk -v r="$rms" 'BEGIN { exit !(r > 0.2) }'

# 2. Beeps: nothing until a note has come and gone, then one beep of the band. One toned
# band steps 750 / sqrt(1.2) = 685 ms and sounds for 685 - 25 = 660 ms. The fades and the
# probe's 40 ms window make a beep read about 28 ms longer than its gate is open.
click_band 0
record beep1 6 play_note
bursts=$("$WAVPROBE" bursts "$E2E_WORK/beep1.wav" "$f0")
e2e_log "one band beeping: $bursts"
check "the second click gives exactly one beep after the note" eval '[ -n "$bursts" ] && [ "$(wc -l <<<"$bursts")" = 1 ]'
read -r _ start1 len1 <<<"$bursts"; len1=${len1:-none}
# The note ends 0.5 + 1.2 s into the recording (later still for the feed's buffer) and the
# arpeggio waits 0.8 s more.
check "the beep comes after the note has ended (at $start1 ms)" eval '[[ "$start1" =~ ^[0-9]+$ ]] && [ "$start1" -ge 2450 ]'
check "the beep lasts 660 ms (measured $len1)" near "$len1" 688 15

# 3. Band 1 joins: two bands step 750 / sqrt(2.2) = 506 ms, each sounding 481 ms.
click_band 1
record beep2 6 play_note
bursts=$("$WAVPROBE" bursts "$E2E_WORK/beep2.wav" "$f0" "$f1")
e2e_log "two bands beeping: $(tr '\n' ';' <<<"$bursts")"
first() { local f; f=$(grep "^$1 [0-9]" <<<"$bursts" | head -n 1); [ -n "$f" ] && cut -d' ' -f2- <<<"$f" || echo "none none"; }
read -r a0 l0 <<<"$(first "$f0")"
read -r a1 l1 <<<"$(first "$f1")"
step=$(apart "$a0" "$a1")
check "two bands beep 506 ms apart (measured $step)" near "$step" 506 10
check "each beep lasts 481 ms (measured $l0, $l1)" eval 'near "$l0" 509 15 && near "$l1" 509 15'

# 4. Band 2 joins: three bands step 750 / sqrt(3.2) = 419 ms.
click_band 2
record beep3 6 play_note
bursts=$("$WAVPROBE" bursts "$E2E_WORK/beep3.wav" "$f0" "$f1" "$f2")
e2e_log "three bands beeping: $(tr '\n' ';' <<<"$bursts")"
read -r b0 _ <<<"$(first "$f0")"
read -r b1 _ <<<"$(first "$f1")"
read -r b2 _ <<<"$(first "$f2")"
step1=$(apart "$b0" "$b1") step2=$(apart "$b1" "$b2")
check "three bands beep 419 ms apart (measured $step1, $step2)" eval 'near "$step1" 419 10 && near "$step2" 419 10'

# 5. Bands 2 and 1 leave the arpeggio; the last click on band 0 silences it.
click_band 2
click_band 1
click_band 0
record quiet 5 play_note
bursts=$("$WAVPROBE" bursts "$E2E_WORK/quiet.wav" "$f0" "$f1" "$f2")
e2e_log "after the last click: $(tr '\n' ';' <<<"$bursts")"
check "the last click silences every band" test "$(grep -c ' none$' <<<"$bursts")" = 3

end_app "SIGTERM ends it with exit code 0"
check_quiet "$E2E_WORK/run.log" it "$E2E_OBSERVER_ROWS"
e2e_finish
