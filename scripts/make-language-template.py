#!/usr/bin/env python3
"""Writes the translators' template: a language file with all 30 keys and
the program's built-in English texts, read from its own table in
src/config/ui_strings.cpp, written with the language files' escapes and in
UTF-16 with a byte-order mark, as the program reads it.

Usage: make-language-template.py SOURCE_ROOT OUTPUT_FILE
"""
import re
import sys

HEADER = """; Quorvane language file template: every text the program shows, in English.
; Translate the values, save the file as Language\\<name>.lng next to
; Quorvane.exe (UTF-16, as this file is) and set Language=<name> in
; Quorvane.ini. A key left out or left empty keeps the built-in text.
; Escapes: \\n a line break, \\t a tab, \\\\ a backslash.
; Text 8 receives the number of objects (%d); text 10 the link's path and
; the link's target (%s, %s); keep those placeholders and write no "#" flag.
; Texts 23 to 26 are followed by the drive letter, list file or folder, text 28
; by the system's description of the failure, text 29 by the folder, text 30
; by the file or folder.
"""

C_ESCAPES = {"n": "\n", "t": "\t", "\\": "\\", '"': '"', "'": "'", "0": "\0"}


def c_literal(body):
    out, i = [], 0
    while i < len(body):
        c = body[i]
        if c == "\\":
            out.append(C_ESCAPES[body[i + 1]])
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def english_texts(source):
    table = re.search(r"kBuiltInTexts\[UiStringCount\]\s*=\s*\{(.*?)\n\};", source, re.S).group(1)
    texts = []
    for row in re.finditer(r"\{(.*?)\}\s*,", table, re.S):
        # A row is the English literals, a comma, the Russian ones.
        english = row.group(1).split('",')[0] + '"'
        texts.append("".join(c_literal(m) for m in re.findall(r'L"((?:[^"\\]|\\.)*)"', english)))
    return texts


def escape(text):
    return text.replace("\\", "\\\\").replace("\n", "\\n").replace("\t", "\\t")


def main():
    root, output = sys.argv[1], sys.argv[2]
    with open(f"{root}/src/config/ui_strings.cpp", encoding="utf-8") as f:
        texts = english_texts(f.read())
    if len(texts) != 30:
        sys.exit(f"found {len(texts)} built-in texts instead of 30")
    lines = HEADER.splitlines() + ["[Quorvane]"] + [f"{i}={escape(t)}" for i, t in enumerate(texts, 1)]
    with open(output, "wb") as f:
        f.write("\r\n".join(lines + [""]).encode("utf-16"))


if __name__ == "__main__":
    main()
