#!/usr/bin/env bash
# Fails when a tracked C++ file is not laid out as .clang-format says, and names the files.
# Run `git ls-files '*.cpp' '*.h' | xargs clang-format -i` from the top to lay them out.
set -uo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "clang-format is not installed" >&2; exit 1; }
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "not a git checkout: nothing to check" >&2
    exit 0
fi
bad=()
while IFS= read -r f; do
    clang-format --style=file --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done < <(git ls-files '*.cpp' '*.h')
if [ ${#bad[@]} -gt 0 ]; then
    printf 'not formatted: %s\n' "${bad[@]}" >&2
    exit 1
fi
echo "every C++ file is formatted"
