#!/usr/bin/env bash
# Runs one fuzz target for a bounded time on a scratch copy of its seed corpus, so the
# committed seeds never change. Crashes, leaks and timeouts fail the run and leave the
# reproducer in the scratch folder, whose path is printed.
set -euo pipefail
target=$1 seeds=$2 seconds=$3
work=$(mktemp -d /tmp/fuzzXXXX)
mkdir -p "$work/corpus" "$work/artifacts"
cp -r "$seeds"/. "$work/corpus/" 2>/dev/null || true
if "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$work/artifacts/" "$work/corpus" 2>"$work/log"; then
    tail -n 12 "$work/log"
    rm -rf "$work"
else
    tail -n 60 "$work/log"
    echo "fuzzing $(basename "$target") failed; reproducer in $work/artifacts" >&2
    exit 1
fi
