#!/usr/bin/env bash
# Builds everything, cross-compiles the Windows backend and runs every test. Exits non-zero on
# any failure. Safe to run on a fresh Debian 12 machine: installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh

build=${RAVELSTONE_BUILD_DIR:-build}
# Let ccache reuse objects across checkouts in other folders (fresh clones, CI).
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"

bash tools/cross_compile_windows.sh

# The set-up above provides the shared .evtx samples' oracle (evtxexport), and CI puts the
# samples beside the clone: tests that need them fail here, rather than skip, without them.
export RAVELSTONE_REQUIRE_TEST_INPUTS=1

# The credential-store tests need a Secret Service: run the suite inside a private D-Bus
# session with an unlocked gnome-keyring.
dbus-run-session -- bash tools/in_test_session.sh "$build"

# Every parser of outside input: its fuzz target replays its seeds and the inputs of every
# finding kept so far, under AddressSanitizer and UndefinedBehaviorSanitizer.
bash tools/fuzz_replay.sh

# The whole suite once more, built with AddressSanitizer and UndefinedBehaviorSanitizer.
bash tools/sanitize.sh
