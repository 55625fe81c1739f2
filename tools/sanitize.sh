#!/usr/bin/env bash
# Builds the program, its tests and the fuzz targets with clang-14, AddressSanitizer and
# UndefinedBehaviorSanitizer into a build folder of their own (build-asan; ccache keeps a
# rebuild cheap) and runs the whole suite there. Any report fails the run. The fuzz targets
# built there replay their inputs with `bash tools/fuzz_replay.sh build-asan`.
#   bash tools/sanitize.sh [--build-only | --no-build] [ctest arguments, e.g. -R platform]
# (--no-build runs the suite on the folder as it is, while something else may use it.)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${RAVELSTONE_SANITIZE_BUILD_DIR:-build-asan}
step=all
case "${1:-}" in
  --build-only) step=build; shift ;;
  --no-build) step=suite; shift ;;
esac

if [ "$step" != suite ]; then
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
  # Naming the compiler, not only CXX, makes a folder configured before with g++ switch over.
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++-14 -DRAVELSTONE_SANITIZE=ON -DRAVELSTONE_FUZZ=ON \
    -DRAVELSTONE_BUILD_BENCH=OFF >/dev/null
  # What the tests and the replay run; the program's window and the screenshot tool only the
  # main build builds.
  cmake --build "$build" --target ravelstone_tests ravelstone_fuzz_targets
fi
[ "$step" = build ] && exit 0

export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1:suppressions=$PWD/tools/sanitize-suppressions/asan.supp}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tools/sanitize-suppressions/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
dbus-run-session -- bash tools/in_test_session.sh "$build" "$@"
