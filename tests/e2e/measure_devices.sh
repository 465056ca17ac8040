#!/usr/bin/env bash
# Measures what following the audio devices costs the running program, under a private
# Xvfb and PulseAudio with ALSA configured as on a desktop (not a test: prints figures).
#   bash tests/e2e/measure_devices.sh BINARY [SECONDS]
# Prints: start to the first mapped window; CPU of each thread over SECONDS (default 30)
# while the program runs on the virtual microphone; how long after a speaker is plugged
# in the program plays on it, having had none.
set -u
. "$(dirname "$0")/lib.sh"
VORABELL_BIN=$(realpath "$1")
secs=${2:-30}
e2e_begin
unset ALSA_CONFIG_PATH
bash "$E2E_HERE/feed.sh" sine 440 0.5 >/dev/null

t0=$(date +%s%N)
start_app "$E2E_WORK/run.log"
for _ in $(seq 1000); do
    xdotool search --onlyvisible --name '^vorabell$' >/dev/null 2>&1 && break
    sleep 0.01
done
echo "start to mapped window: $(( ($(date +%s%N) - t0) / 1000000 )) ms"
sleep 3

ticks() {   # tid comm ticks, one line per thread
    for t in /proc/"$APP_PID"/task/*; do
        awk -v tid="${t##*/}" '{ sub(/^[0-9]+ \(/, ""); split($0, a, /\) /); split(a[2], f, " ");
            print tid, a[1], f[12] + f[13] }' "$t/stat" 2>/dev/null | tr ' ' '\t'
    done
}
hz=$(getconf CLK_TCK)
ticks >"$E2E_WORK/before"
sleep "$secs"
ticks >"$E2E_WORK/after"
echo "CPU per thread over $secs s (percent of one core):"
join -t $'\t' <(sort "$E2E_WORK/before") <(sort "$E2E_WORK/after") |
    awk -F'\t' -v hz="$hz" -v s="$secs" '{ printf "  %-8s %-18s %6.2f\n", $1, $2, 100 * ($5 - $3) / hz / s }'

# A speaker plugged in while the program has none: how long until it plays on it.
kill -TERM "$APP_PID"; wait_exit "$APP_PID" 10
bash "$E2E_HERE/start-audio.sh" no-devices >/dev/null
pactl load-module module-null-source source_name=lonemic rate=44100 channels=1 >/dev/null
pactl set-default-source lonemic
start_app "$E2E_WORK/late.log"
wait_window vorabell 30 >/dev/null
sleep 2
playing() {
    LC_ALL=C pactl list sink-inputs 2>/dev/null | grep -q "application.process.id = \"$APP_PID\""
}
t0=$(date +%s%N)
pactl load-module module-null-sink sink_name=vspeaker rate=44100 channels=2 >/dev/null
pactl set-default-sink vspeaker
for _ in $(seq 500); do playing && break; sleep 0.01; done
echo "speaker plugged in to the program playing on it: $(( ($(date +%s%N) - t0) / 1000000 )) ms"
