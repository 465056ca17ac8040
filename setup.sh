#!/usr/bin/env bash
# One-step set-up for a fresh Debian 12 machine (root, or a user with sudo).
#   ./setup.sh start   install what is missing, build, and start the tuner
#   ./setup.sh test    install what is missing (test tools too), build, and run every test
set -euo pipefail
cd "$(dirname "$0")"

RUNTIME_PACKAGES=(
    cmake make g++ pkg-config libpulse-dev
    qtbase5-dev qtdeclarative5-dev qtmultimedia5-dev libqt5multimedia5-plugins
    libqt5x11extras5-dev libxcb1-dev
    qml-module-qtquick2 qml-module-qtquick-window2
    libqt5svg5 libsndfile1-dev fonts-dejavu-core
    # The Japanese note names: kana and the kanji for sharp and flat.
    fonts-ipafont-gothic
)
TEST_PACKAGES=(
    qml-module-qttest qtdeclarative5-dev-tools
    pulseaudio pulseaudio-utils sox xvfb xdotool imagemagick x11-utils libx11-dev
    libbenchmark-dev clang clang-format libclang-rt-14-dev appstream dpkg-dev file lintian procps
    # The PipeWire end-to-end test; never pipewire-audio, which removes pulseaudio.
    pipewire pipewire-pulse wireplumber dbus
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() {
    local dir=$1; shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$dir" -j"$(nproc)"
}

case "${1:-}" in
start)
    install_missing "${RUNTIME_PACKAGES[@]}"
    build build -DVORABELL_TESTS=OFF -DVORABELL_BENCH=OFF
    exec build/vorabell
    ;;
test)
    install_missing "${RUNTIME_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    build build -DVORABELL_WERROR=ON
    exec bash tests/run-all.sh build
    ;;
*)
    echo "usage: $0 start|test" >&2
    exit 2
    ;;
esac
