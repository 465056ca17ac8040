#!/usr/bin/env bash
# Fails when a tracked C++ file is not laid out as .clang-format says, and names the files.
# Run `git ls-files '*.cpp' '*.h' | xargs clang-format -i` from the top to lay them out.
set -uo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "clang-format is not installed" >&2; exit 1; }
# The tracked files in a checkout; elsewhere (an unpacked source archive) every C++ file of
# the tree but those of build folders (any folder holding a CMakeCache.txt).
sources() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files '*.cpp' '*.h'
        return
    fi
    echo "not a git checkout: checking every C++ file under $(pwd)" >&2
    local prune=() d
    while IFS= read -r d; do prune+=(-path "./${d#./}" -prune -o); done \
        < <(find . -name CMakeCache.txt -printf '%h\n')
    find . -path ./.git -prune -o "${prune[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) -print | sort
}
bad=()
checked=0
while IFS= read -r f; do
    checked=$((checked + 1))
    clang-format --style=file --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done < <(sources)
if [ "$checked" -eq 0 ]; then
    echo "no C++ file found to check" >&2
    exit 1
fi
if [ ${#bad[@]} -gt 0 ]; then
    printf 'not formatted: %s\n' "${bad[@]}" >&2
    exit 1
fi
echo "every C++ file is formatted ($checked checked)"
