#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/seeds/<target>/ from the texts the
unit tests use, laid out as each target takes its bytes apart (see the
targets: a text is UTF-16LE up to a U+0000). Run it again when the unit
tests gain inputs; the seeds are committed."""
import hashlib
import os
import re
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
UNIT = os.path.join(ROOT, "tests", "unit")
SEEDS = os.path.join(ROOT, "fuzz", "seeds")
LITERAL = re.compile(r'L"((?:[^"\\]|\\.)*)"')
ESCAPES = {"n": "\n", "r": "\r", "t": "\t", "\\": "\\", '"': '"', "'": "'", "0": "\0"}


def unescape(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c != "\\":
            out.append(c)
            i += 1
            continue
        n = text[i + 1]
        if n == "x":
            m = re.match(r"[0-9A-Fa-f]+", text[i + 2:])
            out.append(chr(int(m.group(0), 16)))
            i += 2 + len(m.group(0))
        else:
            out.append(ESCAPES.get(n, n))
            i += 2
    return "".join(out)


def literals(*files):
    found = []
    for name in files:
        with open(os.path.join(UNIT, name), encoding="utf-8") as f:
            for m in LITERAL.finditer(f.read()):
                t = unescape(m.group(1))
                if t not in found:
                    found.append(t)
    return found


def text(t):
    return t.encode("utf-16-le") + b"\0\0"


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def write(target, seeds):
    folder = os.path.join(SEEDS, target)
    os.makedirs(folder, exist_ok=True)
    for old in os.listdir(folder):
        os.remove(os.path.join(folder, old))
    for seed in seeds[:60]:
        name = hashlib.sha1(seed).hexdigest()[:16]
        with open(os.path.join(folder, name), "wb") as f:
            f.write(seed)


def windows(items, size):
    items = items or [""]
    return [[items[(i + k) % len(items)] for k in range(size)] for i in range(len(items))]


def main():
    lines = literals("command_line_tests.cpp", "elevation_tests.cpp")
    write("command_line", [text(t) + text("f?") for t in lines] +
          [text('p /b /r="C:\\src" "@C:\\l.txt" "D:\\dst"') + text("r?"),
           text('"C:\\Q.exe" /~1=2 /~2=1 /~h=65552 /l=-1 /r="-" /sf- /sdr? /q+ /n+ "@C:\\l" "D:\\d\\*.*"') + text("d-")])

    paths = literals("path_helpers_tests.cpp", "settings_tests.cpp")
    write("path_helpers", [t.encode("utf-16-le") for t in paths] +
          [t.encode("utf-16-le") for t in ["C:\\a\\..\\b", "\\\\srv\\sh\\..\\x", "..\\..\\x", "C:\\dst\\*\\a.txt", "-17x"]])

    masks = literals("rename_mask_tests.cpp", "link_naming_tests.cpp")
    write("rename_mask", [bytes([i % 64, i % 2]) + b"".join(text(t) for t in w) + b"\1"
                          for i, w in enumerate(windows(masks, 4))])

    naming = literals("link_naming_tests.cpp", "items_tests.cpp")
    write("link_path", [bytes([i % 2]) + b"".join(text(t) for t in w) for i, w in enumerate(windows(naming, 3))] +
          [b"\1" + text("C:\\src\\sub\\a.txt") + text("C:\\src") + text("D:\\dst\\*\\*.*"),
           b"\0" + text("C:\\src\\a.tar.gz") + text("") + text("D:\\dst\\x.*")])

    lists = [t for t in literals("items_tests.cpp") if "\n" in t or "\r" in t]
    write("list_file", [bytes([i % 3]) + t.encode("utf-16-le") for i, t in enumerate(lists)] +
          [b"\0" + "\ufeffC:\\a\\one.txt\r\nC:\\b\\two\\\r\n\tC:\\c".encode("utf-16-le"),
           b"\1" + "C:\\a\0C:\\b\n".encode("utf-16-le")])

    texts = [t for t in literals("ui_strings_tests.cpp", "error_prompt_tests.cpp") if len(t) < 400]
    builtin8 = "Create &link(s) for %d object(s) as:"
    builtin10 = "Error creating link:\\n%s\\n\\nLink target:\\n%s\\n\\nError description:\\n"
    seeds = [bytes([i % 2, i % 22]) + u32(i * 7919) + text(w[0]) + text(w[1]) + text(w[2]) +
             text("C:\\a\\link.txt") + text("C:\\src\\a.txt") for i, w in enumerate(windows(texts, 3))]
    seeds.append(b"\0\7" + u32(3) + text(builtin8) + text(builtin10) + text("Ignore \\&all\\") +
                 text("D:\\dst\\a") + text("C:\\src\\a"))
    write("language_file", seeds)

    reparse = literals("reparse_writer_tests.cpp")
    write("reparse_record", [bytes([i % 5, 0, 0]) + text(w[0]) + text(w[1]) for i, w in enumerate(windows(reparse, 2))] +
          [b"\0" + (8150).to_bytes(2, "little") + text("\\\\?\\C:\\target") + text("C:\\target")])

    relaunch = literals("elevation_tests.cpp", "link_naming_tests.cpp")
    write("relaunch_line", [bytes([i % 25, i % 8, i % 8, i % 4]) + u32(0x10010) + b"".join(text(t) for t in w)
                            for i, w in enumerate(windows(relaunch, 3))] +
          [b"\x07\x06\x02\x01" + u32(0x10010) + text("C:\\src\\sub\\a.txt") + text("D:\\dst\\*\\*.*") + text("C:\\src\\"),
           b"\x00\x02\x00\x00" + u32(0) + text("C:\\src\\a.txt") + text("D:\\dst\\*\\*\\*.*") + text("")])

    settings = literals("settings_tests.cpp")
    write("settings_file", [bytes([i * 37 % 64]) + u32(96 + 24 * (i % 3)) + b"".join(text(t) for t in w)
                            for i, w in enumerate(windows(settings, 6))] +
          [b"\x3f" + u32(96) + text("") + text("9") + text("Segoe UI") + text("0") + text("1") + text("yes"),
           b"\x06" + u32(0) + text("") + text("12") + text("Tahoma")])

    edits = literals("path_edit_tests.cpp")
    write("dialog_helpers", [u32(i) + u32(len(t)) + b"".join(u32(v + 0x200000) for v in (100, 100, 900, 700, 0, 0, 1920, 1080)) +
                             u32(400) + u32(300) + text(t) for i, t in enumerate(edits)])


if __name__ == "__main__":
    main()
