#!/usr/bin/env bash
# Builds the Debian package the way a packager does, from a default configuration (no
# install prefix given), and checks it: every file lies under /usr, the copyright and
# changelog Debian asks for are there, and lintian reports no error. Lintian's warnings are
# shown, not counted.
#   tests/package/check-deb.sh BUILD-DIR    (a fresh or reused build folder)
# Prints the path of the .deb on its last line when every check passed.
set -uo pipefail
build=${1:?usage: check-deb.sh BUILD-DIR}
src=$(cd "$(dirname "$0")/../.." && pwd)
fails=0
check() {
    local what=$1; shift
    if "$@"; then echo "PASS: $what" >&2; else echo "FAIL: $what" >&2; fails=$((fails + 1)); fi
}

mkdir -p "$build" || exit 1
logs=$(cd "$build" && pwd)/check-deb
# Tests and benchmarks do not go into the package; leaving them out only saves time.
cmake -S "$src" -B "$build" -DVORABELL_TESTS=OFF -DVORABELL_BENCH=OFF >"$logs-configure.log" 2>&1 &&
    cmake --build "$build" -j"$(nproc)" >"$logs-build.log" 2>&1 ||
    { echo "check-deb: the build failed, see $logs-configure.log and $logs-build.log" >&2; exit 1; }
rm -f "$build"/vorabell_*.deb
(cd "$build" && cpack -G DEB >"$logs-cpack.log" 2>&1) ||
    { echo "check-deb: cpack failed, see $logs-cpack.log" >&2; exit 1; }
deb=$(ls "$build"/vorabell_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "check-deb: cpack made no .deb" >&2; exit 1; }

files=$(dpkg-deb --contents "$deb" | awk '{ print $6 }')
outside=$(grep -v -E '^\./(usr/.*)?$' <<<"$files")
[ -n "$outside" ] && echo "outside /usr:" >&2 && echo "$outside" >&2
check "every file is under /usr" test -z "$outside"
check "nothing under /usr/local" sh -c "! grep -q '^\./usr/local' <<'EOT'
$files
EOT"
for f in usr/share/doc/vorabell/copyright usr/share/doc/vorabell/changelog.Debian.gz usr/bin/vorabell \
         usr/bin/vorabell-cli usr/share/vorabell/scala/werckmeister3.scl; do
    check "the package holds /$f" grep -qx "\./$f" <<<"$files"
done
# The program finds its library from its own folder: nothing of the build's prefix or
# folders is baked into it.
tree=$(mktemp -d)
dpkg-deb -x "$deb" "$tree"
baked=$(grep -l -a -E "/usr/local/share/vorabell|$src" "$tree/usr/bin/vorabell" "$tree/usr/bin/vorabell-cli")
check "no install or build path is baked into the programs${baked:+ ($baked)}" test -z "$baked"
rm -rf "$tree"

if command -v lintian >/dev/null; then
    report=$(lintian --tag-display-limit 0 "$deb" 2>&1)
    [ -n "$report" ] && echo "$report" >&2
    check "lintian reports no error" sh -c "! grep -q '^E: ' <<'EOT'
$report
EOT"
else
    check "lintian is installed" false
fi
[ "$fails" -eq 0 ] || exit 1
echo "$deb"
