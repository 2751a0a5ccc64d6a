#!/usr/bin/env bash
# Makes the README's two pictures from the screenshots that the tests leave
# in build/artifacts (run ./test.sh first): the options dialog and the
# error box of one run of the real program (with its manifest) on a drive
# with a user's folders, each cut out of the screen.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
shots="$root/build/artifacts"
mkdir -p "$root/docs"
# The screen is black around the one window: trimming leaves the window.
convert "$shots/readme_options_dialog.png" -trim +repage -strip "$root/docs/options-dialog.png"
convert "$shots/readme_error_box.png" -trim +repage -strip "$root/docs/error-box.png"
identify "$root/docs/options-dialog.png" "$root/docs/error-box.png"
