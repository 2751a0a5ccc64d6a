"""The ending that the Python checks of the build share: each failure on a
line of its own, one count line, and the exit status."""


def report(failures, summary):
    for failure in failures:
        print("FAILED:", failure)
    print(f"{summary}: {len(failures)} failed")
    return 1 if failures else 0
