#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing;
# with --build-only, only those of the cross build (a machine that builds
# for another one to test); with other arguments, those packages instead.
set -euo pipefail
build_packages=(cmake make g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 googletest)
test_packages=(wine64 xvfb imagemagick x11-utils python3-yaml)
# The NTFS volume tier: ntfs-3g mounts its volume, attr writes and reads
# the records as extended attributes.
test_packages+=(ntfs-3g attr)
packages=("${build_packages[@]}" "${test_packages[@]}")
if [ "${1:-}" = "--build-only" ]; then
  packages=("${build_packages[@]}")
elif [ $# -gt 0 ]; then
  packages=("$@")
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
