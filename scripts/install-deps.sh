#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing;
# with --build-only, only those of the cross build (a machine that builds
# for another one to test); with other arguments, those packages instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_packages=(cmake make g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686 googletest python3 python3-yaml)
test_packages=(wine64 xvfb imagemagick x11-utils)
# The NTFS volume tier: ntfs-3g mounts its volume, attr writes and reads
# the records as extended attributes.
test_packages+=(ntfs-3g attr)
packages=("${build_packages[@]}" "${test_packages[@]}")
if [ "${1:-}" = "--build-only" ]; then
  packages=("${build_packages[@]}")
elif [ $# -gt 0 ]; then
  packages=("$@")
fi
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
# The 32-bit suites run under 32-bit Wine, which only a machine that runs
# 32-bit code can use; elsewhere ./test.sh skips them and nothing more is
# installed.
if [ $# -eq 0 ] && ! installed wine32:i386; then
  if reason=$("$root/scripts/runs-32bit.sh"); then
    echo "Installing: wine32:i386"
    dpkg --print-foreign-architectures | grep -qx i386 || $SUDO dpkg --add-architecture i386
    # Not fatal: without it ./test.sh says that the 32-bit suites did not run.
    { $SUDO apt-get update -qq &&
      DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq wine32:i386 >/dev/null; } ||
      echo "warning: wine32:i386 could not be installed"
  else
    echo "Not installing wine32: $reason"
  fi
fi
