#!/usr/bin/env bash
# Installs what is missing, builds, runs every test under Wine (GUI tests on
# an Xvfb display), lists every skipped test with its reason and ends with
# the count of all test cases.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/install-fuzz-deps.sh"
# Debian's interpreter, which the packages' Python modules belong to.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
# The hosted Windows runner's workflow cannot run here: check its form.
"$python" "$root/scripts/check-workflow.py" "$root/.github/workflows/windows.yml" "$root/README.md"
"$root/scripts/build.sh"
source "$root/scripts/wine-env.sh"
wine_env_start
# The NTFS volume tier unmounts its volume itself; this also covers a test
# run that ended before it could.
trap 'wine_env_stop; "$root/scripts/ntfs-volume.sh" unmount "$root/build/ntfs-volume"' EXIT
mkdir -p "$root/build/artifacts" "$root/build/test-results"
rm -f "$root/build/test-results/"*.xml
cd "$root/build"
set +e
GTEST_OUTPUT=xml:test-results/ ctest --output-on-failure "$@"
status=$?
set -e
"$python" "$root/scripts/test-summary.py" test-results unit_tests e2e_tests gui_tests || status=1
exit $status
