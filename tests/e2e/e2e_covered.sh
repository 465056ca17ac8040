#!/usr/bin/env bash
# The strobe stops repainting while other windows cover the tuner completely and paints
# again as soon as any part of it shows; the analysis goes on throughout. A window partly
# covered keeps painting. Xvfb runs no compositing manager, so the server's visibility
# reports are what a desktop without compositing sends.
set -u
. "$(dirname "$0")/lib.sh"
e2e_time_limit 300 "$0" "$@"
e2e_begin
bash "$E2E_HERE/feed.sh" sine 440 0.5 >/dev/null

log=$E2E_WORK/run.log
VORABELL_BIN=$VORABELL_OBSERVED start_app "$log"
wid=$(wait_window vorabell 20)
check "a window titled vorabell appears" test -n "$wid"

# The observer prints "paints: N R" once a second: N repaints of the strobe so far, R
# repaint requests per second from the analysis.
paint_lines() { grep -c '^paints: ' "$log"; }
paints() { grep '^paints: ' "$log" | tail -n 1 | cut -d' ' -f2; }
requests() { grep '^paints: ' "$log" | tail -n 1 | cut -d' ' -f3; }
# next_lines K: waits for K more rows (about K seconds). An observer fallen silent is a
# failure of its own: the readings after it would be old ones, and an old reading passes
# "does not repaint" as well as "asks for repaints".
next_lines() {
    local want=$(($(paint_lines) + $1))
    for _ in $(seq $((($1 + 5) * 10))); do
        [ "$(paint_lines)" -ge "$want" ] && return 0
        sleep 0.1
    done
    check "the observer reports again within $(($1 + 5)) s (rows: $(paint_lines), wanted $want)" false
    return 1
}
# CPU time of the program so far, in clock ticks (user + system, all threads).
ticks() { awk '{ print $14 + $15 }' "/proc/$APP_PID/stat"; }

# cover [X Y W H]: lays a window over the screen (or part of it); its pid goes to COVER_PID.
cover() {
    local out=$E2E_WORK/cover.$RANDOM
    "$COVERWINDOW" "$@" >"$out" 2>&1 &
    COVER_PID=$!
    E2E_PIDS+=("$COVER_PID")
    for _ in $(seq 100); do grep -q '^covering ' "$out" && break; sleep 0.05; done
    grep -q '^covering ' "$out" || e2e_log "coverwindow did not map: $(cat "$out")"
}
# uncover PID: ends that cover and forgets its pid, which the system may then hand out again.
uncover() {
    kill "$1"; wait "$1" 2>/dev/null
    local pid kept=()
    for pid in "${E2E_PIDS[@]}"; do [ "$pid" = "$1" ] || kept+=("$pid"); done
    E2E_PIDS=("${kept[@]}")
}

# Uncovered: the strobe follows the tone.
next_lines 3
p0=$(paints) t0=$(ticks)
next_lines 3
p1=$(paints) t1=$(ticks)
e2e_log "uncovered: $p0 -> $p1 repaints, $(requests) requests/s, $((t1 - t0)) CPU ticks"
check "the strobe repaints while the window shows ($p0 -> $p1)" test "${p1:-0}" -gt "${p0:-0}"

# A quarter of the window covered: what shows still moves.
eval "$(xdotool getwindowgeometry --shell "$wid")"
cover "$X" "$Y" $((WIDTH / 2)) $((HEIGHT / 2)); partial=$COVER_PID
next_lines 2
p2=$(paints)
next_lines 3
p3=$(paints)
check "a partly covered strobe keeps repainting ($p2 -> $p3)" test "${p3:-0}" -gt "${p2:-0}"

# All of it covered: no repaints, yet the analysis keeps asking for them. The first rows
# let a repaint already under way finish.
# Both readings must be fresh rows: an old one shows no repaints and the old requests.
cover; full=$COVER_PID
fresh=yes
next_lines 2 || fresh=no
p4=$(paints) t4=$(ticks)
next_lines 3 || fresh=no
p5=$(paints) t5=$(ticks) r5=$(requests)
e2e_log "covered: $p4 -> $p5 repaints, $r5 requests/s, $((t5 - t4)) CPU ticks, fresh rows: $fresh"
check "a fully covered strobe does not repaint ($p4 -> $p5)" test "$fresh" = yes -a -n "$p4" -a "$p4" = "$p5"
check "the analysis goes on while covered ($r5 requests/s)" test "$fresh" = yes -a "${r5:-0}" -gt 20

# Uncovered again (the quarter still covered): a fresh frame at once, then the tone.
uncover "$full"
next_lines 2
p6=$(paints)
check "the strobe repaints as soon as part of it shows ($p5 -> $p6)" test "${p6:-0}" -gt "${p5:-0}"
uncover "$partial"
next_lines 2
p7=$(paints)
check "and keeps repainting once uncovered ($p6 -> $p7)" test "${p7:-0}" -gt "${p6:-0}"

end_app "SIGTERM ends it with exit code 0"
check_quiet "$log" it "$E2E_OBSERVER_ROWS"
e2e_finish
