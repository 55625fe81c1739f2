#!/usr/bin/env bash
# Builds everything, cross-compiles the Windows backend and runs every test. Exits non-zero on
# any failure. Safe to run on a fresh Debian 12 machine: installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each stage says how long it took, so that a slow run shows where its time went.
run_start=$SECONDS
stage_start=$SECONDS
stage_done() {
  echo "stage: $1 took $((SECONDS - stage_start)) s (run so far $((SECONDS - run_start)) s)"
  stage_start=$SECONDS
}

bash tools/setup.sh
stage_done "set-up"

build=${RAVELSTONE_BUILD_DIR:-build}
# Let ccache reuse objects across checkouts in other folders (fresh clones, CI).
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"
stage_done "build"

bash tools/cross_compile_windows.sh
stage_done "Windows cross-compile"

# The set-up above installs the .evtx oracle (evtxexport); CI puts the shared .evtx samples
# beside the clone. When the samples are there, the tests that need samples or oracle fail
# rather than skip without them; a clone elsewhere runs those tests as skips, and says so.
samples=${RAVELSTONE_EVTX_SAMPLES:-../shared/evtx-samples}
if [ -d "$samples" ]; then
  export RAVELSTONE_REQUIRE_TEST_INPUTS=1
else
  echo "note: no shared .evtx samples at $samples: the tests on real .evtx files skip" >&2
fi

# The credential-store tests need a Secret Service: run the suite inside a private D-Bus
# session with an unlocked gnome-keyring.
dbus-run-session -- bash tools/in_test_session.sh "$build"
stage_done "test suite"

# One build with clang-14, AddressSanitizer and UndefinedBehaviorSanitizer serves the rest:
# every parser of outside input has a fuzz target there, which replays its seeds and the inputs
# of every finding kept so far; then the whole suite runs once more on that build.
bash tools/sanitize.sh --build-only
stage_done "instrumented build"

bash tools/fuzz_replay.sh "${RAVELSTONE_SANITIZE_BUILD_DIR:-build-asan}"
stage_done "fuzz replay"

bash tools/sanitize.sh
stage_done "sanitizer suite"
