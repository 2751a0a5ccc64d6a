#!/usr/bin/env python3
"""The import check catches what would keep an exe from starting on XP:
copies of the built exes are changed in one place each (an import renamed
to a function only 64-bit Windows has, a subsystem version XP refuses, a
static import of a DLL that is not one of the system's known DLLs) and the
check must fail on them for the right reason, while the 64-bit exe may
import the 64-bit-only function."""
import os
import re
import shutil
import struct
import subprocess
import sys

from report import report

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
build = os.path.join(root, "build")
checker = os.path.join(root, "scripts", "check-imports.py")
folder = os.path.join(build, "test-tmp", "imports")
failures = []


def check(exe):
    done = subprocess.run([sys.executable, checker, exe], capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


def copy_path(case, name):
    # One folder a case: the copy keeps the exe's name, which tells the
    # check which form to expect.
    os.makedirs(os.path.join(folder, case))
    return os.path.join(folder, case, name)


def with_import_renamed(exe, new_name, case):
    """A copy of exe whose first user32 import with a name at least as long
    as new_name is renamed to it (padded with zeros, as the table ends a
    name at its first zero)."""
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", exe], capture_output=True, text=True, check=True).stdout
    user32 = dump.split("DLL Name: USER32.dll", 1)[1].split("DLL Name:", 1)[0]
    names = [m.group(1) for m in re.finditer(r"\t[0-9a-f]+\t\s*\d+\s+(\S+)", user32)]
    old = next(n for n in names if len(n) >= len(new_name)).encode()
    data = open(exe, "rb").read()
    at = data.index(b"\0" + old + b"\0") + 1
    data = data[:at] + new_name.encode().ljust(len(old), b"\0") + data[at + len(old):]
    path = copy_path(case, os.path.basename(exe))
    open(path, "wb").write(data)
    return path


def with_dll_renamed(exe, old, new, case):
    """A copy of exe whose import of DLL old is named new instead (padded
    with zeros), as an exe that imports new statically would be."""
    data = open(exe, "rb").read()
    at = data.index(b"\0" + old.encode() + b"\0") + 1
    data = data[:at] + new.encode().ljust(len(old), b"\0") + data[at + len(old):]
    path = copy_path(case, os.path.basename(exe))
    open(path, "wb").write(data)
    return path


def with_subsystem_version(exe, major, minor, case):
    data = bytearray(open(exe, "rb").read())
    optional = struct.unpack_from("<I", data, 0x3C)[0] + 24
    # Both optional header forms keep the subsystem version at offset 48.
    struct.pack_into("<HH", data, optional + 48, major, minor)
    path = copy_path(case, os.path.basename(exe))
    open(path, "wb").write(bytes(data))
    return path


def main():
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    exe64 = os.path.join(build, "Quorvane.exe")
    exe32 = os.path.join(build, "Quorvane32.exe")
    # (exe, expected exit, words the output must hold)
    cases = [
        (exe64, 0, "PE32+, subsystem 5.2"),
        (exe32, 0, "PE32, subsystem 5.1"),
        (with_import_renamed(exe32, "GetWindowLongPtrW", "ptr32"), 1,
         "imports USER32.dll GetWindowLongPtrW, not known on i386"),
        (with_import_renamed(exe64, "GetWindowLongPtrW", "ptr64"), 0, "PE32+"),
        (with_import_renamed(exe64, "GetTickCount64", "vista64"), 1, "GetTickCount64, not known on x64"),
        (with_subsystem_version(exe32, 5, 2, "version32"), 1, "subsystem version 5.2, above 5.1"),
        # A DLL that is not a known one would be looked for in the exe's
        # own folder first.
        (with_dll_renamed(exe64, "SHLWAPI.dll", "MPR.dll", "mpr64"), 1,
         "imports MPR.dll statically, not one of the system's known DLLs"),
        (with_dll_renamed(exe32, "SHLWAPI.dll", "mpr.dll", "mpr32"), 1,
         "imports mpr.dll statically, not one of the system's known DLLs"),
        (with_subsystem_version(exe64, 6, 0, "version64"), 1, "subsystem version 6.0, above 5.2"),
    ]
    for exe, expected, words in cases:
        code, output = check(exe)
        if code != expected or words not in output:
            failures.append(f"{os.path.basename(exe)} expecting {expected} and '{words}': {code}: {output.strip()}")
    return report(failures, f"{len(cases)} import cases")


if __name__ == "__main__":
    sys.exit(main())
