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
kill -TERM "$APP_PID"
wait_exit "$APP_PID" 10
check "SIGTERM ends it with exit code 0 (got '${EXIT_CODE}')" test "${EXIT_CODE}" = 0

unexpected=$(e2e_unexpected_warnings "$E2E_WORK/run.log")
[ -n "$unexpected" ] && e2e_log "it printed:" && e2e_log "$unexpected"
check "it printed no unexpected warning" test -z "$unexpected"
e2e_finish
