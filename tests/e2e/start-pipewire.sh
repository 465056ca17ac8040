#!/usr/bin/env bash
# start-pipewire.sh - a private PipeWire (pipewire, wireplumber and pipewire-pulse on a private
# session bus; no systemd, nothing shared with the machine) for end-to-end tests, with the
# devices of start-audio.sh, so that feed.sh, recording the speaker and lib.sh work on it as
# they do on PulseAudio (lib.sh: E2E_SOUND_SERVER=pipewire).
#
#   vmic_sink   null sink; what plays here is what the virtual microphone hears (feed.sh)
#   vmic        remap source on vmic_sink.monitor, the default source
#   vspeaker    null sink, the default sink; record it from vspeaker.monitor
#
# Usage:
#   env=$(bash start-pipewire.sh start) && eval "$env"   start, print the clients' export lines
#   bash start-pipewire.sh stop                          stop feeds and daemons, by their pids
#   bash start-pipewire.sh add-mic NAME                  new input NAME, fed through NAME_sink
#   bash start-pipewire.sh remove-mic NAME               unplug it (and its feed)
#   bash start-pipewire.sh record OUT.wav SECONDS        record vspeaker.monitor (44100 Hz mono s16)
#   bash start-pipewire.sh status                        pactl list short sinks/sources
#
# Needs pipewire pipewire-pulse wireplumber dbus pulseaudio-utils (never pipewire-audio: it
# removes pulseaudio). State lives in $E2E_AUDIO_DIR (default /tmp/e2e-pw-<uid>); keep it
# short, a socket path must fit in 108 bytes.
#
# The daemons run in a session of their own, so that a test killed outright (ctest ends a test
# that overruns with SIGKILL, which no trap sees) cannot leave them behind: a watchdog beside
# them stops them once no live process is left in the process group that started them.
set -u
cmd=${1:-}; shift || true
D=${E2E_AUDIO_DIR:-/tmp/e2e-pw-$(id -u)}

# Stopped daemons can linger as zombies where nothing reaps orphans, and kill -0 says a zombie
# is alive: read the state instead.
alive() { local st; st=$(awk '{ sub(/^.*\) /, ""); print $1 }' "/proc/$1/stat" 2>/dev/null) && [ -n "$st" ] && [ "$st" != Z ] && [ "$st" != X ]; }

kill_pidfile() {  # TERM, then KILL after 2 s; only the pid recorded in the file
    local f=$1 pid
    [ -f "$f" ] || return 0
    pid=$(cat "$f"); rm -f "$f"
    [ -n "$pid" ] && alive "$pid" || return 0
    kill -TERM "$pid" 2>/dev/null || return 0
    for _ in $(seq 40); do alive "$pid" || return 0; sleep 0.05; done
    kill -KILL "$pid" 2>/dev/null
}

stop_all() {
    local f n
    kill_pidfile "$D/watchdog.pid"
    for f in "$D"/feed-*.pid; do  # feed.sh pipelines: own process group, leader = pid
        [ -f "$f" ] && kill -TERM -- "-$(cat "$f")" 2>/dev/null; rm -f "$f"
    done
    for n in pipewire-pulse wireplumber pipewire dbus; do  # newest first
        kill_pidfile "$D/$n.pid"
    done
    return 0
}

# Client side: the PulseAudio clients (the program, pactl, pacat, parec) reach pipewire-pulse.
client_env() {
    cat <<EOT
export E2E_AUDIO_DIR='$D'
export PULSE_SERVER='unix:$D/xdg/pulse/native'
export PULSE_CLIENTCONFIG='$D/client.conf'
export XDG_RUNTIME_DIR='$D/xdg'
EOT
}
export PULSE_SERVER="unix:$D/xdg/pulse/native" PULSE_CLIENTCONFIG="$D/client.conf"

# Module indices are reused after an unload: find a module by its arguments each time.
module_with() {  # module_with MODULE ARGUMENT
    pactl list short modules 2>/dev/null | awk -F'\t' -v m="$1" -v a="$2" \
        '$2 == m && (" " $3 " ") ~ (" " a " ") { print $1 }'
}

# The watchdog's loop: ends the daemons and feeds when the starting group has no live
# process left. It learns their pids as they are written and keeps them itself, so that it
# can still stop them when their files are gone.
watch_group() {
    local group=$1 f pid
    local -A known=()
    while :; do
        for f in "$D"/{dbus,pipewire,wireplumber,pipewire-pulse}.pid "$D"/feed-*.pid; do
            [ -f "$f" ] && pid=$(cat "$f" 2>/dev/null) && [ -n "$pid" ] && known[$f]=$pid
        done
        ps -e -o pgid= -o stat= | awk -v g="$group" '$1 == g && $2 !~ /^Z/ { found = 1 } END { exit !found }' || break
        sleep 1
    done
    rm -f "$D/watchdog.pid"
    for f in "${!known[@]}"; do
        case $f in
        */feed-*) kill -TERM -- "-${known[$f]}" 2>/dev/null ;;
        *) alive "${known[$f]}" && kill -TERM "${known[$f]}" ;;
        esac
    done
    sleep 2
    for f in "${!known[@]}"; do
        case $f in */feed-*) ;; *) alive "${known[$f]}" && kill -KILL "${known[$f]}" ;; esac
    done
    stop_all
}

start() {
    local t0 group
    mkdir -p "$D/xdg" "$D/home" "$D/config" "$D/state" || return 1
    chmod 700 "$D/xdg"  # Qt warns unless XDG_RUNTIME_DIR is 0700 and ours
    # The graph runs at the devices' 44100 Hz: no resampler between the feed and what the
    # program records, so a tone fed at a frequency is heard at exactly that frequency.
    mkdir -p "$D/config/pipewire/pipewire.conf.d"
    cat >"$D/config/pipewire/pipewire.conf.d/10-e2e-clock.conf" <<'CONF'
context.properties = {
    default.clock.rate = 44100
    default.clock.allowed-rates = [ 44100 ]
}
CONF
    printf 'autospawn = no\n' >"$D/client.conf"
    group=$(awk '{ sub(/^.*\) /, ""); print $3 }' /proc/$$/stat)
    (
        # pipewire exits without XDG_RUNTIME_DIR; wireplumber remembers defaults under
        # XDG_STATE_HOME, so each run gets its own.
        export XDG_RUNTIME_DIR=$D/xdg HOME=$D/home XDG_CONFIG_HOME=$D/config XDG_STATE_HOME=$D/state
        export DBUS_SESSION_BUS_ADDRESS=unix:path=$D/xdg/bus
        unset DISPLAY PULSE_SERVER PIPEWIRE_REMOTE
        fail() { echo "start-pipewire: $*" >&2; exit 1; }
        daemon() {  # daemon NAME COMMAND...: in a session of its own, pid in NAME.pid
            setsid "${@:2}" </dev/null >"$D/$1.log" 2>&1 &
            echo $! >"$D/$1.pid"
        }
        E2E_AUDIO_DIR=$D setsid bash "$0" watch "$group" </dev/null >"$D/watchdog.log" 2>&1 &
        echo $! >"$D/watchdog.pid"
        # wireplumber exits at once without a session bus.
        daemon dbus dbus-daemon --session --nofork --nopidfile --address="$DBUS_SESSION_BUS_ADDRESS"
        for _ in $(seq 100); do [ -S "$D/xdg/bus" ] && break; sleep 0.05; done
        [ -S "$D/xdg/bus" ] || fail "dbus did not start (see $D/dbus.log)"
        t0=$(date +%s%N)
        daemon pipewire pipewire
        for _ in $(seq 100); do [ -S "$D/xdg/pipewire-0" ] && break; sleep 0.05; done
        [ -S "$D/xdg/pipewire-0" ] || fail "pipewire did not start (see $D/pipewire.log)"
        daemon wireplumber wireplumber
        daemon pipewire-pulse pipewire-pulse
        export PULSE_SERVER="unix:$D/xdg/pulse/native"
        for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
        pactl info >/dev/null 2>&1 || fail "pipewire-pulse does not answer (see $D/pipewire-pulse.log)"
        pactl load-module module-null-sink sink_name=vmic_sink rate=44100 channels=1 \
            sink_properties=device.description=Virtual_Mic_Feed >/dev/null || fail "cannot load vmic_sink"
        pactl load-module module-remap-source source_name=vmic master=vmic_sink.monitor rate=44100 channels=1 \
            source_properties=device.description=Virtual_Mic >/dev/null || fail "cannot load vmic"
        pactl load-module module-null-sink sink_name=vspeaker rate=44100 channels=2 \
            sink_properties=device.description=Virtual_Speaker >/dev/null || fail "cannot load vspeaker"
        # Until the defaults are set they are auto_null. Without wireplumber nothing is linked
        # while pactl info still answers, and setting a default fails with "Not supported":
        # this is the readiness check.
        for _ in $(seq 100); do
            pactl set-default-source vmic 2>/dev/null && pactl set-default-sink vspeaker 2>/dev/null && break
            sleep 0.1
        done
        [ "$(pactl get-default-source 2>/dev/null)" = vmic ] || fail "cannot make vmic the default source (see $D/wireplumber.log)"
        [ "$(pactl get-default-sink 2>/dev/null)" = vspeaker ] || fail "cannot make vspeaker the default sink"
        echo "start-pipewire: ready in $(( ($(date +%s%N) - t0) / 1000000 )) ms" >&2
    ) || { stop_all; return 1; }
    client_env
}

case $cmd in
start) start ;;
stop) stop_all ;;
env) client_env ;;
watch) watch_group "${1:?}" ;;
status) pactl list short sinks; pactl list short sources ;;
add-mic)
    name=${1:?usage: add-mic NAME}
    pactl list short sources | awk '{ print $2 }' | grep -qx "$name" && exit 0
    pactl load-module module-null-sink sink_name="${name}_sink" rate=44100 channels=1 \
        sink_properties=device.description="${name}_feed" >/dev/null &&
    pactl load-module module-remap-source source_name="$name" master="${name}_sink.monitor" \
        rate=44100 channels=1 source_properties=device.description="$name" >/dev/null ;;
remove-mic)
    name=${1:?usage: remove-mic NAME}
    for m in $(module_with module-remap-source "source_name=$name"); do pactl unload-module "$m"; done
    f="$D/feed-${name}_sink.pid"
    [ -f "$f" ] && kill -TERM -- "-$(cat "$f")" 2>/dev/null; rm -f "$f"
    for m in $(module_with module-null-sink "sink_name=${name}_sink"); do pactl unload-module "$m"; done ;;
record)
    out=${1:?usage: record OUT.wav SECONDS}; secs=${2:?usage: record OUT.wav SECONDS}
    # parec's default fragment is 2 s: ask for a short one. SIGTERM makes it finish the WAV header.
    timeout -s TERM "$secs" parec --device=vspeaker.monitor --latency-msec=20 --file-format=wav \
        --rate=44100 --channels=1 --format=s16le "$out"
    rc=$?; [ $rc -eq 124 ] && rc=0; exit $rc ;;
*) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0" >&2; exit 2 ;;
esac
