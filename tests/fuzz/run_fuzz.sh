#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build/fuzz and runs each for a bounded time.
# ZYN_FUZZ_SECONDS: total run time over all targets (default 90), shared out by the weights below;
# set it high for a long run, the shares stay the same.
# ZYN_FUZZ_RUNS: run each target for this many executions instead (a long run: 10000000); the
# corpus in build/fuzz/corpus/<target> is kept, so a run cut short resumes from where it was.
# ZYN_FUZZ_TARGETS: the targets to run, separated by spaces (default: all).
# Fails when a target crashes, leaks, trips a sanitizer or breaks a round trip; the input that did
# it is left in build/fuzz/artifacts.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="${ZYN_FUZZ_BUILD_DIR:-$root/build/fuzz}"
total="${ZYN_FUZZ_SECONDS:-90}"
runs="${ZYN_FUZZ_RUNS:-}"
declare -A weight=([fuzz_records]=20 [fuzz_addresses]=18 [fuzz_messages]=11 [fuzz_package_end]=6 [fuzz_archive]=10
  [fuzz_manifest]=6 [fuzz_downloads_list]=8 [fuzz_preferences]=6 [fuzz_transfer_head]=5)
all=(fuzz_records fuzz_addresses fuzz_messages fuzz_package_end fuzz_archive fuzz_manifest fuzz_downloads_list
  fuzz_preferences fuzz_transfer_head)
read -r -a targets <<<"${ZYN_FUZZ_TARGETS:-${all[*]}}"
weights=0
for t in "${all[@]}"; do weights=$((weights + ${weight[$t]})); done

cmake -S "$here" -B "$out" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out" -j2

mkdir -p "$out/artifacts"
for t in "${targets[@]}"; do
  [ -n "${weight[$t]:-}" ] || { echo "fuzz: no target $t" >&2; exit 2; }
  per=$(( total * ${weight[$t]} / weights ))
  [ "$per" -ge 1 ] || per=1
  case "$t" in
    fuzz_records) seeds="$here/corpus/records"; dict=(-dict="$here/records.dict") ;;
    fuzz_messages) seeds="$here/corpus/messages"; dict=(-dict="$here/messages.dict") ;;
    fuzz_package_end) seeds="$here/corpus/package_end"; dict=(-dict="$here/package.dict") ;;
    fuzz_archive) seeds="$here/corpus/archive"; dict=(-dict="$here/package.dict") ;;
    fuzz_manifest) seeds="$here/corpus/manifest"; dict=(-dict="$here/manifest.dict") ;;
    fuzz_downloads_list) seeds="$here/corpus/downloads_list"; dict=(-dict="$here/files.dict") ;;
    fuzz_preferences) seeds="$here/corpus/preferences"; dict=(-dict="$here/files.dict") ;;
    fuzz_transfer_head) seeds="$here/corpus/transfer_head"; dict=(-dict="$here/http.dict") ;;
    *) seeds="$here/corpus/addresses"; dict=(-dict="$here/records.dict") ;;
  esac
  # New inputs go to the build folder; the committed seeds are only read.
  work="$out/corpus/$t"
  mkdir -p "$work"
  if [ -n "$runs" ]; then
    budget=(-runs="$runs")
    echo "fuzz: $t for $runs executions"
  else
    budget=(-max_total_time="$per")
    echo "fuzz: $t for ${per}s"
  fi
  log="$out/$t.log"
  status=0
  "$out/$t" "$work" "$seeds" "${dict[@]}" "${budget[@]}" -timeout=10 -rss_limit_mb=2048 \
    -max_len=16384 -print_final_stats=1 -artifact_prefix="$out/artifacts/$t-" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 80 "$log" >&2
    echo "fuzz: $t failed (exit $status); the input is in $out/artifacts" >&2
    exit 1
  fi
  grep -E '^(Done|stat::(number_of_executed_units|new_units_added|peak_rss_mb))' "$log" || true
  # The edges covered at the end (the last status line's "cov:").
  grep -oE 'cov: [0-9]+' "$log" | tail -n 1 | sed 's/cov:/edges:/' || true
done
echo "fuzz: all targets ran clean"
