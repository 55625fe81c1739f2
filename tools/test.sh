#!/usr/bin/env bash
# Builds everything, cross-compiles the Windows backend and runs every test. Exits non-zero on
# any failure. Safe to run on a fresh Debian 12 machine: installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each stage says how long it took, and how much processor time its programs used (which a busy
# machine changes less), so that a slow run shows where its time went.
run_start=$SECONDS
stage_start=$SECONDS
cpu_centiseconds() {
  local stat
  read -ra stat </proc/$$/stat 2>/dev/null || { echo 0; return; }
  # The processor time of the waited-for children: user and system, in clock ticks.
  echo $(((stat[15] + stat[16]) * 100 / $(getconf CLK_TCK)))
}
stage_cpu=$(cpu_centiseconds)
stage_done() {
  local cpu
  cpu=$(cpu_centiseconds)
  echo "stage: $1 took $((SECONDS - stage_start)) s, $(((cpu - stage_cpu) / 100)) s of CPU" \
    "(run so far $((SECONDS - run_start)) s)"
  stage_start=$SECONDS
  stage_cpu=$cpu
}

bash tools/setup.sh
stage_done "set-up"

build=${RAVELSTONE_BUILD_DIR:-build}
sanitize_build=${RAVELSTONE_SANITIZE_BUILD_DIR:-build-asan}
# Let ccache reuse objects across checkouts in other folders (fresh clones, CI).
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
# Line tables only (-g1): a crash's stack still names functions and lines, and compiling and
# linking take a quarter less. A debugger's full information comes back with
# -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g -DNDEBUG".
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" >/dev/null
cmake --build "$build"
stage_done "build"

# The set-up above installs the .evtx oracle (evtxexport); CI puts the shared .evtx samples
# beside the clone. When the samples are there, the tests that need samples or oracle fail
# rather than skip without them; a clone elsewhere runs those tests as skips, and says so.
samples=${RAVELSTONE_EVTX_SAMPLES:-../shared/evtx-samples}
if [ -d "$samples" ]; then
  export RAVELSTONE_REQUIRE_TEST_INPUTS=1
else
  echo "note: no shared .evtx samples at $samples: the tests on real .evtx files skip" >&2
fi

# Runs "$@" in the background with its output in a log, beside what runs next, at the priority
# given: the test suites wait on timers and child programs more than they compute, and a build at
# the lowest priority takes only the processor time they leave. Its output shows when it fails.
beside() {
  local name=$1 log=$2 priority=$3
  shift 3
  (
    start=$SECONDS
    if nice -n "$priority" "$@" >"$log" 2>&1; then
      echo "beside it: $name took $((SECONDS - start)) s"
    else
      tail -40 "$log"
      echo "beside it: $name FAILED (see $log)"
      exit 1
    fi
  ) &
}
status=0

# Beside the suite: the second build, with clang-14, AddressSanitizer and
# UndefinedBehaviorSanitizer, of the program, its tests and the fuzz targets (every parser of
# outside input has one).
beside "instrumented build" "$build/instrumented-build.log" 19 bash tools/sanitize.sh --build-only
instrumented_build=$!

# The credential-store tests need a Secret Service: run the suite inside a private D-Bus
# session with an unlocked gnome-keyring.
dbus-run-session -- bash tools/in_test_session.sh "$build" || status=1
stage_done "test suite"
wait "$instrumented_build" || status=1
stage_done "rest of the instrumented build"
((status == 0)) || exit 1

# Beside the sanitizer suite, whose longest test runs on alone at its end: the Windows
# cross-compile, at the lowest priority (a compile or link error fails the run).
beside "Windows cross-compile" "$build/windows-cross-compile.log" 19 \
  bash tools/cross_compile_windows.sh
windows=$!

# Beside the sanitizer suite: each fuzz target replays its seeds and the inputs of every
# finding kept so far on the instrumented build. At the suite's own priority: an input that
# runs past its time limit is a finding, so the replay must not wait for the suite.
beside "fuzz replay" "$sanitize_build/fuzz-replay.log" 0 bash tools/fuzz_replay.sh "$sanitize_build"
fuzz_replay=$!

# The whole suite once more, on the instrumented build. It starts its tests in the order of the
# times the first suite measured, the longest first.
mkdir -p "$sanitize_build/Testing/Temporary"
cp "$build/Testing/Temporary/CTestCostData.txt" "$sanitize_build/Testing/Temporary/" 2>/dev/null ||
  true
bash tools/sanitize.sh --no-build || status=1
stage_done "sanitizer suite"
wait "$fuzz_replay" || status=1
grep -E '^fuzz_' "$sanitize_build/fuzz-replay.log" || true
wait "$windows" || status=1
grep -E '^(windows backend|log file readers):' "$build/windows-cross-compile.log" || true
stage_done "rest of the fuzz replay and the Windows cross-compile"
exit $status
