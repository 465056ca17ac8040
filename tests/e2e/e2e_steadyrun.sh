#!/usr/bin/env bash
# The real program listens to a steady 440 Hz tone for ten seconds without a complaint,
# then ends on SIGTERM with exit code 0. ALSA stays configured, as on a desktop, so the
# device lists are as slow to take as they are there.
set -u
. "$(dirname "$0")/lib.sh"
e2e_begin
unset ALSA_CONFIG_PATH
bash "$E2E_HERE/feed.sh" sine 440 0.5 >/dev/null

start_app "$E2E_WORK/run.log"
wid=$(wait_window vorabell 20)
check "a window titled vorabell appears" test -n "$wid"
sleep 10
check "it is still running after 10 s" kill -0 "$APP_PID"
end_app "SIGTERM ends it with exit code 0"
check_quiet "$E2E_WORK/run.log"
e2e_finish
