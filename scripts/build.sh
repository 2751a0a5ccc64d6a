#!/usr/bin/env bash
# Configures and builds with the MinGW-w64 toolchain: the 64-bit tree in
# build/, the 32-bit one in build/win32/. Every executable lands in build/
# (Quorvane.exe and Quorvane32.exe, the tests with the same suffix).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
configure() { # folder, extra cmake arguments
  if [ ! -f "$1/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$1" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release "${@:2}" >/dev/null
  fi
}
configure "$build"
configure "$build/win32" -DQUORVANE_ARCH=i686 -DQUORVANE_OUTPUT_DIR="$build"
cmake --build "$build" -j"$(nproc)" "$@"
cmake --build "$build/win32" -j"$(nproc)" "$@"
