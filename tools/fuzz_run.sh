#!/usr/bin/env bash
# Fuzzes one target for a while:  bash tools/fuzz_run.sh TARGET SECONDS
#   TARGET: evtx (whole files) or evtx_chunk (one chunk behind a clean file header), or one of
#   event_xml, xpath, xml_log, classic_record, settings, ai_response, sigma_rules (see
#   fuzz/fuzz_TARGET.cpp)
# Runs libFuzzer at low priority in fork mode with one job (so a crash is recorded and the run
# goes on), keeping a working corpus in build-fuzz/corpus/TARGET across runs. New crash, leak,
# timeout and out-of-memory inputs are copied into fuzz/crashes/TARGET/ to be committed; the
# replay (tools/fuzz_replay.sh) then runs them on every test run.
set -euo pipefail
cd "$(dirname "$0")/.."
# Fuzzing needs the coverage of the fuzz project's own build, never the main build's targets.
unset RAVELSTONE_FUZZ_MAIN_BUILD
source tools/fuzz_common.sh

target=${1:?usage: fuzz_run.sh TARGET SECONDS}
target=${target#fuzz_}
seconds=${2:?usage: fuzz_run.sh TARGET SECONDS}
case "$target" in
  evtx) max_len=2200000 ;;
  evtx_chunk) max_len=65536 ;;
  event_xml | xpath | xml_log | sigma_rules) max_len=8192 ;;
  classic_record | settings | ai_response) max_len=4096 ;;
  *) echo "unknown target $target (one of: ${fuzz_targets[*]})" >&2; exit 2 ;;
esac

fuzz_configure_and_build
corpus="$fuzz_build/corpus/$target"
findings="$fuzz_build/findings/$target"
mkdir -p "$corpus" "$findings" "fuzz/crashes/$target"
seeds=()
while read -r dir; do
  [ -d "$dir" ] && seeds+=("$(realpath "$dir")")
done < <(fuzz_seed_dirs "$target")
log="$fuzz_build/run-$target.log"
dict=()
[ -f "fuzz/dict/$target.dict" ] && dict=(-dict="$(realpath "fuzz/dict/$target.dict")")

# Fork mode keeps going after a finding; its per-job logs stay in the build folder.
(cd "$fuzz_build" && nice -n 19 "./fuzz_$target" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 \
  -ignore_ooms=1 -max_total_time="$seconds" -max_len=$max_len "${fuzz_limits[@]}" \
  -artifact_prefix="findings/$target/" -print_final_stats=1 "${dict[@]}" \
  "corpus/$target" "${seeds[@]}") >"$log" 2>&1 || true

new=0
for f in "$findings"/*; do
  [ -f "$f" ] || continue
  name=$(basename "$f")
  if [ ! -e "fuzz/crashes/$target/$name" ]; then
    cp "$f" "fuzz/crashes/$target/$name"
    new=$((new + 1))
  fi
done
last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
echo "fuzz_$target: ${seconds}s; last status: ${last:-none}"
echo "findings kept so far: $(ls "$findings" | wc -l), new in fuzz/crashes/$target: $new"
echo "log: $log"
