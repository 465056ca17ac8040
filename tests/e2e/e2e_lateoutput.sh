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
pactl load-module module-null-sink sink_name=vspeaker rate=44100 channels=2 >/dev/null
pactl set-default-sink vspeaker
t0=$(date +%s%N)
for _ in $(seq 100); do playing && break; sleep 0.02; done
ms=$(( ($(date +%s%N) - t0) / 1000000 ))
check "the new speaker is playing the program's stream (after $ms ms)" playing
check "it was opened within a second" test "$ms" -le 1000
for _ in $(seq 20); do grep -qxF 'outputs: vspeaker' "$E2E_WORK/run.log" && break; sleep 0.1; done
check "the output box lists the speaker" grep -qxF 'outputs: vspeaker' "$E2E_WORK/run.log"

kill -TERM "$APP_PID"
wait_exit "$APP_PID" 10
check "SIGTERM ends it with exit code 0 (got '${EXIT_CODE}')" test "${EXIT_CODE}" = 0
unexpected=$(e2e_unexpected_warnings "$E2E_WORK/run.log" | grep -v -E '^(outputs|bands|band[0-9]+-left|band0-hz): ')
[ -n "$unexpected" ] && e2e_log "it printed:" && e2e_log "$unexpected"
check "it printed no unexpected warning" test -z "$unexpected"
e2e_finish
