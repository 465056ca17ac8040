#!/usr/bin/env bash
# The real program on PipeWire, the sound server of most Linux desktops now (its PulseAudio
# server in front): it records the virtual microphone, its strobe stands still on an exact
# tone and drifts on a detuned one, its reference tone reaches the speaker at the band's
# frequency, it follows a microphone added and the one it records removed, and SIGTERM
# ends it with exit code 0 and its preferences saved.
set -u
export E2E_SOUND_SERVER=pipewire
. "$(dirname "$0")/lib.sh"
e2e_time_limit 420 "$0" "$@"
e2e_begin
PW="$E2E_HERE/start-pipewire.sh"
log="$E2E_WORK/run.log"

VORABELL_BIN=$VORABELL_OBSERVED start_app "$log"
wid=$(wait_window vorabell 30)
check "a window titled vorabell appears" test -n "$wid"
for _ in $(seq 100); do grep -q '^bands: ' "$log" && break; sleep 0.1; done
latest() { grep "^$1: " "$log" | tail -n 1 | cut -d' ' -f2-; }
f0=$(latest band0-hz)
check "band 0 is tuned (to $f0 Hz)" awk -v f="${f0:-0}" 'BEGIN { exit !(f > 50) }'
# The observer rounds to 0.01 Hz; a first run tunes to an equal-tempered note of A4 = 440 Hz,
# the exact frequency the band holds: fed the rounded one, the band would creep.
exact=$(awk -v f="${f0:-440}" 'BEGIN { n = 12 * log(f / 440) / log(2); n = int(n + (n < 0 ? -0.5 : 0.5)); printf "%.4f", 440 * 2 ^ (n / 12) }')

# The program's capture stream, found by its process id (each remap source has a stream of
# its own): "ID SOURCE-NAME FORMAT RATE".
stream() {
    local sources
    sources=$(pactl list short sources)
    LC_ALL=C pactl list source-outputs | awk -v pid="$APP_PID" -v sources="$sources" '
        BEGIN { n = split(sources, row, "\n"); for (i = 1; i <= n; i++) { split(row[i], f, "\t"); name[f[1]] = f[2] } }
        /^Source Output #/ { id = substr($3, 2) }
        /^\tSource: / { src = $2 }
        /^\tSample Specification: / { spec = $3 " " $4 " " $5 }
        /application\.process\.id = / { gsub(/"/, "", $3); if ($3 == pid) print id, name[src], spec }'
}
# wait_stream SOURCE: until the program records from SOURCE (at most 10 s).
wait_stream() {
    for _ in $(seq 50); do [ "$(stream | cut -d' ' -f2)" = "$1" ] && return 0; sleep 0.2; done
    return 1
}
wait_stream vmic
read -r sid ssrc sformat schannels srate <<<"$(stream)"
e2e_log "capture stream: ${sid:-none} on ${ssrc:-nothing}, $sformat $schannels $srate"
check "the program records the virtual microphone (${ssrc:-no stream})" test "$ssrc" = vmic
check "it records 16-bit mono at 44100 Hz ($sformat $schannels $srate)" \
    test "$sformat $schannels $srate" = "s16le 1ch 44100Hz"

# row_change NAME A B: the mean difference of shot A's and shot B's row, 0 to 1, on a line.
# compare prints "ABSOLUTE (NORMALISED)", without a newline.
row_change() {
    /usr/bin/compare -metric MAE "$E2E_WORK/$1-$2.png.row.png" "$E2E_WORK/$1-$3.png.row.png" null: 2>&1 |
        sed -E 's/.*\((.*)\)$/\1/'
    echo
}

# How far band 0's stripes move: six screenshots 0.3 s apart, and the largest mean
# difference of a row of pixels through the band (left of the read-outs on the right)
# between the first and a later one, from 0 (the same) to 1.
motion() {
    local bx bw b0y crop i shot changes
    read -r bx _ bw _ <<<"$(latest bands)"
    read -r _ b0y <<<"$(latest band0-left)"
    crop="$((bw * 7 / 10))x3+$bx+$((b0y - 1))"
    LAST_CROP=$crop # for steadiness, which goes on with shots 6 and 7
    for i in 0 1 2 3 4 5; do
        [ "$i" = 0 ] || sleep 0.3
        shot="$E2E_WORK/$1-$i.png"
        screenshot "$shot" && /usr/bin/convert "$shot" -crop "$crop" +repage "$shot.row.png"
    done
    changes=$(for i in 1 2 3 4 5; do row_change "$1" 0 "$i"; done)
    e2e_log "$1 tone: band 0's row changed by" $changes
    sort -g <<<"$changes" | tail -n 1
}
# How often the strobe stands still on the exact tone: eight shots and the second smallest
# change between neighbouring shots. A strobe standing still changes nothing from shot to
# shot; a drift, even a slow one, changes every pair. What the median missed in CI: on a
# loaded machine PipeWire's graph now and then runs late and the tone the program hears
# jumps in phase (measured with parec alone, no tuner: one to three jumps in 8 s with two
# busy cores), so the strobe takes a new place and stands still again there. Two pairs
# unchanged out of seven shows a strobe at rest between those jumps.
steadiness() {
    local i shot changes
    for i in 6 7; do
        sleep 0.3
        shot="$E2E_WORK/$1-$i.png"
        screenshot "$shot" && /usr/bin/convert "$shot" -crop "$LAST_CROP" +repage "$shot.row.png"
    done
    changes=$(for i in 1 2 3 4 5 6 7; do row_change "$1" "$((i - 1))" "$i"; done)
    e2e_log "$1 tone: shot to shot" $changes
    sort -g <<<"$changes" | sed -n 2p
}
# Measured here: on the exact tone band 0's row does not change at all (0.01 when the tone
# was 0.004 Hz off); 0.2 Hz off, the pattern does not move evenly, but some later shot
# differed from the first by 0.08 to 0.22. The tone stays on the same note.
stands_still() { awk -v m="$1" 'BEGIN { exit !(m != "" && m < 0.01) }'; }
drifts() { awk -v m="$1" 'BEGIN { exit !(m != "" && m > 0.03) }'; }
detuned=$(awk -v f="$exact" 'BEGIN { printf "%.4f", f + 0.2 }')

bash "$E2E_HERE/feed.sh" sine "$exact" 0.5 >/dev/null
sleep 3
motion exact >/dev/null
m=$(steadiness exact)
check "the strobe stands still on an exact tone (second smallest change $m)" stands_still "$m"

bash "$E2E_HERE/feed.sh" sine "$detuned" 0.5 >/dev/null
sleep 3
m=$(motion detuned)
check "the strobe drifts on a tone 0.2 Hz sharp (change $m)" drifts "$m"

# A click on band 0's tone zone sounds its reference tone, recorded from the speaker.
xdotool mousemove $(latest band0-left) click 1
sleep 0.3
xdotool mousemove 1279 799
# The tone is continuous: a recording that came back without its audio is made again.
for attempt in 1 2; do
    bash "$PW" record "$E2E_WORK/tone.wav" 3 2>>"$E2E_WORK/record.log"
    size=$(stat -c %s "$E2E_WORK/tone.wav" 2>/dev/null || echo 0)
    [ "$size" -ge $((44 + 2 * 88200)) ] && break
    e2e_log "recording attempt $attempt: $size bytes"
done
read -r hz rms <<<"$("$WAVPROBE" tone "$E2E_WORK/tone.wav" "$(awk -v f="$exact" 'BEGIN { print f - 20 }')" "$(awk -v f="$exact" 'BEGIN { print f + 20 }')")"
e2e_log "reference tone: ${hz:-none} Hz, RMS ${rms:-none}"
check "the reference tone sounds $exact Hz (measured ${hz:-none})" \
    awk -v f="${hz:-0}" -v w="$exact" 'BEGIN { exit !(f >= w - 0.1 && f <= w + 0.1) }'
check "the reference tone is loud (RMS ${rms:-none})" awk -v r="${rms:-0}" 'BEGIN { exit !(r > 0.2) }'

# A microphone plugged in: listed, and the recording goes on undisturbed.
bash "$PW" add-mic usbmic
listed() { for _ in $(seq 50); do latest inputs | tr '|' '\n' | grep -qx "$1" && return 0; sleep 0.2; done; return 1; }
check "the microphone plugged in is listed" listed usbmic
sleep 1
read -r sid2 ssrc2 _ <<<"$(stream)"
check "the recording goes on from vmic (stream ${sid2:-none} on ${ssrc2:-nothing}, was $sid)" \
    test "$sid2 $ssrc2" = "$sid vmic"

# The microphone being recorded unplugged: the program goes on with the one left, which
# hears a tone 0.2 Hz flat. (Silence would leave the strobe still: only a drift shows that
# the program hears the new microphone.)
bash "$E2E_HERE/feed.sh" --sink usbmic_sink sine "$(awk -v f="$exact" 'BEGIN { printf "%.4f", f - 0.2 }')" 0.5 >/dev/null
bash "$PW" remove-mic vmic
gone() { for _ in $(seq 50); do ! latest inputs | tr '|' '\n' | grep -qx "$1" && return 0; sleep 0.2; done; return 1; }
check "the microphone unplugged leaves the list" gone vmic
check "the program records the microphone left" wait_stream usbmic
sleep 3
m=$(motion unplugged)
check "the strobe drifts with the tone of the microphone left (change $m)" drifts "$m"
alive() { [ "$(awk '{ sub(/^.*\) /, ""); print $1 }' "/proc/$APP_PID/stat" 2>/dev/null)" != Z ] && kill -0 "$APP_PID" 2>/dev/null; }
check "the program is still running" alive

conf="$XDG_CONFIG_HOME/vorabell/vorabell.conf"
end_app "SIGTERM ends it with exit code 0"
check "the preferences are saved" test -s "$conf"
check "they hold the first strobe's group" grep -qx '\[strobe0\]' "$conf"
check_quiet "$log" it "$E2E_OBSERVER_ROWS"
e2e_finish
