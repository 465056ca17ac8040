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

# What moves the strobe: band 0's measured deviation, which the program judges several
# times a second and the observer reports. deviation SECONDS: the median of the readings made in
# the next SECONDS, in Hz off the exact frequency, and their number. A still strobe and a
# drifting one are judged by the same figure over the same stretch. The median, because on
# a loaded machine PipeWire's graph now and then runs late and the tone the program hears
# jumps in phase (measured with parec alone, no tuner: one to three jumps in 8 s with two
# busy cores); a jump spoils the one reading that spans it and leaves the others.
deviation() {
    local from
    from=$(wc -l <"$log")
    sleep "$1"
    tail -n +"$((from + 1))" "$log" | sed -n 's/^band0-cents: //p' | sort -g |
        awk -v f="$exact" '{ c[NR] = $1 }
            END { if (NR == 0) { print "none 0"; exit }
                  m = NR % 2 ? c[(NR + 1) / 2] : (c[NR / 2] + c[NR / 2 + 1]) / 2
                  printf "%.3f %d\n", f * (2 ^ (m / 1200) - 1), NR }'
}
# off_by EXPECTED MEDIAN COUNT: the median lies within 0.05 Hz of the expected offset, from
# at least ten readings (3 s hold about thirty). A tone 0.2 Hz off is four such margins
# away from the exact one, whichever way; a steady sine reads to well under 0.01 Hz.
off_by() {
    awk -v want="$1" -v m="$2" -v n="$3" 'BEGIN { exit !(m != "none" && n >= 10 && m - want <= 0.05 && want - m <= 0.05) }'
}
detuned=$(awk -v f="$exact" 'BEGIN { printf "%.4f", f + 0.2 }')

bash "$E2E_HERE/feed.sh" sine "$exact" 0.5 >/dev/null
sleep 2
read -r dev n <<<"$(deviation 3)"
check "the strobe stands still on an exact tone (band 0 off by $dev Hz, median of $n readings)" off_by 0 "$dev" "$n"

bash "$E2E_HERE/feed.sh" sine "$detuned" 0.5 >/dev/null
sleep 2
read -r dev n <<<"$(deviation 3)"
check "the strobe drifts on a tone 0.2 Hz sharp (band 0 off by $dev Hz, median of $n readings)" off_by 0.2 "$dev" "$n"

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
sleep 2
read -r dev n <<<"$(deviation 3)"
check "the strobe drifts with the tone of the microphone left (band 0 off by $dev Hz, median of $n readings)" \
    off_by -0.2 "$dev" "$n"
alive() { [ "$(awk '{ sub(/^.*\) /, ""); print $1 }' "/proc/$APP_PID/stat" 2>/dev/null)" != Z ] && kill -0 "$APP_PID" 2>/dev/null; }
check "the program is still running" alive

conf="$XDG_CONFIG_HOME/vorabell/vorabell.conf"
end_app "SIGTERM ends it with exit code 0"
check "the preferences are saved" test -s "$conf"
check "they hold the first strobe's group" grep -qx '\[strobe0\]' "$conf"
check_quiet "$log" it "$E2E_OBSERVER_ROWS"
e2e_finish
