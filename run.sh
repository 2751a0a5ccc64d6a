#!/usr/bin/env bash
# Installs what is missing, builds, and runs Quorvane.exe under Wine with the
# given arguments. Without arguments: a small demonstration batch.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" --target Quorvane
source "$root/scripts/wine-env.sh"
QUORVANE_OWN_DISPLAY=${QUORVANE_OWN_DISPLAY:-$([ -n "${DISPLAY:-}" ] && echo 0 || echo 1)}
wine_env_start
trap wine_env_stop EXIT
if [ $# -gt 0 ]; then
  if [ "$QUORVANE_OWN_DISPLAY" = 1 ]; then
    echo "No DISPLAY: windows open on a virtual screen nobody sees; give /q for a run without windows."
  fi
  set +e
  "$WINE" "$root/build/Quorvane.exe" "$@"
  code=$?
  echo "Quorvane.exe exit code: $code"
  exit $code
fi
"$root/scripts/demo.sh"
