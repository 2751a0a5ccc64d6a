#!/usr/bin/env python3
"""Reads the GoogleTest XML results of one test run and prints every skipped
test with its reason, the counts of each tier (a suite named "...Tier") and
of each build (64-bit, and 32-bit for executables ending in 32), then one
closing line with the counts of all cases.

Usage: test-summary.py [--not-run TEXT]... RESULTS_FOLDER EXECUTABLE...
Each --not-run text names suites that were not run and why; it is printed
with the counts.
"""
import os
import sys
import xml.etree.ElementTree as ET


def main():
    arguments, not_run = sys.argv[1:], []
    while len(arguments) >= 2 and arguments[0] == "--not-run":
        not_run.append(arguments[1])
        arguments = arguments[2:]
    folder, executables = arguments[0], arguments[1:]
    passed = failed = skipped = 0
    lines = []
    # Suites named "...Tier" (the reparse-point tiers) get a line of their
    # own: whether they ran here is worth seeing at a glance.
    tiers = {}
    # Each build's own counts: where the 32-bit suites ran, they are the
    # only proof that the 32-bit exe works.
    builds = {}
    for exe in executables:
        build = builds.setdefault("32-bit" if exe.endswith("32") else "64-bit", [0, 0, 0])
        path = os.path.join(folder, exe + ".xml")
        if not os.path.exists(path):
            # Not run (a filtered run), or it did not finish: ctest says which.
            print(f"{exe}: no results")
            continue
        for case in ET.parse(path).getroot().iter("testcase"):
            name = f"{case.get('classname')}.{case.get('name')}"
            suite = case.get("classname", "")
            tier = tiers.setdefault(suite, [0, 0, 0]) if suite.endswith("Tier") else [0, 0, 0]
            if case.find("failure") is not None:
                failed += 1
                tier[1] += 1
                build[1] += 1
            elif case.get("result") == "skipped" or case.find("skipped") is not None:
                skipped += 1
                tier[2] += 1
                build[2] += 1
                element = case.find("skipped")
                message = element.get("message", "") if element is not None else ""
                # The message starts with the file and line of the skip.
                reason = " ".join(message.split("\n")[1:]).strip() or message.strip()
                lines.append(f"  {exe} {name}: {reason}")
            elif case.get("status") == "run":
                passed += 1
                tier[0] += 1
                build[0] += 1
    if lines:
        print(f"Skipped tests and why ({len(lines)}):")
        print("\n".join(lines))
    for suite, (p, f, k) in sorted(tiers.items()):
        print(f"{suite}: {p} passed, {f} failed, {k} skipped")
    for name, (p, f, k) in builds.items():
        print(f"{name} suites: {p} passed, {f} failed, {k} skipped")
    for text in not_run:
        print(f"Not run: {text}")
    print(f"Cases: {passed} passed, {failed} failed, {skipped} skipped")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
