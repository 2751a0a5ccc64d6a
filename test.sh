#!/usr/bin/env bash
# Installs what is missing, builds, runs every test under Wine (GUI tests on
# an Xvfb display) and ends with the runner's summary.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/install-fuzz-deps.sh"
"$root/scripts/build.sh"
source "$root/scripts/wine-env.sh"
wine_env_start
trap wine_env_stop EXIT
mkdir -p "$root/build/artifacts"
cd "$root/build"
ctest --output-on-failure "$@"
