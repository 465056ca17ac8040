# Shared set-up for the end-to-end tests: a private PulseAudio server with a virtual
# microphone and a recordable speaker (or a private PipeWire with the same devices when
# E2E_SOUND_SERVER=pipewire), a private Xvfb display, and private preferences and
# temporary folder. Everything started here is stopped by its process id on exit, and
# nothing else is touched.
#
# Source it, then: e2e_begin; start_app; ...; e2e_pass.

E2E_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
E2E_PIDS=()
# The script that runs the sound server: start-audio.sh or start-pipewire.sh, same commands.
E2E_SOUND=$E2E_HERE/start-audio.sh
[ "${E2E_SOUND_SERVER:-}" = pipewire ] && E2E_SOUND=$E2E_HERE/start-pipewire.sh
E2E_FAILS=0
E2E_PASSES=0

e2e_log() { printf '%s\n' "$*" >&2; }

# e2e_alive PID: the process exists and has not ended (a zombie has).
e2e_alive() {
    local st
    st=$(awk '{ sub(/^.*\) /, ""); print $1 }' "/proc/$1/stat" 2>/dev/null) && [ "$st" != Z ]
}

e2e_cleanup() {
    local pid i
    # Newest first: the programs end before the display they draw on.
    for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do
        pid=${E2E_PIDS[i]}
        kill "$pid" 2>/dev/null
        # A child that has ended stays a zombie, which kill -0 still finds, until reaped.
        for _ in $(seq 50); do e2e_alive "$pid" || break; sleep 0.05; done
        kill -9 "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    [ -n "${E2E_AUDIO_DIR:-}" ] && bash "$E2E_SOUND" stop >/dev/null 2>&1
    [ -n "${E2E_WORK:-}" ] && [ -z "${E2E_KEEP:-}" ] && rm -rf "$E2E_WORK"
}

# e2e_time_limit SECONDS "$0" "$@": runs the rest of the script under timeout, shorter than
# ctest's own limit. ctest ends an overrunning test with SIGKILL, which no trap sees; a
# SIGTERM from timeout lets the EXIT trap stop what the test started.
e2e_time_limit() {
    local secs=$1; shift
    [ -n "${E2E_TIME_LIMITED:-}" ] && return 0
    E2E_TIME_LIMITED=1 exec timeout -k 30 "$secs" bash "$@"
}

# Starts the audio server (unless E2E_NO_AUDIO is set) and the display.
e2e_begin() {
    E2E_WORK=$(mktemp -d /tmp/vbe2eXXXX)
    trap e2e_cleanup EXIT
    # A signal (ctest's or timeout's) ends the script through its exit trap.
    trap 'exit 143' TERM
    trap 'exit 130' INT
    # The sound server's helpers and the feeds watch this process and end with it.
    export E2E_OWNER_PID=$$
    export HOME="$E2E_WORK/home" XDG_CONFIG_HOME="$E2E_WORK/home/.config"
    mkdir -p "$XDG_CONFIG_HOME"
    export TMPDIR="$E2E_WORK/tmp"; mkdir -p "$TMPDIR"
    # The program chooses its own scene graph: the tests run what users get.
    unset QT_QUICK_BACKEND
    export ALSA_CONFIG_PATH=/dev/null
    unset QT_QPA_PLATFORM
    if [ -z "${E2E_NO_AUDIO:-}" ]; then
        export E2E_AUDIO_DIR="$E2E_WORK/a"
        local env_lines
        env_lines=$(bash "$E2E_SOUND" start) || { e2e_log "audio server did not start"; exit 1; }
        eval "$env_lines"
    fi
    local attempt
    for attempt in 1 2 3; do
        e2e_start_display && return 0
        e2e_log "Xvfb attempt $attempt: the display did not answer"
        cat "$E2E_WORK/xvfb.log" >&2
    done
    exit 1
}

# Starts a private Xvfb and exports DISPLAY once a client can really connect. The server
# runs with -noreset: by default an X server resets itself each time its last client
# leaves, and refuses connections while it does, so a program started just after a probe
# or an earlier instance ended could fail to open the display (seen about once in fifteen
# starts on a busy machine).
e2e_start_display() {
    local pid
    : >"$E2E_WORK/xdisplay"
    exec 3>"$E2E_WORK/xdisplay"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset >"$E2E_WORK/xvfb.log" 2>&1 &
    pid=$!
    E2E_PIDS+=("$pid")
    exec 3>&-
    for _ in $(seq 200); do [ -s "$E2E_WORK/xdisplay" ] && break; sleep 0.05; done
    if [ -s "$E2E_WORK/xdisplay" ]; then
        export DISPLAY=":$(cat "$E2E_WORK/xdisplay")"
        for _ in $(seq 40); do
            xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
            e2e_alive "$pid" || break
            sleep 0.05
        done
    fi
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    return 1
}

# start_app [LOG]: starts vorabell, records its pid in APP_PID.
start_app() {
    local log=${1:-$E2E_WORK/app.log}
    "$VORABELL_BIN" >"$log" 2>&1 &
    APP_PID=$!
    E2E_PIDS+=("$APP_PID")
}

# wait_window TITLE [SECONDS]: prints the id of the first visible window with that name.
wait_window() {
    local title=$1 secs=${2:-15} id
    for _ in $(seq $((secs * 10))); do
        id=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1)
        [ -n "$id" ] && { printf '%s\n' "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

# wait_exit PID [SECONDS]: waits for the process to end; its exit status goes to EXIT_CODE
# (empty when it did not end in time).
wait_exit() {
    local pid=$1 secs=${2:-10}
    EXIT_CODE=
    for _ in $(seq $((secs * 20))); do
        if ! kill -0 "$pid" 2>/dev/null || [ "$(awk '{print $3}' /proc/$pid/stat 2>/dev/null)" = Z ]; then
            wait "$pid"; EXIT_CODE=$?
            return 0
        fi
        sleep 0.05
    done
    return 1
}

# end_app WHAT [SECONDS]: ends the program with SIGTERM and checks, under the name WHAT,
# that it exits with code 0.
end_app() {
    kill -TERM "$APP_PID"
    wait_exit "$APP_PID" "${2:-10}"
    check "$1 (got '${EXIT_CODE}')" test "${EXIT_CODE}" = 0
}

# press_return_until PATTERN LOG [TRIES]: presses Return in the focused window once a
# second until LOG has a line matching PATTERN (grep -E); false when it never came. A window
# that refuses Return until its measurement is ready (the piano window's sampling) is
# pressed again rather than waited for by a guess.
press_return_until() {
    local pattern=$1 log=$2 tries=${3:-10}
    for _ in $(seq "$tries"); do
        sleep 1
        xdotool key Return
        sleep 0.3
        grep -q -E "$pattern" "$log" && return 0
    done
    return 1
}

screenshot() { /usr/bin/import -window root "$1"; }
pixel() { /usr/bin/convert "$1" -format "%[hex:p{$2,$3}]" info:; }
colours() { /usr/bin/convert "$1" -format %k info:; }

check() {
    local what=$1; shift
    if "$@"; then
        E2E_PASSES=$((E2E_PASSES + 1)); e2e_log "PASS: $what"
    else
        E2E_FAILS=$((E2E_FAILS + 1)); e2e_log "FAIL: $what"
    fi
}

# Warnings the program may print under these conditions and that say nothing about it.
e2e_unexpected_warnings() {
    grep -v -E \
        -e '^ALSA lib ' \
        -e 'This plugin does not support propagateSizeHints' \
        -e 'QStandardPaths: XDG_RUNTIME_DIR' \
        -e '^$' \
        "$1"
}

# The rows the observed copy of the program prints besides its messages.
E2E_OBSERVER_ROWS='^(outputs|inputs|bands|band[0-9]+-left|band0-hz|band0-cents|paints|note|auto): '

# check_quiet LOG [WHO [IGNORE]]: checks that the program's log holds no unexpected
# warning, leaving out lines that match the extended regular expression IGNORE too, and
# shows them when it does.
check_quiet() {
    local log=$1 who=${2:-it} ignore=${3:-'^$'} unexpected
    unexpected=$(e2e_unexpected_warnings "$log" | grep -v -E -e "$ignore")
    [ -n "$unexpected" ] && e2e_log "$who printed:" && e2e_log "$unexpected"
    check "$who printed no unexpected warning" test -z "$unexpected"
}

e2e_finish() {
    e2e_log "$E2E_PASSES passed, $E2E_FAILS failed"
    [ "$E2E_FAILS" -eq 0 ] && return 0
    # The work folder goes with the test: what the programs said is kept in ctest's output.
    local f
    for f in "$E2E_WORK"/*.log; do
        [ -s "$f" ] || continue
        e2e_log "--- last lines of ${f##*/}"
        tail -n 40 "$f" >&2
    done
    e2e_server_log
    return 1
}

# What the sound server said: a failure may be its own (it once died in a CI run while a
# source was unloaded, and nothing told why).
e2e_server_log() {
    local f
    [ -n "${E2E_AUDIO_DIR:-}" ] || return 0
    for f in "$E2E_AUDIO_DIR"/*.log; do
        [ -s "$f" ] || continue
        e2e_log "--- last lines of the sound server's ${f##*/}"
        tail -n 40 "$f" >&2
    done
}
