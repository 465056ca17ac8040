#!/usr/bin/env bash
# Runs every test of a configured build: the unit and integration tests, then the
# end-to-end tests (each starts its own PulseAudio server and Xvfb display and stops only
# what it started). Usage: tests/run-all.sh BUILD-DIR
set -uo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
export QT_QUICK_BACKEND=software
ctest --test-dir "$build" --output-on-failure --timeout 600
