#!/usr/bin/env bash
# Builds the tests that run threads with ThreadSanitizer into build-tsan/ and runs them:
#   bash tools/tsan.sh
# Qt's libraries are not instrumented, so ThreadSanitizer cannot see the synchronisation inside
# them (QThread start and finish, queued signals, Qt's own threads and locks): reports between
# Qt's threads are expected. Each test's reports go to build-tsan/tsan/<test>.<pid>; the summary
# counts them per test and shows the frames of the project's own code that a report reaches.
# Exits non-zero when a test fails or a report reaches the project's code.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${RAVELSTONE_TSAN_BUILD_DIR:-build-tsan}
# Each test's build target, <folder>_test_<file>; the test runs in its folder's executable.
tests=(search_test_search_relay search_test_search_job search_test_search_pipeline
  app_test_main_window app_test_window_on_store platform_test_offline_store_input
  platform_test_offline_store_evtx platform_test_offline_store_folder)
# The .evtx reader's tests that load chunks from several threads, where present.
for src in tests/platform/test_evtx_*.cpp; do
  [ -f "$src" ] && grep -q 'std::thread' "$src" && tests+=("platform_$(basename "$src" .cpp)")
done

export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAVELSTONE_TSAN=ON \
  -DRAVELSTONE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target "${tests[@]}"

reports=$PWD/$build/tsan
rm -rf "$reports"
mkdir -p "$reports"
status=0
for test in "${tests[@]}"; do
  start=$SECONDS
  if env QT_QPA_PLATFORM=offscreen RAVELSTONE_SOURCE_DIR="$PWD" RAVELSTONE_BINARY_DIR="$PWD/$build" \
      TSAN_OPTIONS="halt_on_error=0 exitcode=0 second_deadlock_stack=1 log_path=$reports/$test" \
      "$build/tests/${test%%_test_*}_tests" "test_${test#*_test_}" >"$reports/$test.out" 2>&1; then
    result=passed
  else
    result=FAILED
    status=1
  fi
  count=$(cat "$reports/$test".[0-9]* 2>/dev/null | grep -c '^WARNING: ThreadSanitizer' || true)
  echo "$test: $result in $((SECONDS - start)) s, $count ThreadSanitizer reports"
done

# A report reaches our code when one of its frames lies in a source file of this checkout.
ours=$(cat "$reports"/*.[0-9]* 2>/dev/null | grep -E "^ +#[0-9]+ .* $PWD/" |
  sed -E "s|^ +#[0-9]+ 0x[0-9a-f]+ in ||; s|$PWD/||" | sort | uniq -c | sort -rn || true)
if [ -n "$ours" ]; then
  echo "frames of our code in the reports (count, function, place):"
  echo "$ours" | head -40
  status=1
else
  echo "no report reaches our code"
fi
exit $status
