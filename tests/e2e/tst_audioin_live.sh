#!/usr/bin/env bash
# The audio input against the private PulseAudio server. ALSA stays configured, so the
# device list has its plugin pseudo-devices to leave out.
set -u
. "$(dirname "$0")/lib.sh"
e2e_begin
unset ALSA_CONFIG_PATH
export E2E_START_AUDIO="$E2E_HERE/start-audio.sh" E2E_FEED="$E2E_HERE/feed.sh"
# Through the unit tests' runner, so a run that ends before its totals does not pass.
bash "$E2E_HERE/../support/runtest.sh" "$E2E_WORK" "$AUDIOIN_LIVE" || { rc=$?; e2e_server_log; exit "$rc"; }
