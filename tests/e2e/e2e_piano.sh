#!/usr/bin/env bash
# The piano window in the real program: a stiff string (A2, f1 110 Hz, B 1.2e-4) sounds on
# the virtual microphone, the dial is put on A2, Ctrl+P opens the window, Return samples
# the note. The saved profile must hold A2 with B within 5 % of the string's, survive an
# end by SIGTERM, and be the piano the window opens again in the next run, which says so
# when the file cannot be written.
set -u
. "$(dirname "$0")/lib.sh"
e2e_time_limit 300 "$0" "$@"
e2e_begin

TRUE_F1=110
TRUE_B=1.2e-4
A2_KEY=25
conf="$XDG_CONFIG_HOME/vorabell/vorabell.conf"
export QT_LOGGING_RULES="vorabell.piano.info=true"

python3 "$E2E_HERE/stiffstring.py" "$E2E_WORK/a2.wav" "$TRUE_F1" "$TRUE_B" \
    || { e2e_log "cannot make the stiff string"; exit 1; }
bash "$E2E_HERE/feed.sh" file "$E2E_WORK/a2.wav" >/dev/null || { e2e_log "cannot feed it"; exit 1; }

# The profile the settings name as the last one ("piano/profile"), empty when none.
remembered() {
    sed -n 's/^profile=//p' "$conf" 2>/dev/null | head -n 1
}

# sample_of FILE KEY: the B of that key's sample in a profile, empty when it has none.
sample_of() {
    python3 - "$1" "$2" <<'EOF'
import json, sys
try:
    with open(sys.argv[1]) as f:
        doc = json.load(f)
except (OSError, ValueError):
    sys.exit(0)
for s in doc.get("samples", []):
    if s.get("key") == int(sys.argv[2]):
        print(s.get("B", ""))
EOF
}

within() { awk -v got="$1" -v want="$2" -v rel="$3" \
    'BEGIN { exit !(got != "" && got + 0 > 0 && (got - want) / want <= rel && (want - got) / want <= rel) }'; }

# open_piano: Ctrl+P in the main window; PIANO_WID is the piano window's id, or empty.
open_piano() {
    local wid
    wid=$(wait_window vorabell 20) || { PIANO_WID=; return; }
    xdotool windowfocus --sync "$wid"
    sleep 0.5
    xdotool key ctrl+p
    PIANO_WID=$(wait_window 'vorabell: piano' 10)
}

# --- First run: a new piano, A2 sampled.
start_app "$E2E_WORK/run1.log"
main_wid=$(wait_window vorabell 20)
check "the main window appears" test -n "$main_wid"
xdotool windowfocus --sync "$main_wid"
sleep 1
# A first run selects C4; "x" steps the dial down a note, fifteen times to A2.
xdotool key --delay 120 x x x x x x x x x x x x x x x
sleep 0.5
open_piano
check "Ctrl+P opens the piano window" test -n "$PIANO_WID"

profile=
b=
if [ -n "$PIANO_WID" ]; then
    xdotool windowfocus --sync "$PIANO_WID"
    # The meter needs its 1.5 s window full of the note; Return is refused until it has
    # a fit, so the first presses may find nothing to sample.
    press_return_until '^vorabell\.piano: sampled A2: ' "$E2E_WORK/run1.log"
    profile=$(remembered)
    [ -n "$profile" ] && b=$(sample_of "$profile" "$A2_KEY")
fi
e2e_log "profile '$profile', A2's B '$b' (the string's $TRUE_B)"
check "the settings name the piano's profile file" test -n "$profile" -a -f "$profile"
check "Return sampled A2 into the profile" test -n "$b"
check "A2's B is within 5 % of the string's" within "$b" "$TRUE_B" 0.05
check "the window said what it sampled" grep -q "vorabell.piano: sampled A2: .*into $profile\$" "$E2E_WORK/run1.log"
cp "$profile" "$E2E_WORK/profile1.json" 2>/dev/null

end_app "SIGTERM ends the first run with exit code 0"
check "the profile file is still there after the end" test -f "$profile"
check "the end left the profile as it was" cmp -s "$profile" "$E2E_WORK/profile1.json"
check "the settings still name the profile" test "$(remembered)" = "$profile"

# --- Second run: the piano window opens the same piano.
start_app "$E2E_WORK/run2.log"
open_piano
check "Ctrl+P opens the piano window again" test -n "$PIANO_WID"
sleep 1
check "the window opened the same profile with its sample" \
    grep -q -x -F "vorabell.piano: opened $profile with 1 samples" "$E2E_WORK/run2.log"
check "the second run made no new piano" sh -c "! grep -q 'vorabell.piano: new piano' '$E2E_WORK/run2.log'"
check "A2's sample came back unchanged" test "$(sample_of "$profile" "$A2_KEY")" = "$b"

# A profile that cannot be written (here a folder stands where the file was): sampling
# says so, rather than that the note was sampled and kept.
mv "$profile" "$E2E_WORK/kept.json" && mkdir "$profile"
if [ -n "$PIANO_WID" ]; then
    xdotool windowfocus --sync "$PIANO_WID"
    press_return_until '^vorabell\.piano: (sampled A2: |the piano could not be saved)' "$E2E_WORK/run2.log"
fi
check "a profile that cannot be written is reported" \
    grep -q -F "vorabell.piano: the piano could not be saved to $profile" "$E2E_WORK/run2.log"
rmdir "$profile" && mv "$E2E_WORK/kept.json" "$profile"
end_app "SIGTERM ends the second run with exit code 0"
check "the profile survives the second run" test "$(sample_of "$profile" "$A2_KEY")" = "$b"

for n in 1 2; do
    check_quiet "$E2E_WORK/run$n.log" "run $n" '^vorabell\.piano: '
done
e2e_finish
