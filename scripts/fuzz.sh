#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz") and runs each for the given time, one after the
# other: ./scripts/fuzz.sh [seconds per target, default 60] [target …]
# Seeds come from fuzz/corpus/<target>/ (in git); what a run learns goes to build/fuzz/corpus/
# and crashing inputs to build/fuzz/crashes/ (both outside git). Exits 1 when a target failed;
# rerun one input with build/fuzz/fuzz/<target> <file>.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
seconds="${1:-60}"
shift || true

cmake --preset fuzz > /dev/null
nice cmake --build --preset fuzz

bin="build/fuzz/fuzz"
work="build/fuzz/corpus"
crashes="build/fuzz/crashes"
logs="build/fuzz/logs"
mkdir -p "$work" "$crashes" "$logs"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for exe in "$bin"/*_fuzz; do targets+=("$(basename "$exe" _fuzz)"); done
fi

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
failed=()
printf '%-16s %8s %12s %10s %8s  %s\n' target seconds executions "exec/s" corpus result
for name in "${targets[@]}"; do
  exe="$bin/${name}_fuzz"
  [ -x "$exe" ] || { echo "no fuzz target $name"; exit 2; }
  mkdir -p "$work/$name"
  extra=()
  case "$name" in *_json|command_args) extra+=("-dict=fuzz/json.dict") ;; esac
  log="$logs/$name.log"
  status=0
  nice "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$crashes/$name-" "${extra[@]}" "$work/$name" "fuzz/corpus/$name" > "$log" 2>&1 || status=$?
  stat() { sed -n "s/^stat::$1: *//p" "$log" | tail -1; }
  corpus="$(ls "$work/$name" | wc -l)"
  if [ "$status" -eq 0 ]; then
    result=ok
  else
    result="FAILED (see $log; input in $crashes/)"
    failed+=("$name")
  fi
  printf '%-16s %8s %12s %10s %8s  %s\n' "$name" "$seconds" "$(stat number_of_executed_units)" \
    "$(stat average_exec_per_sec)" "$corpus" "$result"
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Failing fuzz targets: ${failed[*]}"
  for name in "${failed[@]}"; do grep -m3 -E "ERROR|property broken|runtime error" "$logs/$name.log" || true; done
  exit 1
fi
