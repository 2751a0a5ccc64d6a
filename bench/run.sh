#!/usr/bin/env bash
# Benchmark of Quorvane.exe under Wine against bare floor programs that make
# the same links with nothing but the platform calls, measured in one run on
# the same trees. Prints one table. Not part of the test suite.
#
#   ./bench/run.sh              three runs of each measurement, five of the
#                               short ones, two of the 100,000 items (the
#                               median, or the lower of two, is shown);
#                               BENCH_REPS=1 for a quick look
#   ./bench/run.sh --calls      instead of the table: the cost of each
#                               platform call the program makes per link
#                               (bench/call_costs.cpp), to see where time goes
#
# Every Windows process is started and measured by bench/measure.cpp
# (CreateProcessW, wall time by QueryPerformanceCounter, memory by
# GetProcessMemoryInfo). Program and floor alternate, so drift of the
# machine affects both; every run gets a fresh, empty destination folder
# (its clean-up is not timed). About 7 to 10 minutes on 2 cores, 16 with
# the 32-bit rows.
#
# Peak memory for 100,000 items: a real batch of 100,000 hard links, the
# items spread over 1,000 source folders and kept in their partial paths
# below the base folder (/r=), so that no destination folder holds more than
# 100 names. Every item then goes through the whole program: the list is
# read whole into the item list before the batch, and each item is named and
# linked; a leak per item or per link would show. (Links into one flat folder
# would cost minutes here: Wine searches a folder's names at every create.)
# The floor runs the same list into the same layout.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bench="$root/bench"
out="$bench/out"          # helper programs, log and the latest table
work="$root/build/bench"  # trees, lists and destination folders
reps=${BENCH_REPS:-3}
# The short measurements (about a second) suffer most from other work on the
# machine; two more runs of them cost little.
short_reps=$((reps < 3 ? reps : reps + 2))
# The 100,000-link batch takes long, and its peak memory varies by well
# under 1 % from run to run: one run fewer of it.
memory_reps=$((reps > 1 ? reps - 1 : 1))
log="$out/bench.log"
calls=0
[ "${1:-}" = --calls ] && calls=1

mkdir -p "$out" "$work"
: >"$log"
"$root/scripts/install-deps.sh"
echo "Building Quorvane.exe..."
if ! "$root/scripts/build.sh" --target Quorvane >>"$log" 2>&1; then
  tail -30 "$log"
  exit 1
fi

# --- Helper programs, with the same MinGW toolchain ---------------------
echo "Building the runner and the floor programs..."
imports=$(x86_64-w64-mingw32-objdump -p "$root/build/Quorvane.exe" |
  sed -n 's/^[[:space:]]*DLL Name: //p' | tr '[:lower:]' '[:upper:]' | sed 's/\.DLL$//')
same_imports=()
for dll in $imports; do
  case $dll in
    KERNEL32 | NTDLL) ;;
    USER32 | GDI32 | COMCTL32 | SHELL32 | SHLWAPI | ADVAPI32) same_imports+=("-DSAME_IMPORT_$dll") ;;
    *) echo "warning: the floors do not load $dll.DLL, which Quorvane.exe imports" ;;
  esac
done
# build_helpers TOOL_PREFIX ENTRY FOLDER: the floors and the runner for one
# architecture (the 32-bit exe is measured by 32-bit ones in a 32-bit prefix).
build_helpers() {
  local cxx=$1-g++-posix f
  mkdir -p "$3"
  local floor_flags=(-O2 -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-stack-protector
    -fno-tree-loop-distribute-patterns -DUNICODE -D_UNICODE -Wall -Wextra
    -nostdlib -nostartfiles -Wl,-e,"$2" -Wl,--subsystem,windows -s)
  for f in floor_batch floor_tree; do
    $cxx "${floor_flags[@]}" "${same_imports[@]}" -o "$3/$f.exe" "$bench/$f.cpp" \
      -lkernel32 -luser32 -lgdi32 -lcomctl32 -lshell32 -lshlwapi -ladvapi32
  done
  $cxx -O2 -Wall -municode -static -o "$3/measure.exe" "$bench/measure.cpp" -lpsapi
}
build_helpers x86_64-w64-mingw32 FloorMain "$out"
x86_64-w64-mingw32-g++-posix -O2 -Wall -municode -static -o "$out/call_costs.exe" "$bench/call_costs.cpp" -lshlwapi
# Where this machine runs 32-bit code, Quorvane32.exe against its own floors.
if reason32=$("$root/scripts/runs-32bit.sh" --wine); then
  build_helpers i686-w64-mingw32 _FloorMain "$out/win32"
fi

# --- Trees and lists ------------------------------------------------------
winpath() { echo "Z:${1//\//\\}"; }

# make_tree DIR FOLDERS FILES: FOLDERS folders d<n> of FILES empty files
# f<n><m>.txt each; every file name is unique across the tree.
make_tree() {
  local dir=$1 folders=$2 files=$3
  [ -f "$dir.ready" ] && return
  echo "Making $((folders * files)) files in $folders folders under $dir..."
  rm -rf "$dir"
  local d
  for d in $(seq -w 0 $((folders - 1))); do
    mkdir -p "$dir/d$d"
    (cd "$dir/d$d" && printf "f${d}%s.txt\n" $(seq -w 0 $((files - 1))) | xargs touch)
  done
  touch "$dir.ready"
}

# write_list FILE < paths: a UTF-16 LE list with byte-order mark and CR LF
# line ends, as a file manager writes it; Linux paths become Z: paths.
write_list() {
  { printf '\xff\xfe'; sed 's|/|\\|g; s|^|Z:|; s|$|\r|' | iconv -f UTF-8 -t UTF-16LE; } >"$1"
}

if [ $calls = 1 ]; then
  make_tree "$work/calls" 1 1000
  rm -rf "$work/calls-dst"
  mkdir -p "$work/calls-dst"
  source "$root/scripts/wine-env.sh"
  wine_env_start >>"$log" 2>&1
  trap wine_env_stop EXIT
  echo
  echo "Mean time of one call, over 1,000 calls on 1,000 files of one folder:"
  "$WINE" "$out/call_costs.exe" "$(winpath "$work/calls/d0")" "$(winpath "$work/calls-dst")" 1000 2>>"$log" | tr -d '\r'
  rm -rf "$work/calls-dst"
  exit 0
fi

make_tree "$work/tree" 100 100
make_tree "$work/many" 1000 100
find "$work/tree" -type f | sort >"$work/tree.paths"
head -1000 "$work/tree.paths" | write_list "$work/list1k.txt"
write_list "$work/list10k.txt" <"$work/tree.paths"
echo "$work/tree" | write_list "$work/treelist.txt"
find "$work/many" -type f | sort | write_list "$work/list100k.txt"

dst="$work/dst"
W_exe=$(winpath "$root/build/Quorvane.exe")
W_batch=$(winpath "$out/floor_batch.exe")
W_tree=$(winpath "$out/floor_tree.exe")
W_dst=$(winpath "$dst")
W_work=$(winpath "$work")

# --- Measuring ------------------------------------------------------------
source "$root/scripts/wine-env.sh"
echo "Starting Wine..."
wine_env_start >>"$log" 2>&1
trap wine_env_stop EXIT

# measure_once MODE EXPECTED PROGRAM [ARGS]: one run into a fresh dst;
# sets ms, peakws, peakpf and ok (the run ended with 0 and made EXPECTED
# links). MODE "poll" samples the memory while the process runs.
measure_once() {
  local mode=$1 expected=$2 runner=${runner:-$out/measure.exe}
  shift 2
  rm -rf "$dst"
  mkdir -p "$dst"
  sync
  local flag=() line code links
  [ "$mode" = poll ] && flag=(--poll)
  line=$(timeout 900 "$WINE" "$runner" "${flag[@]}" "$@" 2>>"$log" | tr -d '\r' | grep '^ms=' | tail -1) || true
  echo "$mode $* -> $line" >>"$log"
  ms=$(sed -n 's/.*ms=\([0-9.]*\).*/\1/p' <<<"$line")
  code=$(sed -n 's/.*exit=\([0-9]*\).*/\1/p' <<<"$line")
  peakws=$(sed -n 's/.*peakws=\([0-9]*\).*/\1/p' <<<"$line")
  peakpf=$(sed -n 's/.*peakpf=\([0-9]*\).*/\1/p' <<<"$line")
  links=$(find "$dst" -type f | wc -l)
  ok=1
  if [ -z "$ms" ] || [ "$code" != 0 ] || [ "$links" != "$expected" ]; then
    ok=0
    note="exit code ${code:-none}, $links of $expected links made"
  fi
}

median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# scenario NAME RUNS MODE EXPECTED -- PROGRAM... -- FLOOR...: RUNS of each,
# alternating which goes first. Sets <NAME>_p_ms, _f_ms, _p_ws, _f_ws,
# _p_pf, _f_pf (medians) and <NAME>_ok / <NAME>_note.
scenario() {
  local name=$1 runs=$2 mode=$3 expected=$4
  shift 5
  local program=() floor=()
  while [ "$1" != -- ]; do program+=("$1"); shift; done
  shift
  floor=("$@")
  local p_ms=() f_ms=() p_ws=() f_ws=() p_pf=() f_pf=() all_ok=1 r order who
  note=""
  echo "Measuring $name ($runs runs each of Quorvane.exe and the floor)..."
  for ((r = 1; r <= runs; r++)); do
    order="p f"
    [ $((r % 2)) = 0 ] && order="f p"
    for who in $order; do
      if [ $who = p ]; then
        measure_once "$mode" "$expected" "${program[@]}"
        [ $ok = 1 ] || { all_ok=0; eval "${name}_note=\"Quorvane.exe: \$note\""; }
        p_ms+=("${ms:-0}"); p_ws+=("${peakws:-0}"); p_pf+=("${peakpf:-0}")
      else
        measure_once "$mode" "$expected" "${floor[@]}"
        [ $ok = 1 ] || { all_ok=0; eval "${name}_note=\"floor: \$note\""; }
        f_ms+=("${ms:-0}"); f_ws+=("${peakws:-0}"); f_pf+=("${peakpf:-0}")
      fi
    done
  done
  rm -rf "$dst"
  eval "${name}_ok=$all_ok"
  eval "${name}_p_ms=$(median "${p_ms[@]:-0}") ${name}_f_ms=$(median "${f_ms[@]:-0}")"
  eval "${name}_p_ws=$(median "${p_ws[@]}") ${name}_f_ws=$(median "${f_ws[@]}")"
  eval "${name}_p_pf=$(median "${p_pf[@]}") ${name}_f_pf=$(median "${f_pf[@]}")"
}

# time_scenarios SUFFIX EXE FLOOR_BATCH FLOOR_TREE: the two batches and the
# tree, as batch1k<SUFFIX>, batch10k<SUFFIX> and tree<SUFFIX>.
time_scenarios() {
  scenario "batch1k$1" "$short_reps" time 1000 \
    -- "$2" /q "@$W_work\\list1k.txt" "$W_dst\\" \
    -- "$3" "$W_work\\list1k.txt" "$W_dst"
  scenario "batch10k$1" "$reps" time 10000 \
    -- "$2" /q "@$W_work\\list10k.txt" "$W_dst\\" \
    -- "$3" "$W_work\\list10k.txt" "$W_dst"
  scenario "tree$1" "$short_reps" time 10000 \
    -- "$2" /q /l=-1 "@$W_work\\treelist.txt" "$W_dst\\" \
    -- "$4" "$W_work\\tree" "$W_dst\\tree"
}

for n in batch1k batch10k tree memory; do eval "${n}_note=''"; done
time_scenarios "" "$W_exe" "$W_batch" "$W_tree"
scenario memory "$memory_reps" poll 100000 \
  -- "$W_exe" /q "/r=$W_work\\many\\" "@$W_work\\list100k.txt" "$W_dst\\" \
  -- "$W_batch" "$W_work\\list100k.txt" "$W_dst" "$W_work\\many"

# --- The 32-bit exe ----------------------------------------------------------
# The same batches, tree and 100,000 items, under 32-bit Wine in the 32-bit
# prefix, against the floors built for 32-bit: its pointers are half the
# size, its heap is another, and its memory is measured on its own.
for n in batch1k32 batch10k32 tree32 memory32; do eval "${n}_note='' ${n}_ok=0"; done
if [ -z "${reason32:-}" ]; then
  wine_env_stop >>"$log" 2>&1
  wine_env_use_32bit
  echo "Starting 32-bit Wine..."
  wine_env_start >>"$log" 2>&1
  runner="$out/win32/measure.exe"
  W_exe32=$(winpath "$root/build/Quorvane32.exe")
  W_batch32=$(winpath "$out/win32/floor_batch.exe")
  time_scenarios 32 "$W_exe32" "$W_batch32" "$(winpath "$out/win32/floor_tree.exe")"
  scenario memory32 "$memory_reps" poll 100000 \
    -- "$W_exe32" /q "/r=$W_work\\many\\" "@$W_work\\list100k.txt" "$W_dst\\" \
    -- "$W_batch32" "$W_work\\list100k.txt" "$W_dst" "$W_work\\many"
  unset runner
fi

# --- The table --------------------------------------------------------------
list_bytes=$(stat -c %s "$work/list100k.txt")
allowance=$((list_bytes + 16 * 100000 + 4 * 1024 * 1024))
mib() { awk -v b="$1" 'BEGIN {printf "%.1f MiB", b / 1048576}'; }
signed_mib() { awk -v b="$1" 'BEGIN {printf "%+.1f MiB", b / 1048576}'; }
secs() { awk -v m="$1" 'BEGIN {printf "%.2f s", m / 1000}'; }
ratio() { awk -v p="$1" -v f="$2" 'BEGIN {if (f > 0) printf "%.2f", p / f; else print "-"}'; }
holds_ratio() { awk -v p="$1" -v f="$2" -v ok="$3" 'BEGIN {print (ok == 1 && f > 0 && p <= 1.25 * f) ? "yes" : "NO"}'; }

table="$out/table.txt"
{
  echo "Quorvane benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(/usr/lib/wine/wine64 --version 2>/dev/null), $(nproc) cores, median of $reps runs ($short_reps for the 1,000 batch and the tree, $memory_reps for the 100,000 items)"
  echo
  printf '| %-46s | %-10s | %-10s | %-17s | %-24s | %-5s |\n' Measurement Quorvane Floor Ratio/difference Target Holds
  printf '|%s|%s|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..48})" "$(printf -- '-%.0s' {1..12})" \
    "$(printf -- '-%.0s' {1..12})" "$(printf -- '-%.0s' {1..19})" "$(printf -- '-%.0s' {1..26})" "$(printf -- '-%.0s' {1..7})"
  row_time() {
    local label=$1 name=$2 p f ok
    p=$(eval echo "\$${name}_p_ms"); f=$(eval echo "\$${name}_f_ms"); ok=$(eval echo "\$${name}_ok")
    printf '| %-46s | %-10s | %-10s | %-17s | %-24s | %-5s |\n' "$label" "$(secs "$p")" "$(secs "$f")" \
      "$(ratio "$p" "$f")" "ratio <= 1.25" "$(holds_ratio "$p" "$f" "$ok")"
  }
  row_time "Batch of 1,000 hard links from a list" batch1k
  row_time "Batch of 10,000 hard links from a list" batch10k
  row_time "Tree of 10,000 files in 100 folders, /l=-1" tree
  if [ -z "${reason32:-}" ]; then
    row_time "32-bit exe: batch of 1,000 hard links" batch1k32
    row_time "32-bit exe: batch of 10,000 hard links" batch10k32
    row_time "32-bit exe: tree of 10,000 files, /l=-1" tree32
  fi
  # row_memory LABEL NAME: the peak working set of NAME, with its target.
  row_memory() {
    local label=$1 name=$2 p f ok diff holds=NO
    p=$(eval echo "\$${name}_p_ws"); f=$(eval echo "\$${name}_f_ws"); ok=$(eval echo "\$${name}_ok")
    diff=$((p - f))
    [ "$ok" = 1 ] && [ "$f" -gt 0 ] && [ "$diff" -le "$allowance" ] && holds=yes
    printf '| %-46s | %-10s | %-10s | %-17s | %-24s | %-5s |\n' "$label" \
      "$(mib "$p")" "$(mib "$f")" "$(signed_mib "$diff")" "<= +$(mib "$allowance")" "$holds"
  }
  row_memory "Peak working set, 100,000 items" memory
  [ -z "${reason32:-}" ] && row_memory "32-bit exe: peak working set, 100,000 items" memory32
  printf '| %-46s | %-10s | %-10s | %-17s | %-24s | %-5s |\n' "Peak private bytes (polled), 100,000 items" \
    "$(mib "$memory_p_pf")" "$(mib "$memory_f_pf")" "$(signed_mib $((memory_p_pf - memory_f_pf)))" "" ""
  printf '| %-46s | %-10s | %-10s | %-17s | %-24s | %-5s |\n' "Time of that 100,000-link batch" \
    "$(secs "$memory_p_ms")" "$(secs "$memory_f_ms")" "$(ratio "$memory_p_ms" "$memory_f_ms")" "" ""
  [ -z "${reason32:-}" ] && printf '| %-46s | %-10s | %-10s | %-17s | %-24s | %-5s |\n' \
    "32-bit exe: time of that 100,000-link batch" \
    "$(secs "$memory32_p_ms")" "$(secs "$memory32_f_ms")" "$(ratio "$memory32_p_ms" "$memory32_f_ms")" "" ""
  echo
  echo "List file of 100,000 items: $(mib "$list_bytes") ($list_bytes bytes, UTF-16 with CR LF);"
  echo "memory target: list size + 16 bytes per item + 4 MiB above the floor's own peak."
  [ -z "${reason32:-}" ] || echo "32-bit exe (Quorvane32.exe) not measured: $reason32."
  for n in batch1k batch10k tree memory $([ -z "${reason32:-}" ] && echo batch1k32 batch10k32 tree32 memory32); do
    eval "ok=\$${n}_ok note=\$${n}_note"
    [ "$ok" = 1 ] || echo "Not valid: $n: $note"
  done
} >"$table"
echo
cat "$table"
