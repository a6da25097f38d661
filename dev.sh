#!/bin/sh
# Set-up, build, run and test in one place.
#   ./dev.sh run    install what is missing, build, start the viewer
#   ./dev.sh test   install what is missing, build, run every test: the
#                   release suite (unit, offscreen GUI, fuzz, soak and the
#                   whole program under its own Xvfb), then the whole suite
#                   again under AddressSanitizer + UndefinedBehaviorSanitizer,
#                   then the render-protocol and control-program tests under
#                   ThreadSanitizer
#   ./dev.sh build  install what is missing, build
#   ./dev.sh quick  build, run the release suite alone (while working)
#   ./dev.sh package  install what is missing, build, make the Debian package
#                   build/release/korvidax_<version>_<arch>.deb (CPack)
set -eu
cd "$(dirname "$0")"

# What building and running the program needs.
RUN_PACKAGES="cmake g++ make pkg-config qt6-base-dev libxcb1-dev libfontconfig-dev libdeflate-dev libopenexr-dev fonts-dejavu-core libmpfr-dev"
# ... and what the tests and benchmarks need on top: the offscreen host,
# the test and benchmark libraries, the whole-program tests' X server and
# tools, clang's libFuzzer runtime, and for the Debian package the
# dependency computation (dpkg-shlibdeps) and lintian; perf, for where a
# benchmark's time goes.
PACKAGES="$RUN_PACKAGES qt6-qpa-plugins libgtest-dev libbenchmark-dev \
xvfb xdotool imagemagick x11-utils libx11-dev clang libclang-rt-dev dpkg-dev lintian pngcheck linux-perf"

# install_missing <packages>
install_missing() {
    missing=""
    for p in $1; do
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
        echo "  apt-get install$missing"
        exit 1
    fi
}

build() {
    preset="$1"
    shift
    # Configured every time, so the preset's settings reach an older build
    # folder too.
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$(nproc)" "$@"
}

# The tests that exercise the render protocol between the threads, the
# render engine's workers, and the control program's semaphores and
# critical section, and the deep engine's frames shared by threads.
TSAN_TESTS="render_thread_test render_engine_test render_antialias_test platform_control_test render_soak_test platform_save_test close_race_test png_encode_test deep_frame_test"

run_tests() {
    status=0
    echo "== release: the whole suite"
    ctest --preset release -j "$(nproc)" || status=1

    # The whole suite, the whole-program tests with the sanitized binary
    # included; only the clang-built libFuzzer run is left out (it is an
    # ASan + UBSan build of its own).
    echo "== AddressSanitizer + UndefinedBehaviorSanitizer: the whole suite"
    build asan
    ASAN_OPTIONS="detect_leaks=1" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
        ctest --preset asan -j "$(nproc)" -E '^fuzz_libfuzzer$' || status=1

    echo "== ThreadSanitizer: render protocol and control program"
    build tsan --target $TSAN_TESTS
    TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp:halt_on_error=1:second_deadlock_stack=1:print_suppressions=0" \
        ctest --preset tsan -j "$(nproc)" -R "^($(echo $TSAN_TESTS | tr ' ' '|'))\$" || status=1

    [ "$status" = 0 ] && echo "== all test runs passed" || echo "== some test runs FAILED"
    return "$status"
}

case "${1:-}" in
run)
    # The program alone; a release build that is already there is reused.
    if [ -f build/release/CMakeCache.txt ]; then
        install_missing "$RUN_PACKAGES"
        build release --target korvidax
        exec build/release/window/korvidax
    fi
    install_missing "$RUN_PACKAGES"
    build program
    exec build/program/window/korvidax
    ;;
test)
    install_missing "$PACKAGES"
    build release
    run_tests
    ;;
build)
    install_missing "$PACKAGES"
    build release
    ;;
quick)
    install_missing "$PACKAGES"
    build release
    ctest --preset release -j "$(nproc)"
    ;;
package)
    install_missing "$PACKAGES"
    build release
    (cd build/release && cpack -G DEB)
    ;;
*)
    echo "usage: $0 run | test | build | quick | package" >&2
    exit 2
    ;;
esac
