#!/usr/bin/env bash
# Long run of the real program under Xvfb with the private sound server: a changing
# programme of notes, silence, clipping and noise at the microphone; every 30 s the
# input device is replaced by another one that becomes the default, and so is the output
# device; the panel is flipped and the modes switched with keys; a second instance is
# started and stopped. It passes when no sanitizer report appears, the program ends
# cleanly, memory after the first minute grows by less than 5 %, and the measured frame
# rate stays at 40 or more while the window is shown.
#
# Environment: VORABELL_BIN (best a sanitizer build), SOAK_SECONDS (default 600),
# SOAK_REPORT (optional file that receives the figures).
set -u
. "$(dirname "$0")/../e2e/lib.sh"

seconds=${SOAK_SECONDS:-600}
: "${ASAN_OPTIONS:=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1:fast_unwind_on_malloc=0:malloc_context_size=16:suppressions=$(cd "$(dirname "$0")/../sanitize" && pwd)/asan.supp}"
export ASAN_OPTIONS
here=$(cd "$(dirname "$0")" && pwd)
: "${LSAN_OPTIONS:=suppressions=$here/../sanitize/lsan.supp:print_suppressions=0}"
: "${UBSAN_OPTIONS:=print_stacktrace=1:halt_on_error=1:suppressions=$here/../sanitize/ubsan.supp}"
export LSAN_OPTIONS UBSAN_OPTIONS
# The default quarantine of freed blocks (256 MB) would fill for minutes and pass for growth.
export ASAN_OPTIONS="$ASAN_OPTIONS:quarantine_size_mb=16"

e2e_begin
audio() { bash "$E2E_HERE/start-audio.sh" "$@" >/dev/null 2>&1; }
report() { e2e_log "$*"; [ -n "${SOAK_REPORT:-}" ] && printf '%s\n' "$*" >>"$SOAK_REPORT"; }
[ -n "${SOAK_REPORT:-}" ] && : >"$SOAK_REPORT"

# The programme: two notes, a plucked note that dies away, silence, a clipped note and
# noise, about 16 s, looped.
prog=$E2E_WORK/programme.wav
parts=()
piece() { local f=$E2E_WORK/part${#parts[@]}.wav; sox -q -n -r 44100 -c 1 -b 16 "$f" "$@"; parts+=("$f"); }
piece synth 3 sine 440 vol 0.5
piece synth 3 sawtooth 196 vol 0.4
piece synth 3 pluck 659.26
piece trim 0 2
piece synth 2 sine 330 vol 3
piece synth 2 whitenoise vol 0.3
piece synth 1 sine 82.41 vol 0.6
sox -q "${parts[@]}" "$prog"

# Two microphones and two speakers take turns: the one in use is removed after the other
# has been added and made the default, so the program has to follow every change.
mics=(vmic soakmic)
speakers=(vspeaker soakspk)
bash "$E2E_HERE/feed.sh" file "$prog" >/dev/null 2>&1
mic=0 speaker=0

swap_mic() {
    local old=${mics[$mic]} new=${mics[$((1 - mic))]}
    audio add-mic "$new"
    bash "$E2E_HERE/feed.sh" --sink "${new}_sink" file "$prog" >/dev/null 2>&1
    audio_pactl set-default-source "$new"
    audio remove-mic "$old"
    mic=$((1 - mic))
}

audio_pactl() { pactl "$@" >/dev/null 2>&1; }
sink_module() {
    pactl list short modules | awk -F'\t' -v a="sink_name=$1" \
        '$2 == "module-null-sink" && (" " $3 " ") ~ (" " a " ") { print $1 }'
}
swap_speaker() {
    local old=${speakers[$speaker]} new=${speakers[$((1 - speaker))]} m
    [ -n "$(sink_module "$new")" ] ||
        audio_pactl load-module module-null-sink sink_name="$new" rate=44100 channels=2
    audio_pactl set-default-sink "$new"
    m=$(sink_module "$old")
    [ -n "$m" ] && audio_pactl unload-module "$m"
    speaker=$((1 - speaker))
}

export QT_LOGGING_RULES="vorabell.fps.debug=true"
export QT_MESSAGE_PATTERN="[%{time process}] %{if-category}%{category}: %{endif}%{message}"
start_app "$E2E_WORK/app.log"
wid=$(wait_window vorabell 60)
check "the window appears" test -n "$wid"
[ -n "$wid" ] || { e2e_finish; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$wid")"
focus_panel() { xdotool mousemove $((X + 4)) $((Y + 440)) click 1; }
focus_panel

# Keys of the panel, pressed one per step, in pairs that come back where they started:
# flip to the back and back again, the spectrum, automatic note, cents/Hz, note-name map
# and lock switches, next/previous note, octave up/down.
keys=(Escape Escape h h n n j j m m s x d c)
key=0 last_key=0
rss_times=() rss_values=()
second_at=$((seconds / 3)) second_pid=

start=$(date +%s)
t=0
while [ "$t" -lt "$seconds" ]; do
    sleep 1
    t=$(( $(date +%s) - start ))
    if [ "$(awk '{print $3}' /proc/$APP_PID/stat 2>/dev/null)" = "" ] ||
       [ "$(awk '{print $3}' /proc/$APP_PID/stat 2>/dev/null)" = Z ]; then
        report "the program ended after ${t} s"
        break
    fi
    if [ "$t" -ge $((10 * (${#rss_times[@]} + 1))) ]; then
        rss_times+=("$t")
        rss_values+=("$(awk '/^VmRSS:/ {print $2}' /proc/$APP_PID/status)")
    fi
    [ -z "$second_pid" ] && ! [ "${last_mic:-0}" -ge $((t - 29)) ] && [ "$t" -ge 20 ] &&
        { swap_mic; last_mic=$t; report "t=${t}s input now ${mics[$mic]}"; }
    [ -z "$second_pid" ] && ! [ "${last_out:-0}" -ge $((t - 29)) ] && [ "$t" -ge 35 ] &&
        { swap_speaker; last_out=$t; report "t=${t}s output now ${speakers[$speaker]}"; }
    if [ -z "$second_pid" ] && [ "$t" -ge "$second_at" ] && [ -z "${second_done:-}" ]; then
        "$VORABELL_BIN" >"$E2E_WORK/second.log" 2>&1 &
        second_pid=$!
        E2E_PIDS+=("$second_pid")
        second_started=$t
        report "t=${t}s second instance started"
    elif [ -n "$second_pid" ] && [ "$t" -ge $((second_started + 10)) ]; then
        kill -TERM "$second_pid"
        wait_exit "$second_pid" 30
        check "the second instance ends with exit code 0 (got '${EXIT_CODE}')" test "${EXIT_CODE}" = 0
        second_pid= second_done=1
        focus_panel
        report "t=${t}s second instance stopped"
    elif [ -z "$second_pid" ] && [ "$t" -ge $((last_key + 5)) ]; then
        last_key=$t
        xdotool key "${keys[$key]}"
        key=$(( (key + 1) % ${#keys[@]} ))
    fi
done

# Back to the front panel and every switch as it was before the exit saves them.
[ $((key % 2)) -eq 1 ] && xdotool key "${keys[$((key - 1))]}"
kill -TERM "$APP_PID"
wait_exit "$APP_PID" 60
check "the program ends with exit code 0 (got '${EXIT_CODE}')" test "${EXIT_CODE}" = 0

sanitizer='ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: (Address|Undefined)'
for log in app second; do
    [ -f "$E2E_WORK/$log.log" ] || continue
    grep -E -A30 "$sanitizer" "$E2E_WORK/$log.log" | head -n 60 >&2
    check "no sanitizer report from the $log instance" sh -c "! grep -qE '$sanitizer' '$E2E_WORK/$log.log'"
done

# Memory: every sample after the first minute against the first one after it.
report "RSS (kB) by time (s): $(paste -d: <(printf '%s\n' "${rss_times[@]}") <(printf '%s\n' "${rss_values[@]}") | tr '\n' ' ')"
base= last=
for i in "${!rss_times[@]}"; do
    [ "${rss_times[$i]}" -ge 60 ] || continue
    [ -z "$base" ] && base=${rss_values[$i]}
    last=${rss_values[$i]}
done
if [ -n "$base" ] && [ "$seconds" -ge 180 ]; then
    report "RSS after the first minute: ${base} kB, at the end: ${last} kB ($(awk -v a="$base" -v b="$last" 'BEGIN { printf "%+.1f", 100 * (b - a) / a }') %)"
    check "memory grows by less than 5 % after the first minute" \
        awk -v a="$base" -v b="$last" 'BEGIN { exit !(b < 1.05 * a) }'
fi

# Frame rate. The display counts its repaints over a 500 ms timer, so one reading is
# 2 x (blocks in the interval): at 44100 Hz (43.07 blocks a second) a timer that fires
# 40 ms early reads 38 with no block missing. The rate judged here is blocks over the
# real time of four readings (2 s, within half a frame per second), after the first 15 s
# of start-up (under the sanitizer, loading the panel and the devices stalls the loop),
# while the window is shown and not paused.
readings=$(sed -n -E 's/^\[ *([0-9.]+)\] vorabell\.fps: fps ([0-9]+) visible 1 paused 0$/\1 \2/p' "$E2E_WORK/app.log" |
    awk '$1 >= 15')
rates=$(awk '{ t[NR] = $1; b[NR] = $2 / 2 }
    NR > 4 { printf "%.1f %.1f\n", t[NR], (b[NR] + b[NR-1] + b[NR-2] + b[NR-3]) / (t[NR] - t[NR-4]) }' <<<"$readings")
report "display readings: $(wc -l <<<"$readings"), lowest $(awk 'NR == 1 || $2 < m { m = $2; at = $1 } END { print m " at " at " s" }' <<<"$readings"), below 40: $(awk '$2 < 40 { n++ } END { print n + 0 }' <<<"$readings")"
report "frame rate over 2 s: lowest $(awk 'NR == 1 || $2 < m { m = $2; at = $1 } END { print m " at " at " s" }' <<<"$rates"), highest $(awk 'NR == 1 || $2 > m { m = $2 } END { print m }' <<<"$rates")"
check "the frame rate was measured throughout" test "$(wc -l <<<"$readings")" -ge $((seconds - 30))
fps_ok() { awk '$2 < 40 { bad = 1; print "below 40 at " $1 " s: " $2 > "/dev/stderr" } END { exit bad }' <<<"$rates"; }
if [ "${VORABELL_SANITIZED:-0}" = 1 ] && [ "$seconds" -lt 180 ]; then
    # The short run of the instrumented build, on a machine shared with the rest of the
    # suite, is there to find memory and undefined-behaviour faults: its frame rate is
    # reported, and judged in the ordinary build and in the full soak.
    fps_ok || report "frame rate below 40 in the short instrumented run (reported, not judged)"
else
    check "the frame rate never falls below 40 while the window is shown" fps_ok
fi

unexpected=$(sed -E 's/^\[ *[0-9.]+\] //' "$E2E_WORK/app.log" | grep -v '^vorabell\.fps: ' >"$E2E_WORK/app.msgs"; e2e_unexpected_warnings "$E2E_WORK/app.msgs")
[ -n "$unexpected" ] && report "the program printed:" && report "$unexpected"
e2e_finish
