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
# The 32-bit suites, under 32-bit Wine in a prefix of their own, where this
# machine runs 32-bit code at all; elsewhere the summary says why not.
suites=(unit_tests e2e_tests gui_tests)
not_run=()
if reason=$("$root/scripts/runs-32bit.sh" --wine); then
  wine_env_stop
  wine_env_use_32bit
  wine_env_start
  (cd win32 && GTEST_OUTPUT=xml:../test-results/ ctest --output-on-failure "$@") || status=1
  suites+=(unit_tests32 e2e_tests32 gui_tests32)
else
  not_run=(--not-run "32-bit suites (unit_tests32, e2e_tests32, gui_tests32): $reason")
fi
set -e
"$python" "$root/scripts/test-summary.py" "${not_run[@]}" test-results "${suites[@]}" || status=1
exit $status
