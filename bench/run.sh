#!/usr/bin/env bash
# Builds and runs every bench on the one-million-event demo store and prints their figures.
# Run by hand (the test command does not): bash bench/run.sh
#
# The store is generated into <build>/bench-store (seed 1) when it is missing or older than a
# day: its event times are relative to the moment it was generated, and ranges such as
# "Last 24h" are relative to now. Figures depend on what else the machine runs: the load
# average is printed first and last.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${RAVELSTONE_BUILD_DIR:-build}
store="$build/bench-store"
events=1000000

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
mapfile -t benches < <(cd bench && ls -1 ./*.cpp | sed -e 's|^\./||' -e 's|\.cpp$||')
targets=(ravelstone-demo-logs)
for name in "${benches[@]}"; do
  targets+=("bench_$name")
done
cmake --build "$build" --target "${targets[@]}"

if [ ! -f "$store/Security.xml" ] || [ -n "$(find "$store/Security.xml" -mmin +1440)" ]; then
  "$build/tools/ravelstone-demo-logs" --out "$store" --events "$events" --seed 1
fi

echo "== machine: $(nproc) cores, load average$(uptime | sed 's/.*load average//')"
for name in "${benches[@]}"; do
  echo
  echo "== bench_$name"
  case "$name" in
    table_fill) QT_QPA_PLATFORM=offscreen "$build/bench/bench_$name" ;;
    evtx_store | search_scan | export_jsonl) "$build/bench/bench_$name" "$build/bench-evtx" ;;
    evtx_render) "$build/bench/bench_$name" ;;
    # Writes its crafted store into a folder of its own under /tmp.
    memory_caps) "$build/bench/bench_$name" ;;
    # 50 hosts x 20 logs, generated once (fixed dates); it also runs itself under ulimit -n 256.
    triage_scale) "$build/bench/bench_$name" "$build/bench-triage" ;;
    *) "$build/bench/bench_$name" "$store" ;;
  esac
done
echo
echo "== load average at the end$(uptime | sed 's/.*load average//')"
