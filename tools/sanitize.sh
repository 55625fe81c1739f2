#!/usr/bin/env bash
# Builds the program and its tests with AddressSanitizer and UndefinedBehaviorSanitizer into a
# build folder of their own (build-asan; ccache keeps a rebuild cheap) and runs the whole suite
# there. Any report fails the run. Extra arguments go to ctest (e.g. -R platform).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${RAVELSTONE_SANITIZE_BUILD_DIR:-build-asan}
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAVELSTONE_SANITIZE=ON \
  -DRAVELSTONE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build"

export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1:suppressions=$PWD/tools/sanitize-suppressions/asan.supp}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tools/sanitize-suppressions/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
dbus-run-session -- bash tools/in_test_session.sh "$build" "$@"
