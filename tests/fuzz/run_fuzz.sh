#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build/fuzz and runs each for a bounded time.
# ZYN_FUZZ_SECONDS: total run time over all targets (default 80: 24 s for the records, 22 s for the
# addresses, 14 s for the page messages, 8 s for the update package's end and 12 s for its archive);
# set it high for a long run, the shares stay the same.
# Fails when a target crashes, leaks, trips a sanitizer or breaks a round trip; the input that did
# it is left in build/fuzz/artifacts.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="${ZYN_FUZZ_BUILD_DIR:-$root/build/fuzz}"
total="${ZYN_FUZZ_SECONDS:-80}"
targets=(fuzz_records fuzz_addresses fuzz_messages fuzz_package_end fuzz_archive)
declare -A weight=([fuzz_records]=24 [fuzz_addresses]=22 [fuzz_messages]=14 [fuzz_package_end]=8 [fuzz_archive]=12)

cmake -S "$here" -B "$out" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out" -j2

mkdir -p "$out/artifacts"
for t in "${targets[@]}"; do
  per=$(( total * ${weight[$t]} / 80 ))
  [ "$per" -ge 1 ] || per=1
  case "$t" in
    fuzz_records) seeds="$here/corpus/records"; dict=(-dict="$here/records.dict") ;;
    fuzz_messages) seeds="$here/corpus/messages"; dict=(-dict="$here/messages.dict") ;;
    fuzz_package_end) seeds="$here/corpus/package_end"; dict=(-dict="$here/package.dict") ;;
    fuzz_archive) seeds="$here/corpus/archive"; dict=(-dict="$here/package.dict") ;;
    *) seeds="$here/corpus/addresses"; dict=(-dict="$here/records.dict") ;;
  esac
  # New inputs go to the build folder; the committed seeds are only read.
  work="$out/corpus/$t"
  mkdir -p "$work"
  echo "fuzz: $t for ${per}s"
  log="$out/$t.log"
  status=0
  "$out/$t" "$work" "$seeds" "${dict[@]}" -max_total_time="$per" -timeout=10 -rss_limit_mb=2048 \
    -max_len=16384 -print_final_stats=1 -artifact_prefix="$out/artifacts/$t-" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 80 "$log" >&2
    echo "fuzz: $t failed (exit $status); the input is in $out/artifacts" >&2
    exit 1
  fi
  grep -E '^(Done|stat::(number_of_executed_units|new_units_added|peak_rss_mb))' "$log" || true
done
echo "fuzz: all targets ran clean"
