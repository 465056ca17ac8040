#!/usr/bin/env bash
# Several strobes at once, as real processes sharing one block of shared memory: a new
# strobe brings the running ones to the front, the second uses its own preference group,
# and a following strobe moves with the master relative to its own note.
set -u
. "$(dirname "$0")/lib.sh"
e2e_begin
conf="$XDG_CONFIG_HOME/vorabell/vorabell.conf"
mkdir -p "$(dirname "$conf")"

# Attached processes of our block. Qt derives its System V key with ftok(file, 'Q') from
# a file in the (private) temporary folder.
attached() {
    local f key
    f=$(ls "$TMPDIR"/qipc_sharedmemory_* 2>/dev/null | head -n 1)
    [ -n "$f" ] || { echo 0; return; }
    # 81 is 'Q' (0x51): Debian's default awk (mawk) reads no hexadecimal constants, and
    # with 0x51 every key came out without it and matched no segment.
    key=$(stat -c '%d %i' "$f" | awk '{printf "0x%08x", 81 * 16777216 + ($1 % 256) * 65536 + ($2 % 65536)}')
    ipcs -m | awk -v k="$key" '$1 == k {print $6; found = 1} END {if (!found) print 0}'
}
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
# watch WID LOG: records the restacking of a window (its ConfigureNotify events), each
# line stamped with the time in ms.
watch() {
    (stdbuf -oL xev -id "$1" -event structure | while IFS= read -r l; do echo "$(now_ms) $l"; done) >"$2" 2>&1 &
    E2E_PIDS+=($!)
    sleep 0.3
}
# raised_after N LOG T: waits for the Nth attachment to the block, then prints how many
# ms after it the watched window was restacked (0 when that came before this script saw
# the attachment; nothing when it did not happen within 2 s). T is the time the new
# strobe was launched: the watched window has no other reason to restack after it.
raised_after() {
    local n=$1 log=$2 launched=$3 t0 t
    for _ in $(seq 2000); do [ "$(attached)" -ge "$n" ] && break; sleep 0.002; done
    t0=$(now_ms)
    sleep 2
    t=$(awk -v t="$launched" '/ConfigureNotify/ && $1 >= t {print $1; exit}' "$log")
    [ -n "$t" ] && echo $(( t > t0 ? t - t0 : 0 ))
}
focus_margin() {   # click the panel's left margin of a window: focus, no control touched
    eval "$(xdotool getwindowgeometry --shell "$1")"
    xdotool mousemove $((X + 4)) $((Y + 440)) click 1; sleep 0.3
}
stop() { kill -TERM "$1"; wait_exit "$1" 10; }
value() { awk -F= -v g="[$1]" -v k="$2" '/^\[/ {s = ($0 == g)} s && $1 == k {print $2}' "$conf"; }

# --- A master on note 0, B following on note 11 ---
printf '[strobe0]\nsize=@Size(400 450)\npos=@Point(30 30)\nnote=0\noctave=4\n[strobe1]\nsize=@Size(400 450)\npos=@Point(600 30)\nnote=11\noctave=4\nslave=true\n' >"$conf"
start_app "$E2E_WORK/a1.log"; A=$APP_PID
wa=$(wait_window vorabell 20)
sleep 1.5
watch "$wa" "$E2E_WORK/xev-a.log"
launched=$(now_ms)
start_app "$E2E_WORK/b1.log"; B=$APP_PID
ms=$(raised_after 2 "$E2E_WORK/xev-a.log" "$launched")
e2e_log "A came to the front ${ms:-never} ms after B attached"
# One poll period of 345 ms, plus up to ~10 ms for the script's own poll of the block.
check "A comes to the front within 345 ms of B's start" test -n "$ms" -a "${ms:-9999}" -le 360
for _ in $(seq 100); do [ "$(xdotool search --onlyvisible --name '^vorabell$' | wc -l)" -ge 2 ] && break; sleep 0.1; done
sleep 1.5
focus_margin "$wa"
xdotool key --delay 200 s s          # A: note 0 -> 2
sleep 1
stop "$B"; stop "$A"
check "B saved into its own group" test -n "$(value strobe1 note)"
check "A moved to note 2" test "$(value strobe0 note)" = 2
check "following B moved from note 11 to note 1" test "$(value strobe1 note)" = 1
check "following B went one octave up" test "$(value strobe1 octave)" = 5
check "B is still following" test "$(value strobe1 slave)" = true

# --- B not following, switched on and off again; a third start still raises B ---
printf '[strobe0]\nsize=@Size(400 450)\npos=@Point(30 30)\nnote=0\noctave=4\n[strobe1]\nsize=@Size(400 450)\npos=@Point(600 30)\nnote=11\noctave=4\nslave=false\n[strobe2]\nsize=@Size(300 400)\npos=@Point(300 380)\n' >"$conf"
start_app "$E2E_WORK/a2.log"; A=$APP_PID
wa=$(wait_window vorabell 20)
sleep 1.5
start_app "$E2E_WORK/b2.log"; B=$APP_PID
for _ in $(seq 100); do [ "$(xdotool search --onlyvisible --name '^vorabell$' | wc -l)" -ge 2 ] && break; sleep 0.1; done
wb=$(xdotool search --onlyvisible --name '^vorabell$' | grep -v -x "$wa" | head -n 1)
sleep 1.5
focus_margin "$wb"
xdotool key --delay 300 n n          # B: the slave switch on and off again
sleep 0.5
focus_margin "$wa"
xdotool key --delay 200 s s          # A: note 0 -> 2
sleep 1
# Both running strobes come to the front; B is watched.
watch "$wb" "$E2E_WORK/xev-b.log"
launched=$(now_ms)
start_app "$E2E_WORK/c2.log"; C=$APP_PID
ms=$(raised_after 3 "$E2E_WORK/xev-b.log" "$launched")
e2e_log "B came to the front ${ms:-never} ms after C attached"
check "a third start brings B, not following, to the front" test -n "$ms" -a "${ms:-9999}" -le 360
# C's own window, not one of the two already shown: stopped before its start-up ends, C
# would have nothing to save (the instrumented build starts in seconds).
for _ in $(seq 200); do [ "$(xdotool search --onlyvisible --name '^vorabell$' | wc -l)" -ge 3 ] && break; sleep 0.1; done
sleep 1
stop "$C"; stop "$B"; stop "$A"
check "B not following kept its note" test "$(value strobe1 note)" = 11
check "B not following kept its octave" test "$(value strobe1 octave)" = 4
check "the slave switch pressed twice ends not following" test "$(value strobe1 slave)" = false
check "the third strobe used group strobe2" test -n "$(value strobe2 note)"

for log in a1 b1 a2 b2 c2; do
    unexpected=$(e2e_unexpected_warnings "$E2E_WORK/$log.log" | grep -v 'QMediaRecorder::FormatError')
    [ -n "$unexpected" ] && e2e_log "$log printed:" && e2e_log "$unexpected"
done
check "no shared memory is left once all strobes ended" test "$(attached)" = 0
e2e_finish
