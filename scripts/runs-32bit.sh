#!/usr/bin/env bash
# Finds out whether this machine runs 32-bit x86 programs: some kernels
# refuse them ("Exec format error") although they run 64-bit ones. Runs a
# 96-byte ELF32 program that only exits with 32 (no libraries needed, so it
# works before any 32-bit package is installed). Exit 0 when it ran;
# otherwise prints the reason on stdout and exits 1. With --wine, 32-bit
# Wine must be installed as well.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$root/build"
probe="$root/build/runs-32bit.elf"
# ELF header, one loadable segment at 0x08048000, then
# mov eax,1 (exit); mov ebx,32; int 0x80.
printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00'\
'\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00'\
'\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00'\
'\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08'\
'\x00\x80\x04\x08\x60\x00\x00\x00\x60\x00\x00\x00\x05\x00\x00\x00'\
'\x00\x10\x00\x00\xb8\x01\x00\x00\x00\xbb\x20\x00\x00\x00\xcd\x80' >"$probe"
chmod +x "$probe"
output=$("$probe" 2>&1)
code=$?
rm -f "$probe"
if [ $code -eq 32 ]; then
  if [ "${1:-}" = --wine ] && [ ! -x /usr/lib/wine/wine ]; then
    echo "32-bit Wine (/usr/lib/wine/wine) is not installed"
    exit 1
  fi
  exit 0
fi
if [ -n "$output" ]; then
  echo "this machine does not run 32-bit programs (${output##*: })"
else
  echo "this machine does not run 32-bit programs (a 32-bit test program ended with $code)"
fi
exit 1
