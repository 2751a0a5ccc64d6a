#!/usr/bin/env python3
"""Checks that the exes run on Windows XP SP3 (the 32-bit one) and XP x64 /
Server 2003 (the 64-bit one): GUI subsystem with a version those systems
accept, static imports only from the system's known DLLs (ALLOWED_DLLS), and
only imports that scripts/xp-imports.txt lists for the exe's own
architecture, which also keeps out a C runtime. Reads each exe's headers and
import tables with objdump.

Usage: check-imports.py EXE...
"""
import os
import re
import subprocess
import sys

# Magic of the optional header: the form's name, its architecture in the
# import list, and the newest subsystem version the oldest system of that
# kind accepts.
KINDS = {"010b": ("PE32", "i386", (5, 1)), "020b": ("PE32+", "x64", (5, 2))}
ARCHITECTURES = ("i386", "x64")

# The DLLs an exe may import statically: ones the loader always takes from
# the system folder, never from the program's own folder, where another
# user may have planted a file of that name (a folder made under C:\ gives
# every signed-in user Modify rights). kernel32, user32, gdi32, shell32 and
# advapi32 are known DLLs on Windows XP to 11; shlwapi is one from Windows 7
# on and, before, a DLL that shell32 (a known DLL) imports, which the loader
# takes from the system folder with it; ntdll is in every process before the
# exe's imports are read; comctl32 comes through the manifest's side-by-side
# dependency from the system's assembly store. Any other DLL (MPR.dll among
# them) is loaded at run time by its full path in the system folder.
ALLOWED_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "shell32.dll", "advapi32.dll", "shlwapi.dll",
                "ntdll.dll", "comctl32.dll"}


def known_functions(architecture):
    """The (dll, function) pairs that the list gives for one architecture."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "xp-imports.txt")
    known = set()
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            dll, names = words[0], words[1:]
            if names and names[0].startswith("["):
                only = names[0].strip("[]")
                if only not in ARCHITECTURES:
                    sys.exit(f"xp-imports.txt:{number}: unknown architecture {names[0]}")
                if only != architecture:
                    continue
                names = names[1:]
            known.update((dll.lower(), name) for name in names)
    return known


def read_headers(exe):
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", exe], capture_output=True, text=True, check=True).stdout
    fields = dict(re.findall(r"^(\w+)\s+(\S+)", dump, re.M))
    imports, dll, in_imports = [], None, False
    for line in dump.splitlines():
        if line.startswith("The Import Tables"):
            in_imports = True
        elif line and not line[0].isspace():
            in_imports = False
        elif in_imports:
            m = re.match(r"\s*DLL Name: (\S+)", line)
            if m:
                dll = m.group(1)
                continue
            # An entry: its address, hint or ordinal, name (none when
            # imported by ordinal only, which the list cannot vouch for).
            m = re.match(r"\t[0-9a-f]+\t\s*(\d+)\s+(\S+)", line)
            if m and dll:
                imports.append((dll, m.group(2)))
    return fields, imports


def main():
    problems = []
    for exe in sys.argv[1:]:
        name = os.path.basename(exe)
        fields, imports = read_headers(exe)
        kind, architecture, oldest = KINDS.get(fields.get("Magic", ""), ("unknown", "none", (0, 0)))
        known = known_functions(architecture)
        expected_kind = "PE32" if name.endswith("32.exe") else "PE32+"
        if kind != expected_kind:
            problems.append(f"{name}: {kind}, not {expected_kind}")
        if fields.get("Subsystem") != "00000002":
            problems.append(f"{name}: subsystem {fields.get('Subsystem')}, not the Windows GUI (2)")
        version = (int(fields.get("MajorSubsystemVersion", "99")), int(fields.get("MinorSubsystemVersion", "99")))
        if version > oldest:
            problems.append(f"{name}: subsystem version {version[0]}.{version[1]}, above {oldest[0]}.{oldest[1]}")
        if not imports:
            problems.append(f"{name}: no import table read")
        for dll in sorted({dll for dll, _ in imports}, key=str.lower):
            if dll.lower() not in ALLOWED_DLLS:
                problems.append(f"{name}: imports {dll} statically, not one of the system's known DLLs")
        for dll, function in imports:
            if (dll.lower(), function) not in known:
                problems.append(f"{name}: imports {dll} {function}, not known on {architecture} Windows XP")
        print(f"{name}: {kind}, subsystem {version[0]}.{version[1]}, {len(imports)} imports")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
