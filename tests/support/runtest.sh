#!/usr/bin/env bash
# runtest.sh DIR PROGRAM [ARGS...]: runs one QtTest program for ctest.
# The program gets DIR's own temporary folder, home and configuration folder (ctest sets
# TMPDIR, HOME and XDG_CONFIG_HOME to folders under DIR; they are made here): a test that
# opens a window or preferences then cannot reach a running tuner's shared block or the
# user's settings. A QtTest program that ends early by exit() returns 0 without its
# closing "Totals:" line; such a run fails here instead of passing unseen.
set -uo pipefail
dir=$1; shift
mkdir -p "$TMPDIR" "$HOME" "$XDG_CONFIG_HOME" || exit 1
out="$dir/output.txt"
"$@" 2>&1 | tee "$out"
rc=${PIPESTATUS[0]}
[ "$rc" -eq 0 ] || exit "$rc"
if ! grep -Eq '^Totals: [0-9]+ passed, 0 failed' "$out"; then
    echo "runtest.sh: $1 exited with 0 without QtTest's \"Totals: N passed, 0 failed\" line: it stopped before its last test" >&2
    exit 1
fi
