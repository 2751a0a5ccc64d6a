#!/usr/bin/env bash
# Makes build/Quorvane-<version>.zip, what a user downloads: both exes, the
# README as text, a sample settings file for each exe (Quorvane.ini and
# Quorvane32.ini: each exe reads the file named after it) and
# Language/Template.lng for translators. The version is the one in the exes'
# version resource.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
if [ ! -f "$build/Quorvane.exe" ] || [ ! -f "$build/Quorvane32.exe" ] || [ ! -f "$build/Language/Template.lng" ]; then
  "$root/scripts/build.sh" --target Quorvane language_template
fi
python3 - "$root" <<'PY'
import os
import struct
import sys
import zipfile

root = sys.argv[1]
build = os.path.join(root, "build")


def file_version(path):
    # VS_FIXEDFILEINFO begins with its signature; the file version follows
    # the structure version as two 32-bit halves.
    data = open(path, "rb").read()
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    if at < 0:
        sys.exit(f"{path}: no version resource")
    high, low = struct.unpack_from("<II", data, at + 8)
    return f"{high >> 16}.{high & 0xFFFF}.{low >> 16}.{low & 0xFFFF}"


exes = ["Quorvane.exe", "Quorvane32.exe"]
versions = {exe: file_version(os.path.join(build, exe)) for exe in exes}
if len(set(versions.values())) != 1:
    sys.exit(f"the exes carry different versions: {versions}")
version = versions[exes[0]]
with open(os.path.join(root, "README.md"), encoding="utf-8") as f:
    readme = f.read().replace("\r\n", "\n").replace("\n", "\r\n")
with open(os.path.join(root, "res", "Quorvane.ini"), encoding="utf-8") as f:
    ini = f.read().replace("\r\n", "\n").replace("\n", "\r\n")
# The 32-bit exe's sample says so: its opening comment names the two exes
# and their files the other way round.
head, body = ini.split("[Quorvane]", 1)
swapped = head.replace("Quorvane.", "\0").replace("Quorvane32.", "Quorvane.").replace("\0", "Quorvane32.")
inis = {"Quorvane.ini": ini, "Quorvane32.ini": swapped + "[Quorvane]" + body}
zip_path = os.path.join(build, f"Quorvane-{version}.zip")
with zipfile.ZipFile(zip_path + ".part", "w", zipfile.ZIP_DEFLATED) as z:
    for exe in exes:
        z.write(os.path.join(build, exe), exe)
    z.writestr("README.txt", readme)
    for name, text in inis.items():
        z.writestr(name, text)
    z.write(os.path.join(build, "Language", "Template.lng"), "Language/Template.lng")
os.replace(zip_path + ".part", zip_path)
print(zip_path)
PY
