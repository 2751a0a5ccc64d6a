#!/usr/bin/env bash
# Runs the property check of the whole run with any number of random cases:
#   scripts/property-check.sh [cases] [seed]
#   QUORVANE_PROPERTY_CASE=<seed printed by a failure> scripts/property-check.sh
# Builds first; uses the test prefix and a display of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" --target e2e_tests >/dev/null
source "$root/scripts/wine-env.sh"
wine_env_start
trap wine_env_stop EXIT
export QUORVANE_PROPERTY_CASES=${1:-${QUORVANE_PROPERTY_CASES:-10000}}
export QUORVANE_PROPERTY_SEED=${2:-${QUORVANE_PROPERTY_SEED:-$(date +%s)}}
echo "property check: $QUORVANE_PROPERTY_CASES cases, seed $QUORVANE_PROPERTY_SEED"
cd "$root/build"
"$WINE" ./e2e_tests.exe --gtest_filter='RunProperty.*'
