#!/usr/bin/env bash
# The output device and its tones against the private PulseAudio server. ALSA stays
# configured here, so the device list has its plugin pseudo-devices to filter out.
set -u
. "$(dirname "$0")/lib.sh"
e2e_begin
unset ALSA_CONFIG_PATH
export QT_QPA_PLATFORM=offscreen
export E2E_START_AUDIO="$E2E_HERE/start-audio.sh" E2E_RECORDING="$E2E_WORK/tone.wav"
# Through the unit tests' runner, so a run that ends before its totals does not pass.
bash "$E2E_HERE/../support/runtest.sh" "$E2E_WORK" "$AUDIOOUT_LIVE"
