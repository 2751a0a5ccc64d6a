#!/usr/bin/env bash
# Builds the fuzz targets natively (clang, libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer), replays every saved regression input, then
# fuzzes each target for the given seconds from its seeds and prints, per
# target, its executions, executions per second and the share of its
# instrumented edges reached. Ends non-zero on any finding.
#
#   ./fuzz.sh [--allow-pending] [seconds-per-target] [target...]
#
# Default 30 seconds, all targets. --allow-pending reports a finding of a
# property listed in fuzz/pending/known-properties.txt (a fault being mended
# elsewhere) as PENDING instead of failing.
#
# Findings are written to build/fuzz/findings/<target>/; the growing corpus
# stays in build/fuzz/corpus/<target>/.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
allowPending=0
if [ "${1:-}" = "--allow-pending" ]; then
  allowPending=1
  shift
fi
seconds=${1:-30}
shift || true
case "$seconds" in
  ''|*[!0-9]*) echo "usage: ./fuzz.sh [seconds-per-target] [target...]" >&2; exit 2 ;;
esac

"$root/scripts/install-fuzz-deps.sh"
build="$root/build/fuzz"
if [ ! -f "$build/CMakeCache.txt" ]; then
  CXX=clang++ cmake -S "$root/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j"$(nproc)" >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$root"/fuzz/targets/*.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
findings=0
pending=0
rows=()
for target in "${targets[@]}"; do
  exe="$build/fuzz_$target"
  seeds="$root/fuzz/seeds/$target"
  regressions="$root/fuzz/regressions/$target"
  corpus="$build/corpus/$target"
  found="$build/findings/$target"
  log="$build/logs/$target.log"
  mkdir -p "$seeds" "$regressions" "$corpus" "$found" "$(dirname "$log")"

  # Every input that ever failed runs once, on its own.
  status=ok
  rm -f "$log" "$log.replay"
  mapfile -t saved < <(find "$regressions" -type f | sort)
  if [ ${#saved[@]} -gt 0 ]; then
    if ! "$exe" -runs=1 "${saved[@]}" >"$log.replay" 2>&1; then
      status="REGRESSION"
      echo "fuzz_$target: a saved regression input fails again:" >&2
      grep -E 'property does not hold|stand-in|ERROR:|SUMMARY:|Running:' "$log.replay" | tail -8 >&2
    fi
  fi

  # Then fuzzing from the seeds, the regressions and the corpus so far.
  if [ "$status" = ok ]; then
    if ! "$exe" -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
         -print_final_stats=1 -artifact_prefix="$found/" \
         "$corpus" "$seeds" "$regressions" >"$log" 2>&1; then
      status="FINDING"
      echo "fuzz_$target: finding, input saved under $found:" >&2
      grep -E 'property does not hold|stand-in|ERROR:|SUMMARY:|Test unit written' "$log" | tail -8 >&2
    fi
  fi
  if [ "$status" != ok ] && [ "$allowPending" -eq 1 ]; then
    what=$(cat "$log.replay" "$log" 2>/dev/null |
      sed -n -e 's/.*property does not hold: //p' -e 's/^stand-in wsprintfW: .*\(carries the .#. flag\)/\1/p' | head -1 || true)
    if [ -n "$what" ] && grep -qxF -- "$what" "$root/fuzz/pending/known-properties.txt"; then
      status=PENDING
      pending=$((pending + 1))
      echo "fuzz_$target: known fault, mend pending: $what" >&2
    fi
  fi
  [ "$status" = ok ] || [ "$status" = PENDING ] || findings=$((findings + 1))

  edges=$(sed -n 's/.*Loaded 1 modules *(\([0-9]*\) inline 8-bit counters).*/\1/p' "$log" 2>/dev/null | head -1)
  cov=$(grep -oE 'cov: [0-9]+' "$log" 2>/dev/null | tail -1 | grep -oE '[0-9]+' || true)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" 2>/dev/null | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" 2>/dev/null | tail -1)
  share="-"
  if [ -n "$edges" ] && [ -n "$cov" ] && [ "$edges" -gt 0 ]; then
    share="$cov/$edges ($(( 100 * cov / edges ))%)"
  fi
  rows+=("$target|$status|${runs:--}|${rate:--}|$share")
done

# The share of each target's own functions that its corpus reaches, from a
# build with coverage mapping (full runs only).
declare -A reach
if [ "$allowPending" -eq 0 ]; then
  coverage="$root/build/fuzz-coverage"
  if [ ! -f "$coverage/CMakeCache.txt" ]; then
    CXX=clang++ cmake -S "$root/fuzz" -B "$coverage" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ_COVERAGE=ON >/dev/null
  fi
  cmake --build "$coverage" -j"$(nproc)" >/dev/null
  for target in "${targets[@]}"; do
    profile="$coverage/$target"
    rm -rf "$profile.raw" "$profile".profdata
    mkdir -p "$profile.raw"
    # One process per input: an input that ends its process (a finding)
    # loses only its own profile.
    find "$build/corpus/$target" "$root/fuzz/seeds/$target" "$root/fuzz/regressions/$target" -type f -print0 |
      LLVM_PROFILE_FILE="$profile.raw/%p.profraw" xargs -0 -r -n 1 "$coverage/fuzz_$target" -runs=1 \
        >/dev/null 2>&1 || true
    if compgen -G "$profile.raw/*.profraw" >/dev/null; then
      llvm-profdata merge -sparse "$profile.raw"/*.profraw -o "$profile.profdata"
      llvm-cov export -format=text "$coverage/fuzz_$target" -instr-profile="$profile.profdata" >"$profile.json"
      reach[$target]=$(python3 "$root/fuzz/coverage.py" "$profile.json" "$target")
    fi
  done
fi

echo
printf '%-16s %-10s %12s %10s   %-24s %s\n' target result executions exec/s "own code reached" "edges reached/linked"
for row in "${rows[@]}"; do
  IFS='|' read -r target status runs rate share <<<"$row"
  printf '%-16s %-10s %12s %10s   %-24s %s\n' "$target" "$status" "$runs" "$rate" "${reach[$target]:--}" "$share"
done
echo "fuzz: ${#targets[@]} targets, ${seconds} s each, $findings with findings, $pending with pending known faults"
[ "$findings" -eq 0 ]
