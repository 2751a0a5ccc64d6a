#!/usr/bin/env bash
# A small demonstration batch under Wine: a sample tree is linked into a
# target folder with partial paths and duplicated folder levels, then the
# result is listed with inode numbers (a hard link shares its target's).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
demo="$root/build/demo"
rm -rf "$demo"
mkdir -p "$demo/src/docs/drafts" "$demo/src/photos" "$demo/dst"
echo "notes" > "$demo/src/readme.txt"
echo "plan" > "$demo/src/docs/plan.txt"
echo "draft" > "$demo/src/docs/drafts/first.txt"
echo "jpeg" > "$demo/src/photos/cat.jpg"
winpath() { echo "Z:${1//\//\\}"; }
list="$demo/list.txt"
# The list a file manager writes: UTF-16 LE with a byte-order mark.
printf '%s\r\n' "$(winpath "$demo/src/readme.txt")" "$(winpath "$demo/src/docs")" "$(winpath "$demo/src/photos/cat.jpg")" |
  iconv -f UTF-8 -t UTF-16 > "$list"
args=(/q /l=-1 "/r=$(winpath "$demo/src")\\" "@$(winpath "$list")" "$(winpath "$demo/dst")\\")
echo "Running: Quorvane.exe ${args[*]}"
set +e
"$WINE" "$root/build/Quorvane.exe" "${args[@]}"
code=$?
set -e
echo "Exit code: $code"
echo
echo "Sources (inode, path):"
(cd "$demo/src" && find . -type f -printf '%i  %p\n' | sort -k2)
echo "Links made (inode, path):"
(cd "$demo/dst" && find . -type f -printf '%i  %p\n' | sort -k2)
exit $code
