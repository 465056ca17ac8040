#!/usr/bin/env bash
# A panel that fails to load is reported once and the tuner still shows its window and
# ends cleanly.
set -u
. "$(dirname "$0")/lib.sh"
e2e_begin
VORABELL_BIN=$VORABELL_BROKEN start_app "$E2E_WORK/run.log"
wid=$(wait_window vorabell 20)
check "the window still appears" test -n "$wid"
sleep 0.5
check "the warning names the missing root object" grep -q 'cannot find QML root object' "$E2E_WORK/run.log"
end_app "it ends with exit code 0"
cat "$E2E_WORK/run.log" >&2
e2e_finish
