#!/usr/bin/env python3
"""The workflow check catches what it is there for: each case changes the
real workflow in one place and expects the check to fail with its reason;
the workflow as it stands passes."""
import os
import subprocess
import sys
import tempfile

from report import report

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
checker = os.path.join(root, "scripts", "check-workflow.py")
workflow_path = os.path.join(root, ".github", "workflows", "windows.yml")
readme = os.path.join(root, "README.md")

# (what is changed, text replaced, replacement, words of the expected reason)
CASES = [
    ("a test step without a condition",
     "      - name: Unit tests\n        if: ${{ !cancelled() }}\n", "      - name: Unit tests\n",
     "skipped when an earlier step fails"),
    ("a 32-bit test step that runs only on success",
     "      - name: GUI tests, 32-bit\n        if: ${{ !cancelled() }}\n",
     "      - name: GUI tests, 32-bit\n        if: success()\n",
     "skipped when an earlier step fails"),
    ("the import check run on one exe only",
     "check-imports.py build/Quorvane.exe build/Quorvane32.exe", "check-imports.py build/Quorvane.exe",
     "does not run the import check"),
    ("no package test in the build job",
     "        run: python3 tests/package/package_test.py\n", "        run: ./scripts/package.sh\n",
     "does not run the package test"),
    ("a screen mode the image is not documented to take",
     "-Width 1920 -Height 1080", "-Width 1280 -Height 1024",
     "not documented to take"),
    ("an image that is not pinned", "runs-on: windows-2022", "runs-on: windows-latest", "pin the image"),
]


def run_check(text):
    with tempfile.NamedTemporaryFile("w", suffix=".yml", delete=False, encoding="utf-8") as f:
        f.write(text)
    try:
        done = subprocess.run([sys.executable, checker, f.name, readme], capture_output=True, text=True)
    finally:
        os.unlink(f.name)
    return done.returncode, done.stdout + done.stderr


def main():
    with open(workflow_path, encoding="utf-8") as f:
        workflow = f.read()
    failures = []
    code, output = run_check(workflow)
    if code != 0:
        failures.append(f"the workflow as it stands fails: {output.strip()}")
    for what, old, new, reason in CASES:
        if old not in workflow:
            failures.append(f"{what}: the workflow has no '{old.strip()}' to change")
            continue
        code, output = run_check(workflow.replace(old, new, 1))
        if code == 0 or reason not in output:
            failures.append(f"{what}: the check ended with {code}: {output.strip()}")
    return report(failures, f"{len(CASES) + 1} workflow cases")


if __name__ == "__main__":
    sys.exit(main())
