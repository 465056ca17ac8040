#!/usr/bin/env bash
# With a microphone but no output device the tuner still starts and offers the
# placeholder row; a speaker plugged in later is playing the tones within a second.
# ALSA stays configured, as on a desktop.
set -u
. "$(dirname "$0")/lib.sh"
e2e_begin
unset ALSA_CONFIG_PATH
bash "$E2E_HERE/start-audio.sh" no-devices >/dev/null
pactl load-module module-null-source source_name=lonemic rate=44100 channels=1 >/dev/null
pactl set-default-source lonemic

VORABELL_BIN=$VORABELL_OBSERVED start_app "$E2E_WORK/run.log"
wid=$(wait_window vorabell 20)
check "a window titled vorabell appears" test -n "$wid"
placeholder='outputs: - no audio output available -'
for _ in $(seq 100); do grep -qxF "$placeholder" "$E2E_WORK/run.log" && break; sleep 0.1; done
check "the output box offers only the placeholder row" grep -qxF "$placeholder" "$E2E_WORK/run.log"
sleep 1
check "it is still running" kill -0 "$APP_PID"

# A playback stream of the program, as the server lists it.
playing() {
    LC_ALL=C pactl list sink-inputs 2>/dev/null |
        grep -q "application.process.id = \"$APP_PID\""
}
check "nothing is played while there is no output" eval '! playing'
pactl load-module module-null-sink sink_name=vspeaker rate=44100 channels=2 \
    sink_properties=device.description=Virtual_Speaker >/dev/null
pactl set-default-sink vspeaker
t0=$(date +%s%N)
for _ in $(seq 100); do playing && break; sleep 0.02; done
ms=$(( ($(date +%s%N) - t0) / 1000000 ))
check "the new speaker is playing the program's stream (after $ms ms)" playing
# The instrumented build runs several times slower: there it only has to be soon.
limit=1000; [ "${VORABELL_SANITIZED:-0}" = 1 ] && limit=3000
check "it was opened within a second ($ms ms, limit $limit)" test "$ms" -le "$limit"
for _ in $(seq 20); do grep -qxF 'outputs: Virtual_Speaker' "$E2E_WORK/run.log" && break; sleep 0.1; done
check "the output box lists the speaker by its description" grep -qxF 'outputs: Virtual_Speaker' "$E2E_WORK/run.log"

end_app "SIGTERM ends it with exit code 0"
check_quiet "$E2E_WORK/run.log" it "$E2E_OBSERVER_ROWS"
e2e_finish
