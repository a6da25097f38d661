#!/bin/sh
# Set-up, build, run and test in one place.
#   ./dev.sh run    install what is missing, build, start the viewer
#   ./dev.sh test   install what is missing, build, run every test
#   ./dev.sh build  install what is missing, build
set -eu
cd "$(dirname "$0")"

PACKAGES="cmake g++ make pkg-config qt6-base-dev qt6-qpa-plugins libgtest-dev libbenchmark-dev \
fonts-dejavu-core xvfb xdotool imagemagick x11-utils clang libclang-rt-14-dev"

install_missing() {
    missing=""
    for p in $PACKAGES; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" = 0 ]; then
        echo "Installing:$missing"
        DEBIAN_FRONTEND=noninteractive apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
    elif command -v sudo >/dev/null 2>&1; then
        echo "Installing:$missing"
        sudo apt-get update -qq
        sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
    else
        echo "Missing packages. Run this once as root, then try again:"
        echo "  sudo apt-get install$missing"
        exit 1
    fi
}

build() {
    preset="$1"
    [ -f "build/$preset/CMakeCache.txt" ] || cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$(nproc)"
}

case "${1:-}" in
run)
    install_missing
    build release
    exec build/release/window/korvidax
    ;;
test)
    install_missing
    build release
    ctest --preset release -j "$(nproc)"
    ;;
build)
    install_missing
    build release
    ;;
*)
    echo "usage: $0 run | test | build" >&2
    exit 2
    ;;
esac
