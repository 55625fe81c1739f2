#!/usr/bin/env bash
# Runs each fuzz target once on every seed input and every crash input kept under
# fuzz/crashes/<target>/, under AddressSanitizer and UndefinedBehaviorSanitizer. Exits non-zero
# on any sanitizer report or crash.
#   bash tools/fuzz_replay.sh           builds the fuzz project into build-fuzz/ (clang-14) first
#   bash tools/fuzz_replay.sh BUILD     replays the targets of a main build folder configured
#                                       with -DRAVELSTONE_FUZZ=ON (tools/sanitize.sh: build-asan)
set -euo pipefail
cd "$(dirname "$0")/.."
[ -n "${1:-}" ] && export RAVELSTONE_FUZZ_MAIN_BUILD=$1
source tools/fuzz_common.sh

fuzz_configure_and_build
[ -d "$evtx_samples" ] || echo "note: $evtx_samples is absent; replaying the committed inputs only"

status=0
for target in "${fuzz_targets[@]}"; do
  inputs=()
  while read -r dir; do
    [ -d "$dir" ] && while IFS= read -r -d '' f; do inputs+=("$f"); done \
      < <(find "$dir" -maxdepth 1 \( -type f -o -type l \) ! -name '.*' ! -name '*.md' -print0 | sort -z)
  done < <(fuzz_seed_dirs "$target"; echo "fuzz/crashes/$target")
  if ((${#inputs[@]} == 0)); then
    echo "fuzz_$target: no inputs"
    continue
  fi
  log="$fuzz_build/replay-$target.log"
  if "$fuzz_build/fuzz_$target" "${fuzz_limits[@]}" "${inputs[@]}" >"$log" 2>&1 &&
     ! grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$log"; then
    echo "fuzz_$target: ${#inputs[@]} inputs replayed, no findings"
  else
    echo "fuzz_$target: FAILED (see $log)"
    grep -E 'Running:|ERROR:|runtime error:|SUMMARY' "$log" | tail -20
    status=1
  fi
done
exit $status
