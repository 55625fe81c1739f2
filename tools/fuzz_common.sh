# Shared by fuzz_replay.sh and fuzz_run.sh (sourced from the repository root): builds the fuzz
# targets and lays out each target's seed inputs. The targets are those of the fuzz project,
# built into build-fuzz/ with libFuzzer's coverage; or, when RAVELSTONE_FUZZ_MAIN_BUILD names a
# main build folder configured with -DRAVELSTONE_FUZZ=ON (tools/sanitize.sh), those built there
# on the sanitizer suite's objects, which serve a replay but not fuzzing.

fuzz_main_build=${RAVELSTONE_FUZZ_MAIN_BUILD:-}
if [ -n "$fuzz_main_build" ]; then
  fuzz_build=$fuzz_main_build/fuzz
else
  fuzz_build=${RAVELSTONE_FUZZ_BUILD_DIR:-build-fuzz}
fi
fuzz_targets=(evtx evtx_chunk event_xml xpath xml_log classic_record settings ai_response sigma_rules)
evtx_samples=${RAVELSTONE_EVTX_SAMPLES:-../shared/evtx-samples}
sigma_rules=${RAVELSTONE_SIGMA:-../shared/sigma}/rules/windows

fuzz_configure_and_build() {
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
  local build_args
  if [ -n "$fuzz_main_build" ]; then
    [ -d "$fuzz_build" ] || {
      echo "$fuzz_main_build has no fuzz targets: configure it with -DRAVELSTONE_FUZZ=ON" >&2
      return 1
    }
    build_args=("$fuzz_main_build" --target "${fuzz_targets[@]/#/fuzz_}")
  else
    CC=clang-14 CXX=clang++-14 cmake -S fuzz -B "$fuzz_build" -G Ninja \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    build_args=("$fuzz_build")
  fi
  # Quiet when it builds; the errors when it does not, so that a failed run says why.
  if ! cmake --build "${build_args[@]}" >"$fuzz_build/build.log" 2>&1; then
    grep -E 'error|FAILED|undefined reference' "$fuzz_build/build.log" | head -40 >&2
    echo "fuzz build failed (see $fuzz_build/build.log)" >&2
    return 1
  fi
}

# Folders whose files seed target $1: the committed seeds, and the shared sample files read in
# place (whole files for evtx; for evtx_chunk their chunks, cut out into the build folder; for
# sigma_rules the shared Windows rules, linked into one folder of the build).
fuzz_seed_dirs() {
  local target=$1
  echo "fuzz/corpus/$target"
  if [ "$target" = sigma_rules ]; then
    [ -d "$sigma_rules" ] || return 0
    local links="$fuzz_build/seeds/sigma_rules"
    mkdir -p "$links"
    find "$(realpath "$sigma_rules")" -name '*.yml' -exec ln -sf -t "$links" {} +
    echo "$links"
    return 0
  fi
  [ -d "$evtx_samples" ] || return 0
  case "$target" in
    evtx) echo "$evtx_samples" ;;
    evtx_chunk)
      local out="$fuzz_build/seeds/evtx_chunk"
      mkdir -p "$out"
      python3 - "$evtx_samples" "$out" <<'PY'
import os, sys
src, out = sys.argv[1], sys.argv[2]
for name in sorted(os.listdir(src)):
    if not name.endswith('.evtx'):
        continue
    data = open(os.path.join(src, name), 'rb').read()
    stem = name[:-5].replace('%', '_')
    for i, at in enumerate(range(4096, len(data), 65536)):
        chunk = data[at:at + 65536]
        if chunk[:8] == b'ElfChnk\0':
            with open(os.path.join(out, '%s-chunk%02d' % (stem, i)), 'wb') as f:
                f.write(chunk)
PY
      echo "$out"
      ;;
  esac
}

# Per-input limits, for fuzzing and replay alike: an input that takes more than 5 s, a process
# past 1 GiB, or one allocation past 32 MiB (such as a chunk whose records render to tens of MB,
# which the viewer's prefetcher would hold several of) is a finding. Measured under ASan on the
# shared samples: at most 0.1 s per input, 140 MB of RSS for a whole replay, 3 MB in one
# allocation (a whole-file input's copy).
fuzz_limits=(-timeout=5 -rss_limit_mb=1024 -malloc_limit_mb=32)

# Any sanitizer report fails at once, leaks included.
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
