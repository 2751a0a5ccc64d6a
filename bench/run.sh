#!/usr/bin/env bash
# Benchmark of Quorvane.exe under Wine against bare floor programs that make
# the same links with nothing but the platform calls, measured in one run on
# the same trees. Prints one table. Not part of the test suite.
#
#   ./bench/run.sh              three runs of the 10,000-link batch, ten of
#                               the 1,000-link one and four of the tree (each
#                               time row the total of its runs), two of the
#                               100,000 items, one of the 1,000,000;
#                               BENCH_REPS=1 for a quick look
#   BENCH_MILLION=20000 ./bench/run.sh
#                               the large batch with fewer items, to see
#                               what it costs before the full run
#   ./bench/run.sh --calls      instead of the table: the cost of each
#                               platform call the program makes per link
#                               (bench/call_costs.cpp), to see where time goes
#
# Every Windows process is started and measured by bench/measure.cpp
# (CreateProcessW, wall time by QueryPerformanceCounter, memory by
# GetProcessMemoryInfo). Program and floor alternate, so drift of the
# machine affects both; every run gets a fresh, empty destination folder
# (its clean-up is not timed). About 20 minutes on 2 idle cores, most of it the
# 1,000,000-link batch; about twice that with the 32-bit rows.
#
# Peak memory for 100,000 items: a real batch of 100,000 hard links, the
# items spread over 1,000 source folders and kept in their partial paths
# below the base folder (/r=), so that no destination folder holds more than
# 100 names. Every item then goes through the whole program: the list is
# read whole into the item list before the batch, and each item is named and
# linked; a leak per item or per link would show. (Links into one flat folder
# would cost minutes here: Wine searches a folder's names at every create.)
# The floor runs the same list into the same layout. The 1,000,000-item
# batch is the same, in 10,000 folders.
#
# Targets, for every row: time within 1.10 times the floor's; peak working
# set above the floor's own at most the list file's size plus 10 % of it
# (the program holds the list whole; the floor streams it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bench="$root/bench"
out="$bench/out"          # helper programs, log and the latest table
work="$root/build/bench"  # trees, lists and destination folders
reps=${BENCH_REPS:-3}
# A time row is the total of its runs, program and floor alternating, so
# that each side of a row lasts several seconds and a burst of other work
# on the machine weighs little: the 1,000-link batch (under a second) runs
# ten times, the tree (under three) four times.
batch1k_reps=$((3 * reps + 1))
tree_reps=$((reps + 1))
# The 100,000-link batch takes long, and its peak memory varies by well
# under 1 % from run to run: one run fewer of it.
memory_reps=$((reps > 1 ? reps - 1 : 1))
# The large batch: a million links by default, one run of each.
million=${BENCH_MILLION:-1000000}
million_folders=$(((million + 99) / 100))
million_reps=${BENCH_MILLION_REPS:-1}
time_target=1.10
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
  # One process for the whole tree: a shell loop forks several times a
  # folder, which for the 10,000 folders of the large batch takes half an
  # hour on a busy machine.
  python3 - "$dir" "$folders" "$files" <<'EOF'
import os, sys
root, folders, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
dw, fw = len(str(folders - 1)), len(str(files - 1))
for d in range(folders):
    folder = os.path.join(root, "d%0*d" % (dw, d))
    os.makedirs(folder)
    for m in range(files):
        os.close(os.open(os.path.join(folder, "f%0*d%0*d.txt" % (dw, d, fw, m)), os.O_CREAT | os.O_WRONLY, 0o644))
EOF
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
# The large tree is made anew when another size is asked for.
if [ "$(cat "$work/million.count" 2>/dev/null)" != "$million" ]; then
  rm -f "$work/million.ready"
  echo "$million" >"$work/million.count"
fi
make_tree "$work/million" "$million_folders" 100
find "$work/tree" -type f | sort >"$work/tree.paths"
head -1000 "$work/tree.paths" | write_list "$work/list1k.txt"
write_list "$work/list10k.txt" <"$work/tree.paths"
echo "$work/tree" | write_list "$work/treelist.txt"
find "$work/many" -type f | sort | write_list "$work/list100k.txt"
find "$work/million" -type f | sort | head -"$million" | write_list "$work/listmillion.txt"

dst="$work/dst"
# Copies of the exes are measured: a build during the long run must not
# change the program under measurement.
cp "$root/build/Quorvane.exe" "$out/Quorvane.exe"
[ -z "${reason32:-}" ] && cp "$root/build/Quorvane32.exe" "$out/win32/Quorvane32.exe"
W_exe=$(winpath "$out/Quorvane.exe")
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
  line=$(timeout "${run_timeout:-900}" "$WINE" "$runner" "${flag[@]}" "$@" 2>>"$log" | tr -d '\r' | grep '^ms=' | tail -1) || true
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
total() { printf '%s\n' "$@" | awk '{t += $1} END {printf "%.1f", t}'; }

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
  local p_ms=() f_ms=() p_ws=() f_ws=() p_pf=() f_pf=() all_ok=1 r order who started=$SECONDS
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
  echo "  $name: $((SECONDS - started)) s" >>"$log"
  eval "${name}_ok=$all_ok"
  eval "${name}_p_ms=$(median "${p_ms[@]:-0}") ${name}_f_ms=$(median "${f_ms[@]:-0}")"
  eval "${name}_p_total=$(total "${p_ms[@]:-0}") ${name}_f_total=$(total "${f_ms[@]:-0}")"
  eval "${name}_p_ws=$(median "${p_ws[@]}") ${name}_f_ws=$(median "${f_ws[@]}")"
  eval "${name}_p_pf=$(median "${p_pf[@]}") ${name}_f_pf=$(median "${f_pf[@]}")"
}

# time_scenarios SUFFIX EXE FLOOR_BATCH FLOOR_TREE: the two batches and the
# tree, as batch1k<SUFFIX>, batch10k<SUFFIX> and tree<SUFFIX>. First one
# run of each program that is not counted: the first start of a program
# after Wine started (or after the exe was copied) can take ten times as
# long as the next, which a total of runs would carry.
time_scenarios() {
  echo "Warming up..."
  measure_once time 1000 "$2" /q "@$W_work\\list1k.txt" "$W_dst\\"
  measure_once time 1000 "$3" "$W_work\\list1k.txt" "$W_dst"
  measure_once time 10000 "$4" "$W_work\\tree" "$W_dst\\tree"
  scenario "batch1k$1" "$batch1k_reps" time 1000 \
    -- "$2" /q "@$W_work\\list1k.txt" "$W_dst\\" \
    -- "$3" "$W_work\\list1k.txt" "$W_dst"
  scenario "batch10k$1" "$reps" time 10000 \
    -- "$2" /q "@$W_work\\list10k.txt" "$W_dst\\" \
    -- "$3" "$W_work\\list10k.txt" "$W_dst"
  scenario "tree$1" "$tree_reps" time 10000 \
    -- "$2" /q /l=-1 "@$W_work\\treelist.txt" "$W_dst\\" \
    -- "$4" "$W_work\\tree" "$W_dst\\tree"
}

# memory_scenarios SUFFIX EXE FLOOR_BATCH: the 100,000 and the large batch
# with their peaks, as memory<SUFFIX> and million<SUFFIX>.
memory_scenarios() {
  scenario "memory$1" "$memory_reps" poll 100000 \
    -- "$2" /q "/r=$W_work\\many\\" "@$W_work\\list100k.txt" "$W_dst\\" \
    -- "$3" "$W_work\\list100k.txt" "$W_dst" "$W_work\\many"
  run_timeout=7200 scenario "million$1" "$million_reps" poll "$million" \
    -- "$2" /q "/r=$W_work\\million\\" "@$W_work\\listmillion.txt" "$W_dst\\" \
    -- "$3" "$W_work\\listmillion.txt" "$W_dst" "$W_work\\million"
}

for n in batch1k batch10k tree memory million; do eval "${n}_note=''"; done
time_scenarios "" "$W_exe" "$W_batch" "$W_tree"
memory_scenarios "" "$W_exe" "$W_batch"

# --- The 32-bit exe ----------------------------------------------------------
# The same batches, tree and 100,000 items, under 32-bit Wine in the 32-bit
# prefix, against the floors built for 32-bit: its heap is another, and
# its memory is measured on its own.
for n in batch1k32 batch10k32 tree32 memory32 million32; do eval "${n}_note='' ${n}_ok=0"; done
if [ -z "${reason32:-}" ]; then
  wine_env_stop >>"$log" 2>&1
  wine_env_use_32bit
  echo "Starting 32-bit Wine..."
  wine_env_start >>"$log" 2>&1
  runner="$out/win32/measure.exe"
  W_exe32=$(winpath "$out/win32/Quorvane32.exe")
  W_batch32=$(winpath "$out/win32/floor_batch.exe")
  time_scenarios 32 "$W_exe32" "$W_batch32" "$(winpath "$out/win32/floor_tree.exe")"
  memory_scenarios 32 "$W_exe32" "$W_batch32"
  unset runner
fi

# --- The table --------------------------------------------------------------
list_bytes=$(stat -c %s "$work/list100k.txt")
million_bytes=$(stat -c %s "$work/listmillion.txt")
mib() { awk -v b="$1" 'BEGIN {printf "%.1f MiB", b / 1048576}'; }
# Differences and their targets with two decimals: a row can miss its
# target by less than a tenth.
signed_mib() { awk -v b="$1" 'BEGIN {printf "%+.2f MiB", b / 1048576}'; }
mib2() { awk -v b="$1" 'BEGIN {printf "%.2f MiB", b / 1048576}'; }
secs() { awk -v m="$1" 'BEGIN {printf "%.2f s", m / 1000}'; }
ratio() { awk -v p="$1" -v f="$2" 'BEGIN {if (f > 0) printf "%.2f", p / f; else print "-"}'; }
holds_ratio() {
  awk -v p="$1" -v f="$2" -v ok="$3" -v t="$time_target" 'BEGIN {print (ok == 1 && f > 0 && p <= t * f) ? "yes" : "NO"}'
}
million_label=$(sed ':a;s/\B[0-9]\{3\}\>/,&/;ta' <<<"$million")

table="$out/table.txt"
row() { printf '| %-48s | %-10s | %-10s | %-17s | %-24s | %-5s |\n' "$@"; }
{
  echo "Quorvane benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(/usr/lib/wine/wine64 --version 2>/dev/null), $(nproc) cores; time: the total of $batch1k_reps runs of the 1,000 batch, $reps of the 10,000, $tree_reps of the tree, $memory_reps of the 100,000 items, $million_reps of the $million_label; memory: the median peak"
  echo
  row Measurement Quorvane Floor Ratio/difference Target Holds
  printf '|%s|%s|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..50})" "$(printf -- '-%.0s' {1..12})" \
    "$(printf -- '-%.0s' {1..12})" "$(printf -- '-%.0s' {1..19})" "$(printf -- '-%.0s' {1..26})" "$(printf -- '-%.0s' {1..7})"
  # row_time LABEL NAME: the total time of NAME's runs, with its target.
  row_time() {
    local label=$1 name=$2 p f ok
    p=$(eval echo "\$${name}_p_total"); f=$(eval echo "\$${name}_f_total"); ok=$(eval echo "\$${name}_ok")
    row "$label" "$(secs "$p")" "$(secs "$f")" "$(ratio "$p" "$f")" "ratio <= $time_target" "$(holds_ratio "$p" "$f" "$ok")"
  }
  # row_memory LABEL NAME LIST_BYTES: the peak working set of NAME, with
  # its target: the list's size plus 10 % of it above the floor's peak.
  row_memory() {
    local label=$1 name=$2 bytes=$3 p f ok diff allowance holds=NO
    p=$(eval echo "\$${name}_p_ws"); f=$(eval echo "\$${name}_f_ws"); ok=$(eval echo "\$${name}_ok")
    diff=$((p - f))
    allowance=$((bytes + bytes / 10))
    [ "$ok" = 1 ] && [ "$f" -gt 0 ] && [ "$diff" -le "$allowance" ] && holds=yes
    row "$label" "$(mib "$p")" "$(mib "$f")" "$(signed_mib "$diff")" "<= +$(mib2 "$allowance")" "$holds"
  }
  row_time "Batch of 1,000 hard links from a list" batch1k
  row_time "Batch of 10,000 hard links from a list" batch10k
  row_time "Tree of 10,000 files in 100 folders, /l=-1" tree
  row_time "Batch of 100,000 hard links, partial paths" memory
  row_time "Batch of $million_label hard links, partial paths" million
  if [ -z "${reason32:-}" ]; then
    row_time "32-bit exe: batch of 1,000 hard links" batch1k32
    row_time "32-bit exe: batch of 10,000 hard links" batch10k32
    row_time "32-bit exe: tree of 10,000 files, /l=-1" tree32
    row_time "32-bit exe: batch of 100,000 hard links" memory32
    row_time "32-bit exe: batch of $million_label hard links" million32
  fi
  row_memory "Peak working set, 100,000 items" memory "$list_bytes"
  row_memory "Peak working set, $million_label items" million "$million_bytes"
  if [ -z "${reason32:-}" ]; then
    row_memory "32-bit exe: peak working set, 100,000 items" memory32 "$list_bytes"
    row_memory "32-bit exe: peak working set, $million_label items" million32 "$million_bytes"
  fi
  row "Peak private bytes (polled), 100,000 items" "$(mib "$memory_p_pf")" "$(mib "$memory_f_pf")" \
    "$(signed_mib $((memory_p_pf - memory_f_pf)))" "" ""
  echo
  echo "List files (UTF-16 with CR LF): 100,000 items $(mib "$list_bytes") ($list_bytes bytes),"
  echo "$million_label items $(mib "$million_bytes") ($million_bytes bytes). Memory target: the list's"
  echo "size plus 10 % of it above the floor's own peak; time target: $time_target times the floor."
  [ -z "${reason32:-}" ] || echo "32-bit exe (Quorvane32.exe) not measured: $reason32."
  for n in batch1k batch10k tree memory million \
    $([ -z "${reason32:-}" ] && echo batch1k32 batch10k32 tree32 memory32 million32); do
    eval "ok=\$${n}_ok note=\$${n}_note"
    [ "$ok" = 1 ] || echo "Not valid: $n: $note"
  done
} >"$table"
echo
cat "$table"
