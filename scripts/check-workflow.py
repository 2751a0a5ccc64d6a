#!/usr/bin/env python3
"""Checks the hosted-runner workflow: it parses as YAML, has the jobs and
steps the project relies on (pinned images, the drives and the screen
logged and the screen set to a mode the image takes before the first test
on Windows, every test step run whatever the steps before it did, a build
job that installs only the build's packages and runs the checks that need
no Wine), and every command it runs is one the README gives (so the two
cannot drift apart).

Usage: check-workflow.py WORKFLOW README
"""
import re
import sys
import yaml

# Screen modes the hosted Windows image is documented to take.
DOCUMENTED_MODES = {(1920, 1080)}
# A step's condition that still holds after an earlier step failed.
RUNS_AFTER_FAILURE = re.compile(r"always\(\)|failure\(\)|!\s*cancelled\(\)")
# What the build job runs of ./test.sh's checks: these need no Wine.
LINUX_CHECKS = {
    "the import check of both exes": ("check-imports.py", "Quorvane.exe", "Quorvane32.exe"),
    "the workflow check": ("check-workflow.py",),
    "the package test": ("package_test.py",),
}


def fail(message):
    print(f"{sys.argv[1]}: {message}")
    sys.exit(1)


def main():
    workflow_path, readme_path = sys.argv[1], sys.argv[2]
    with open(workflow_path, encoding="utf-8") as f:
        try:
            workflow = yaml.safe_load(f)
        except yaml.YAMLError as error:
            fail(f"not valid YAML: {error}")
    with open(readme_path, encoding="utf-8") as f:
        readme_lines = {line.strip() for line in f}

    if not isinstance(workflow, dict):
        fail("not a mapping")
    # YAML 1.1 reads the bare key `on` as true.
    if "on" not in workflow and True not in workflow:
        fail("no trigger (on:)")
    jobs = workflow.get("jobs")
    if not isinstance(jobs, dict) or not jobs:
        fail("no jobs")

    commands = []
    runners = {}
    test_steps = []
    for name, job in jobs.items():
        if not isinstance(job, dict) or "runs-on" not in job:
            fail(f"job {name} has no runs-on")
        runners[name] = str(job["runs-on"])
        steps = job.get("steps")
        if not isinstance(steps, list) or not steps:
            fail(f"job {name} has no steps")
        for step in steps:
            if not isinstance(step, dict) or ("run" in step) == ("uses" in step):
                fail(f"job {name}: each step needs exactly one of run and uses: {step}")
            if "run" in step:
                lines = [line.strip() for line in str(step["run"]).splitlines() if line.strip()]
                commands.extend((name, runners[name], line) for line in lines)
                if any(re.search(r"_tests(32)?\.exe|check-|_test\.py", line) for line in lines):
                    test_steps.append((name, step))
        for need in job.get("needs", []) if isinstance(job.get("needs"), list) else [job.get("needs")]:
            if need is not None and need not in jobs:
                fail(f"job {name} needs an unknown job {need}")

    for name, runner in runners.items():
        if runner.endswith("-latest"):
            fail(f"job {name} runs on {runner}: pin the image")

    windows_commands = [c for _, runner, c in commands if "windows" in runner]
    for exe in ("unit_tests.exe", "e2e_tests.exe", "gui_tests.exe", "unit_tests32.exe", "e2e_tests32.exe", "gui_tests32.exe"):
        if not any(exe in c for c in windows_commands):
            fail(f"no Windows job runs {exe}")
    # Both exes and the download are kept.
    kept = " ".join(str(step.get("with", {}).get("path", "")) for job in jobs.values() for step in job["steps"]
                    if "upload-artifact" in str(step.get("uses", "")))
    for path in ("build/Quorvane.exe", "build/Quorvane32.exe", "build/Quorvane-*.zip"):
        if path not in kept.split():
            fail(f"no job keeps {path}")
    first_test = min(i for i, c in enumerate(windows_commands) if "_tests.exe" in c)
    before_tests = windows_commands[:first_test]
    for needed in ("Get-PSDrive", "Set-DisplayResolution", "Get-DisplayResolution"):
        if not any(needed in c for c in before_tests):
            fail(f"the Windows job runs no {needed} before its first test")
    for command in before_tests:
        mode = re.search(r"Set-DisplayResolution\s+-Width\s+(\d+)\s+-Height\s+(\d+)", command)
        if mode and (int(mode.group(1)), int(mode.group(2))) not in DOCUMENTED_MODES:
            fail(f"the screen is set to {mode.group(1)} x {mode.group(2)}, a mode the image is not documented to take")
    # A failed step skips the steps after it unless their condition says
    # otherwise: one failing suite (or a refused screen mode) must not hide
    # the results of the others.
    for name, step in test_steps:
        if not RUNS_AFTER_FAILURE.search(str(step.get("if", ""))):
            fail(f"job {name}: step '{step.get('name', step['run'])}' is skipped when an earlier step fails")
    linux_commands = [c for _, runner, c in commands if "windows" not in runner]
    for check, words in LINUX_CHECKS.items():
        if not any(all(word in c for word in words) for c in linux_commands):
            fail(f"the build job does not run {check}")
    installs = [c for _, runner, c in commands if "windows" not in runner and "install-deps.sh" in c]
    if any("--build-only" not in c for c in installs):
        fail("a build job installs more than the build needs (install-deps.sh without --build-only)")
    for name, _, command in commands:
        if command not in readme_lines:
            fail(f"job {name} runs '{command}', which the README does not give")
    print(f"{workflow_path}: valid; {len(jobs)} jobs, {len(commands)} commands, all given in the README")


if __name__ == "__main__":
    main()
