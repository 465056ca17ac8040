#!/usr/bin/env bash
# Runs every test: the unit, integration and end-to-end tests of the given build, then the
# same tests again in a sanitizer build (AddressSanitizer, LeakSanitizer, UBSan), then the
# fuzz targets for a bounded time in a clang build. End-to-end tests start their own
# PulseAudio server (or PipeWire) and Xvfb display and stop only what they started. The
# Debian package is built from a default configuration in build-package and checked.
# Usage: tests/run-all.sh BUILD-DIR
set -uo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
export QT_QUICK_BACKEND=software
jobs=$(nproc)
as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}
total_pass=0
total_fail=0

# stage NAME BUILD-DIR [ctest arguments...]
stage() {
    local name=$1 dir=$2; shift 2
    echo "=== $name"
    local log
    log=$(mktemp)
    ctest --test-dir "$dir" --output-on-failure "$@" 2>&1 | tee "$log"
    local line passed failed all
    line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
    if [ -z "$line" ]; then
        echo "$name: ctest reported nothing" >&2
        total_fail=$((total_fail + 1))
    else
        failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
        all=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
        passed=$((all - failed))
        total_pass=$((total_pass + passed))
        total_fail=$((total_fail + failed))
    fi
    rm -f "$log"
}

stage "tests" "$build"

# The Debian package, built from a default configuration the way a packager builds it:
# every file under /usr, lintian without errors (tests/package/check-deb.sh). Installing
# it and starting it under Xvfb changes the system, so that part runs in CI (a fresh
# machine) or when asked for.
if [ -z "${VORABELL_SKIP_PACKAGE:-}" ]; then
    echo "=== the Debian package"
    deb=$(bash tests/package/check-deb.sh build-package | tail -n 1)
    if [ -n "$deb" ] && [ -f "$deb" ]; then
        total_pass=$((total_pass + 1)); echo "package: passed"
    else
        total_fail=$((total_fail + 1)); echo "package: FAILED"; deb=
    fi
    if [ -n "$deb" ] && { [ -n "${CI:-}" ] || [ -n "${VORABELL_TEST_DEB:-}" ]; }; then
        if as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$deb" >/dev/null \
            && VORABELL_BIN=/usr/bin/vorabell WMCLOSE="$build/tests/e2e/wmclose" \
                bash tests/e2e/e2e_startup.sh && /usr/bin/vorabell-cli --version \
                && test -f /usr/share/vorabell/scala/werckmeister3.scl; then
            total_pass=$((total_pass + 1)); echo "installed package: passed"
        else
            total_fail=$((total_fail + 1)); echo "installed package: FAILED"
        fi
    fi
fi

if [ -z "${VORABELL_SKIP_SANITIZE:-}" ]; then
    echo "=== building with sanitizers"
    cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVORABELL_SANITIZE=ON \
        -DVORABELL_BENCH=OFF >/dev/null && cmake --build build-sanitize -j"$jobs" >/dev/null \
        || { echo "sanitizer build failed" >&2; total_fail=$((total_fail + 1)); }
    # Qt is built without frame pointers: only the slow unwinder sees past its frames, and
    # the suppressions name Qt functions. A failed huge allocation returns null, as it does
    # without the sanitizer, so that Qt's own std::bad_alloc path is what gets tested.
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:allocator_may_return_null=1:fast_unwind_on_malloc=0:malloc_context_size=16:suppressions=$PWD/tests/sanitize/asan.supp"
    export LSAN_OPTIONS="suppressions=$PWD/tests/sanitize/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$PWD/tests/sanitize/ubsan.supp"
    [ -d build-sanitize ] && stage "tests under sanitizers" build-sanitize
fi

if [ -z "${VORABELL_SKIP_FUZZ:-}" ]; then
    echo "=== building the fuzz targets"
    CXX=clang++ CC=clang cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVORABELL_FUZZ=ON -DVORABELL_SANITIZE=ON -DVORABELL_BENCH=OFF \
        -DVORABELL_FUZZ_SECONDS="${VORABELL_FUZZ_SECONDS:-60}" >/dev/null \
        && cmake --build build-fuzz -j"$jobs" >/dev/null \
        || { echo "fuzz build failed" >&2; total_fail=$((total_fail + 1)); }
    [ -d build-fuzz ] && stage "fuzzing" build-fuzz -L fuzz
fi

echo "$total_pass passed, $total_fail failed"
[ "$total_fail" -eq 0 ]
