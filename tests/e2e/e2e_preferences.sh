#!/usr/bin/env bash
# Preferences survive an end by SIGTERM: a run that changes the concert pitch, the note
# and the band list through the real panel writes them, and the next run comes back with
# all three.
set -u
. "$(dirname "$0")/lib.sh"
e2e_begin
conf="$XDG_CONFIG_HOME/vorabell/vorabell.conf"
mkdir -p "$(dirname "$conf")"
# Only an old-style size and position: used once, then replaced by "geometry".
printf '[strobe0]\nsize=@Size(400 450)\npos=@Point(30 30)\n' >"$conf"

start_app "$E2E_WORK/run1.log"
wid=$(wait_window vorabell 20)
check "the window appears" test -n "$wid"
sleep 2
eval "$(xdotool getwindowgeometry --shell "$wid")"
# The panel's left margin: focus without touching a control.
xdotool mousemove $((X + 4)) $((Y + 440)) click 1; sleep 0.3
xdotool key --delay 150 g g g s      # concert +0.3 Hz, next note
xdotool key Escape; sleep 1.2         # the back panel, with the add-band button
xdotool mousemove $((X + 254)) $((Y + 382)) click 1; sleep 0.3
xdotool key Escape; sleep 1.2
end_app "SIGTERM ends the run with exit code 0"

has() { grep -q -x -F "$1" "$conf"; }
check "the concert pitch was saved" has "concert=440.3"
check "the note was saved" has "note=1"
check "the added band was saved" has "bands=@Point(1 1), @Point(2 1), @Point(3 1), @Point(4 1)"
check "the old size and position were replaced" sh -c "! grep -q -E '^(size|pos)=' '$conf' && grep -q '^geometry=' '$conf'"
cp "$conf" "$E2E_WORK/after1.conf"

# The second run reads them back; ending it at once writes what it read.
start_app "$E2E_WORK/run2.log"
wid=$(wait_window vorabell 20)
sleep 2
end_app "the second run ends with exit code 0"
check "the concert pitch came back" has "concert=440.3"
check "the note came back" has "note=1"
check "the band list came back" has "bands=@Point(1 1), @Point(2 1), @Point(3 1), @Point(4 1)"
check "no temporary file is left beside the preferences" \
    test "$(ls "$(dirname "$conf")")" = "vorabell.conf"
e2e_finish
