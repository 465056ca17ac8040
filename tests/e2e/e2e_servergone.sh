#!/usr/bin/env bash
# The sound server goes away under the running program (it crashed, or the user restarted
# it): the microphone's stream and the reference tone's lose their connection. The program
# keeps running, the window still answers, the strobe follows the microphone again once
# the server is back, and the program ends cleanly with its preferences saved.
set -u
. "$(dirname "$0")/lib.sh"
e2e_begin
bash "$E2E_HERE/feed.sh" sine 440 0.5 >/dev/null 2>&1

VORABELL_BIN=$VORABELL_OBSERVED start_app "$E2E_WORK/run.log"
wid=$(wait_window vorabell 20)
check "a window titled vorabell appears" test -n "$wid"
for _ in $(seq 100); do grep -q '^bands: ' "$E2E_WORK/run.log" && break; sleep 0.1; done
sleep 1.5
# Band 0's tone zone: the reference tone plays while the server goes.
xdotool mousemove $(grep '^band0-left: ' "$E2E_WORK/run.log" | tail -n 1 | cut -d' ' -f2-) click 1
sleep 1
readings() { grep -c '^band0-cents: ' "$E2E_WORK/run.log"; }
standard_inputs=$(grep '^inputs: ' "$E2E_WORK/run.log" | tail -n 1 | cut -d' ' -f2-)
check "the strobe follows the microphone" test "$(readings)" -gt 10

kill -KILL "$E2E_PULSE_PID"
sleep 1
alive() { e2e_alive "$APP_PID"; }
check "the program runs on without its sound server" alive

# Back at once, as a restart brings it: the audio library reconnects three seconds after
# it lost the server, and the program tries its microphone again every two seconds.
# 330 Hz reads 401.96 cents over the strobe's C4.
lost=$(readings)
eval "$(bash "$E2E_SOUND" start)" || e2e_log "the sound server did not start again"
bash "$E2E_HERE/feed.sh" sine 330 0.5 >/dev/null 2>&1
followed() { grep '^band0-cents: ' "$E2E_WORK/run.log" | tail -n +"$((lost + 1))" |
    awk '$2 > 401.5 && $2 < 402.5 { n++ } END { exit !(n >= 10) }'; }
for _ in $(seq 150); do followed && break; sleep 0.1; done
check "the strobe follows the microphone again once the server is back" followed
# The device list is the server's again, with the names the desktop shows, and it
# follows the server's news: a microphone plugged in now is offered.
check "the inputs are listed as the desktop names them" \
    eval '[ "$(grep "^inputs: " "$E2E_WORK/run.log" | tail -n 1)" = "inputs: $standard_inputs" ]'
bash "$E2E_SOUND" add-mic usbmic
for _ in $(seq 50); do grep -q '^inputs: .*|usbmic|' "$E2E_WORK/run.log" && break; sleep 0.1; done
check "a microphone plugged in after the restart is offered" grep -q '^inputs: .*|usbmic|' "$E2E_WORK/run.log"
# The reference tone was never switched off: it sounds again too.
f0=$(grep '^band0-hz: ' "$E2E_WORK/run.log" | tail -n 1 | cut -d' ' -f2)
hz=
for _ in 1 2 3; do
    bash "$E2E_SOUND" record "$E2E_WORK/tone.wav" 2 2>>"$E2E_WORK/record.log"
    read -r hz _ <<<"$("$WAVPROBE" tone "$E2E_WORK/tone.wav" "$(awk -v f="$f0" 'BEGIN { print f - 20 }')" \
        "$(awk -v f="$f0" 'BEGIN { print f + 20 }')")"
    awk -v f="${hz:-0}" -v w="$f0" 'BEGIN { exit !(f >= w - 0.1 && f <= w + 0.1) }' && break
done
check "the reference tone of $f0 Hz sounds again (measured $hz)" \
    awk -v f="${hz:-0}" -v w="$f0" 'BEGIN { exit !(f >= w - 0.1 && f <= w + 0.1) }'
# The window is still served: a resize reaches the program, which lays out its bands again.
before=$(grep -c '^bands: ' "$E2E_WORK/run.log")
xdotool windowsize "$wid" 700 560
for _ in $(seq 50); do [ "$(grep -c '^bands: ' "$E2E_WORK/run.log")" -gt "$before" ] && break; sleep 0.1; done
check "the window still answers" test "$(grep -c '^bands: ' "$E2E_WORK/run.log")" -gt "$before"
check "the program is still running" alive

conf="$XDG_CONFIG_HOME/vorabell/vorabell.conf"
kill -TERM "$APP_PID"
wait_exit "$APP_PID" 30
check "it ends with exit code 0 (got '${EXIT_CODE}')" test "${EXIT_CODE}" = 0
check "the preferences are saved" grep -qx '\[strobe0\]' "$conf"
e2e_finish
