#!/usr/bin/env bash
# Compares what two builds' ravelstone-search write over a matrix of stores, channels, filters,
# formats, caps and time zones: standard output, the exit status and standard error, byte for
# byte (the elapsed milliseconds of the status line masked). Prints each case that differs with
# its command and a short diff, and exits 1 when any does.
#
#   bash tools/compare_outputs.sh OLD_BUILD_DIR NEW_BUILD_DIR [OUT_DIR]
#
# The stores are written once per run by the OLD build's demo generator (fixed seeds and
# generation times, so every run reads the same events): an .evtx store, an .xml store and a
# three-host collection, beside the shared sample logs (RAVELSTONE_EVTX_SAMPLES, by default
# ../shared/evtx-samples beside the checkout). Cases run in parallel (COMPARE_JOBS, default
# every core). OUT_DIR (default a new folder under /tmp) keeps the stores and, for each case
# that differs, both builds' outputs under OUT_DIR/cases/<case>/; identical outputs are deleted
# unless COMPARE_KEEP=1.
# The matrix uses only options both builds know: those of main's ravelstone-search.
set -euo pipefail

self=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")

# Runs one case with both builds and compares. Internal: invoked by xargs below.
#   compare_outputs.sh --run-case CASE_DIR
# The case folder holds "tz" (the TZ value) and "args" (one argument a line); the environment
# holds COMPARE_OLD_BIN, COMPARE_NEW_BIN and COMPARE_HOME.
run_case() {
  local dir=$1 side bin tz
  local -a args
  tz=$(<"$dir/tz")
  mapfile -t args <"$dir/args"
  local started=$EPOCHREALTIME
  for side in old new; do
    if [ "$side" = old ]; then bin=$COMPARE_OLD_BIN; else bin=$COMPARE_NEW_BIN; fi
    # A bare environment: no store from RAVELSTONE_LOG_STORE, the same locale for both, and a
    # status line on every search whose rows go to a file (the delay, 1 s by default, would
    # make it depend on the machine's speed).
    set +e
    env -i PATH=/usr/bin:/bin HOME="$COMPARE_HOME" LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ="$tz" \
      RAVELSTONE_SEARCH_PROGRESS_MS=0 timeout 300 "$bin" "${args[@]}" \
      </dev/null >"$dir/$side.out" 2>"$dir/$side.raw-err"
    echo $? >"$dir/$side.rc"
    set -e
    # The status line ends "• 5321 ms": the one run-dependent number the program writes.
    sed -E 's/ • [0-9,]+ ms$/ • <elapsed> ms/' "$dir/$side.raw-err" >"$dir/$side.err"
    rm -f "$dir/$side.raw-err"
  done
  # Both runs' wall time, for the list of the slowest cases.
  echo "$EPOCHREALTIME $started" | awk '{ printf "%.2f\n", $1 - $2 }' >"$dir/seconds"
  local report=$dir/report what
  : >"$report"
  for what in rc err out; do
    if ! cmp -s "$dir/old.$what" "$dir/new.$what"; then
      case $what in
        rc) echo "  exit status: $(<"$dir/old.rc") (old) vs $(<"$dir/new.rc") (new)" >>"$report" ;;
        err) echo "  standard error differs:" >>"$report" ;;
        out) echo "  standard output differs ($(cmp "$dir/old.out" "$dir/new.out" 2>&1 | sed 's|.*/old.out .*/new.out ||')):" >>"$report" ;;
      esac
      if [ "$what" != rc ]; then
        diff -u --label old --label new "$dir/old.$what" "$dir/new.$what" | sed -n '3,22p' |
          cut -c1-240 | sed 's/^/    /' >>"$report" || true
      fi
    fi
  done
  if [ -s "$report" ]; then
    {
      printf '  command: TZ=%q ravelstone-search' "$tz"
      printf ' %q' "${args[@]}"
      printf '\n'
    } >>"$report"
  elif [ -z "${COMPARE_KEEP:-}" ]; then
    rm -f "$report" "$dir"/old.* "$dir"/new.*
  else
    rm -f "$report"
  fi
}

if [ "${1:-}" = "--run-case" ]; then
  run_case "$2"
  exit 0
fi

if (($# < 2 || $# > 3)); then
  awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$self"
  exit 2
fi

# The program of a build folder, wherever the build puts it.
find_program() {
  local build=$1 name=$2 found
  found=$(find "$build" -maxdepth 3 -type f -name "$name" -perm -u+x 2>/dev/null | sort | head -n 1)
  if [ -z "$found" ]; then
    echo "compare_outputs: no $name under $build (build it: cmake --build $build --target $name)" >&2
    exit 2
  fi
  echo "$(cd "$(dirname "$found")" && pwd)/$(basename "$found")"
}

old_bin=$(find_program "$1" ravelstone-search)
new_bin=$(find_program "$2" ravelstone-search)
generator=$(find_program "$1" ravelstone-demo-logs)
out=${3:-$(mktemp -d "${TMPDIR:-/tmp}/compare_outputs.XXXXXX")}
# The folder is emptied of a previous run's stores and cases: only a folder this script made.
if [ -d "$out" ] && [ -n "$(ls -A "$out")" ] && [ ! -f "$out/.compare_outputs" ]; then
  echo "compare_outputs: $out holds other files: name a new or empty folder" >&2
  exit 2
fi
mkdir -p "$out"
touch "$out/.compare_outputs"
out=$(cd "$out" && pwd)
repo=$(cd "$(dirname "$self")/.." && pwd)
samples=${RAVELSTONE_EVTX_SAMPLES:-$repo/../shared/evtx-samples}
jobs=${COMPARE_JOBS:-$(nproc)}

echo "old: $old_bin"
echo "new: $new_bin"
echo "output: $out"

# The stores. The generator puts most events in a log's last 30 days (a collection's last few),
# so the generation times put the changes of the clock there: the .evtx store holds the spring
# changes of New York (10 March), Berlin (31 March) and Lord Howe (7 April, half an hour back),
# the .xml store the autumn ones of Berlin (29 October) and New York (5 November), the
# collection Lord Howe's spring (1 October).
stores=$out/stores
rm -rf "${out:?}/stores" "${out:?}/cases" "${out:?}/home"
mkdir -p "$stores" "$out/cases" "$out/home"
"$generator" --out "$stores/evtx" --format evtx --events 20000 --seed 23 \
  --now 2024-04-08T12:00:00Z >/dev/null
"$generator" --out "$stores/xml" --format xml --events 15000 --seed 29 \
  --now 2023-11-06T12:00:00Z >/dev/null
"$generator" --out "$stores/hosts" --format evtx --hosts 3 --events-per-file 300 --seed 31 \
  --now 2023-10-03T12:00:00Z >/dev/null

# Each store is a |-list of paths, given one --store each.
declare -A store_args
store_args[missing]="$out/no-such-folder"
store_args[evtx]="$stores/evtx"
store_args[xml]="$stores/xml"
store_args[hosts]="$stores/hosts"
store_names=(evtx xml hosts)
if [ -d "$samples" ]; then
  samples=$(cd "$samples" && pwd)
  store_args[samples]="$samples"
  # Single files, given one --store each.
  store_args[files]="$samples/security.evtx|$samples/system.evtx|$samples/sysmon.evtx"
  store_names+=(samples files)
else
  echo "compare_outputs: no sample logs at $samples: their cases are left out" >&2
fi

ncases=0
# add_case NAME TZ STORE ARG... : one case, reading STORE (a key of store_args).
add_case() {
  local name=$1 tz=$2 store=$3
  shift 3
  local dir=$out/cases/$name path
  local -a paths
  mkdir -p "$dir"
  printf '%s\n' "$tz" >"$dir/tz"
  IFS='|' read -r -a paths <<<"${store_args[$store]}"
  {
    for path in "${paths[@]}"; do printf '%s\n' --store "$path"; done
    if (($# > 0)); then printf '%s\n' "$@"; fi
  } >"$dir/args"
  ncases=$((ncases + 1))
}

declare -A zones=([berlin]=Europe/Berlin [ny]=America/New_York [lh]=Australia/Lord_Howe [utc]=UTC)
wide=(--from "2000-01-01 00:00" --to "2030-01-01 00:00")
sysmon=Microsoft-Windows-Sysmon/Operational
powershell=Microsoft-Windows-PowerShell/Operational
all_columns=Computer,RecordID,Keywords,Task,Opcode,ProcessID,ThreadID,UserSID,EventData

# Which logs a search reads: each set is one line of arguments, NAME|ARG|ARG...
channel_sets=(
  "all|--channel|All"
  "total|--channel|"
  "security|--channel|Security"
  "path|--channel|$sysmon"
  "advanced|--channel|Advanced: Security"
  "timeline|--channel|$sysmon|--channel|$powershell"
  "mixed|--channel|Security|--channel|Advanced: $sysmon|--channel|No-Such/Operational"
  "star|--channel|*"
)

# Filters whose result depends on the time zone: run in every zone.
zoned_variants=(
  "default"
  "range-2024|--from|2024-03-20 08:30|--to|2024-03-22 17:45:10|--max|300"
  "range-2023|--from|2023-09-30 06:00|--to|2023-10-22 18:00:59|--max|300"
  "range-samples|--from|2019-01-01 00:00|--to|2021-12-31 23:59|--max|300"
  "from-only|--from|2024-04-07 18:00|--max|300"
  "preset-24h|--range|24h|--max|300"
  "preset-7d|--range|7d|--max|300"
  "preset-30d|--range|30d|--levels||--max|300"
  "now-7d|--now|2024-03-15 12:00|--range|7d|--max|300"
  "csv-columns|${wide[0]}|${wide[1]}|${wide[2]}|${wide[3]}|--max|300|--format|csv|--columns|$all_columns"
  "jsonl|${wide[0]}|${wide[1]}|${wide[2]}|${wide[3]}|--max|300|--levels||--format|jsonl"
  "xml|${wide[0]}|${wide[1]}|${wide[2]}|${wide[3]}|--max|300|--format|xml"
)

# Ranges about a change of the clock, run in the zone that changes (the hour skipped, the hour
# repeated, and an end inside the repeated hour).
dst_variants=(
  "berlin|spring|--from|2024-03-31 01:00|--to|2024-03-31 04:00"
  "berlin|autumn|--from|2023-10-29 01:30|--to|2023-10-29 03:30"
  "berlin|repeated|--from|2023-10-29 02:15|--to|2023-10-29 02:45"
  "ny|spring|--from|2024-03-10 01:00|--to|2024-03-10 04:00"
  "ny|autumn|--from|2023-11-05 00:30|--to|2023-11-05 02:30"
  "ny|repeated|--from|2023-11-05 01:10|--to|2023-11-05 01:50:30"
  "lh|spring|--from|2023-10-01 01:45|--to|2023-10-01 02:45"
  "lh|autumn|--from|2024-04-07 01:00|--to|2024-04-07 02:30"
  "lh|repeated|--from|2024-04-07 01:40|--to|2024-04-07 01:55"
)

# Every other filter kind alone, then all together, and the caps: in one zone, over every event
# of every level ("levels" variants excepted).
plain_variants=(
  "levels-error|--levels|Error"
  "levels-critical-warning|--levels|Critical,Warning"
  "levels-information-verbose|--levels|Information,Verbose"
  "levels-every|--levels|"
  "text-ascii|--query|logon"
  "text-upper|--query|SERVICE CONTROL"
  "text-unicode|--query|bücher"
  "text-unicode-upper|--query|BÜCHERWURM"
  "text-cjk|--query|田中"
  "id-single|--event-id|4624"
  "id-list|--event-id|4624,4625,4670-4680,-4634"
  "id-exclusion|--event-id|-4624"
  "id-exclusions|--event-id|1-5000,-4600-4700,-7036"
  "id-zero|--event-id|0"
  "id-qualifiers|--event-id|2147489661"
  "data-equals|--data|TargetUserName=SYSTEM"
  "data-contains|--data|CommandLine~powershell"
  "data-word|--data|corp"
  "data-quoted|--data|CommandLine~\"Program Files\""
  "data-name-case|--data|targetusername=system"
  "data-system-case|--data|computer=ws01.CORP.contoso.com"
  "data-system|--data|Computer=WS01.corp.contoso.com"
  "data-record|--data|RecordID=12"
  "data-unnamed|--data|2=SYSTEM"
  "data-userdata|--data|Certificate/Issuer/CN~microsoft"
  "data-terms|--data|LogonType=3 IpAddress~10."
  "all-filters|--levels|Information,Error|--query|a|--event-id|4624,4625,4688,1,3,7036,-4634|--data|corp"
  "max-5|--max|5"
  "max-large|--max|2000000"
  # With the default levels, which leave out (and count) the events of unnamed levels.
  "named-text|--query|logon|--levels"
  "named-id|--event-id|4624,4625,4688,1,3|--levels"
  "named-data|--data|corp|--levels"
  "named-max-large|--max|2000000|--levels"
)

split_args() { # LINE -> the global array parts
  IFS='|' read -r -a parts <<<"$1"
  # A trailing empty field ("--levels|") is dropped by read: put it back.
  if [ "${1: -1}" = "|" ]; then parts+=(""); fi
}

for store in "${store_names[@]}"; do
  add_case "$store.list-channels" Europe/Berlin "$store" --list-channels
  for set in "${channel_sets[@]}"; do
    split_args "$set"
    cname=${parts[0]}
    channel=("${parts[@]:1}")
    # Sets that read like another one (mixed like timeline and security), and the single files,
    # run the zoned filters in one zone only: the run stays short.
    zone_list=(berlin ny lh utc)
    if [ "$cname" = mixed ] || [ "$store" = files ]; then
      zone_list=(berlin)
    fi
    for variant in "${zoned_variants[@]}"; do
      split_args "$variant"
      for zone in "${zone_list[@]}"; do
        add_case "$store.$cname.${parts[0]}.$zone" "${zones[$zone]}" "$store" "${channel[@]}" \
          "${parts[@]:1}"
      done
    done
    for variant in "${dst_variants[@]}"; do
      split_args "$variant"
      add_case "$store.$cname.dst-${parts[1]}.${parts[0]}" "${zones[${parts[0]}]}" "$store" \
        "${channel[@]}" "${parts[@]:2}" --levels "" --max 2000
    done
    for variant in "${plain_variants[@]}"; do
      split_args "$variant"
      # The matrix's cap and levels unless the variant sets them; a bare --levels at the end
      # asks for the default levels.
      base=("${wide[@]}")
      if [[ "|$variant|" != *"|--max|"* ]]; then base+=(--max 300); fi
      if [[ "|$variant|" != *"|--levels|"* ]]; then base+=(--levels ""); fi
      if [ "${parts[-1]}" = --levels ]; then unset 'parts[-1]'; fi
      add_case "$store.$cname.${parts[0]}.berlin" Europe/Berlin "$store" "${channel[@]}" \
        "${base[@]}" "${parts[@]:1}"
    done
  done
done

# Refused options and unreadable logs: the message and the exit status.
errors=(
  "inverted-range|--from|2024-03-02 00:00|--to|2024-03-01 00:00"
  "bad-time|--from|2024-13-01 00:00"
  "bad-range|--range|2h"
  "bad-level|--levels|Bogus"
  "bad-event-id|--event-id|4294967296"
  "bad-event-list|--event-id|1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21"
  "bad-data-name|--data|=x"
  "bad-data-value|--data|Name="
  "bad-data-quote|--data|CommandLine~\"open"
  "bad-max|--max|-1"
  "bad-format|--format|yaml"
  "columns-with-jsonl|--format|jsonl|--columns|Computer"
  "bad-column|--columns|Bogus"
)
for variant in "${errors[@]}"; do
  split_args "$variant"
  add_case "errors.${parts[0]}" Europe/Berlin evtx "${parts[@]:1}"
done
add_case errors.missing-store Europe/Berlin missing
add_case errors.missing-store-list Europe/Berlin missing --list-channels

echo "cases: $ncases, $jobs at once"
start=$SECONDS
export COMPARE_OLD_BIN=$old_bin COMPARE_NEW_BIN=$new_bin COMPARE_HOME=$out/home
find "$out/cases" -mindepth 1 -maxdepth 1 -type d -print0 | sort -z |
  nice -n 10 xargs -0 -P "$jobs" -n 1 bash "$self" --run-case

failed=0
while IFS= read -r -d '' report; do
  dir=$(dirname "$report")
  echo "DIFFERS: ${dir##*/}"
  cat "$report"
  failed=$((failed + 1))
done < <(find "$out/cases" -name report -print0 | sort -z)

echo "slowest cases (seconds for both builds):"
find "$out/cases" -name seconds -exec sh -c 'for f; do d=${f%/seconds}; echo "$(cat "$f") ${d##*/}"; done' _ {} + |
  sort -rn | sed -n '1,5s/^/  /p'
echo "$ncases cases in $((SECONDS - start)) s: $failed differ"
if ((failed > 0)); then
  echo "outputs of the cases that differ: $out/cases/<case>/{old,new}.{out,err,rc}"
  exit 1
fi
