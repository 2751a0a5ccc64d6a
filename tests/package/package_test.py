#!/usr/bin/env python3
"""The download: makes the zip with scripts/package.sh, unpacks it and
checks what it holds, then, where Wine is installed, runs the unpacked
Quorvane.exe with the sample settings file and a copy of the template
renamed as a language. Run by CTest inside ./test.sh (Wine's environment
set by wine-env.sh), and without Wine by the workflow's build job."""
import configparser
import os
import shutil
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "scripts"))
from report import report  # noqa: E402

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
build = os.path.join(root, "build")
failures = []

# The sample's keys and their defaults, in the order the README lists them.
DEFAULTS = [("Language", ""), ("FontSize", "0"), ("FontName", ""), ("ConfirmSymlinkElevation", "1"),
            ("CopyAttributesToLinks", "0"), ("FollowLinkDirLevels", "0")]


def check(condition, message):
    if not condition:
        failures.append(message)


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def main():
    made = subprocess.run([os.path.join(root, "scripts", "package.sh")], capture_output=True, text=True)
    if made.returncode != 0:
        sys.exit(f"package.sh failed:\n{made.stdout}{made.stderr}")
    zip_path = made.stdout.strip().splitlines()[-1]
    with open(os.path.join(root, "res", "quorvane.rc"), encoding="utf-8") as f:
        rc_version = next(line.split()[1] for line in f if line.startswith("FILEVERSION")).replace(",", ".")
    check(os.path.basename(zip_path) == f"Quorvane-{rc_version}.zip", f"zip named {zip_path}, not after the exes' version {rc_version}")

    folder = os.path.join(build, "test-tmp", "package")
    shutil.rmtree(folder, ignore_errors=True)
    with zipfile.ZipFile(zip_path) as z:
        names = sorted(z.namelist())
        z.extractall(folder)
    expected = sorted(["Quorvane.exe", "Quorvane32.exe", "README.txt", "Quorvane.ini", "Quorvane32.ini",
                       "Language/Template.lng"])
    check(names == expected, f"zip holds {names}, not {expected}")
    for name in ("Quorvane.exe", "Quorvane32.exe", "Language/Template.lng"):
        with open(os.path.join(folder, name), "rb") as a, open(os.path.join(build, name), "rb") as b:
            check(a.read() == b.read(), f"{name} differs from the one built")
    with open(os.path.join(folder, "README.txt"), "rb") as f:
        readme = f.read()
    check(readme.startswith(b"# Quorvane\r\n") and b"\n" not in readme.replace(b"\r\n", b""),
          "README.txt is not the README with Windows line ends")
    check(b"`Quorvane32.exe` reads `Quorvane32.ini`" in readme, "README.txt does not say which settings file goes with which exe")

    # Each exe reads the settings file named after it; each sample says in
    # its first line which exe it belongs to.
    for exe, ini_name in (("Quorvane.exe", "Quorvane.ini"), ("Quorvane32.exe", "Quorvane32.ini")):
        path = os.path.join(folder, ini_name)
        with open(path, "rb") as f:
            raw = f.read()
        check(b"\n" not in raw.replace(b"\r\n", b""), f"{ini_name} does not have Windows line ends")
        lines = raw.decode("ascii").splitlines()
        check(lines and f"for {exe}:" in lines[0], f"{ini_name} begins '{lines[0] if lines else ''}', not naming {exe}")
        ini = configparser.ConfigParser(comment_prefixes=(";",), interpolation=None)
        ini.optionxform = str
        ini.read(path, encoding="ascii")
        check(ini.sections() == ["Quorvane"], f"{ini_name}: sections {ini.sections()}")
        check(list(ini["Quorvane"].items()) == DEFAULTS, f"{ini_name}: keys {list(ini['Quorvane'].items())}, not {DEFAULTS}")
        for key, _ in DEFAULTS:
            at = next((i for i, line in enumerate(lines) if line.startswith(key + "=")), 0)
            check(at > 0 and lines[at - 1].startswith(";"), f"{ini_name}: {key} has no comment above it")
    ini_path = os.path.join(folder, "Quorvane.ini")
    with open(ini_path, encoding="ascii") as f:
        ini_lines = f.read().splitlines()

    with open(os.path.join(folder, "Language", "Template.lng"), "rb") as f:
        template = f.read()
    check(template.startswith(b"\xff\xfe"), "Template.lng is not UTF-16 with a byte-order mark")
    keys = [line.split("=", 1)[0] for line in template.decode("utf-16").splitlines() if "=" in line and not line.startswith(";")]
    check(keys == [str(i) for i in range(1, 31)], f"Template.lng keys {keys}")

    wine = os.environ.get("WINE", "/usr/lib/wine/wine64")
    if not os.path.exists(wine):
        print(f"the run of the unpacked exe is skipped: no Wine ({wine})")
        return finish(zip_path)

    # The run: the sample settings with Language naming a renamed copy of
    # the template. Were that file not found, the language warning would
    # wait for a click even in a quiet run.
    shutil.copy(os.path.join(folder, "Language", "Template.lng"), os.path.join(folder, "Language", "Francais.lng"))
    with open(ini_path, "w", encoding="ascii", newline="\r\n") as f:
        f.write("\n".join("Language=Francais" if line == "Language=" else line for line in ini_lines) + "\n")
    os.makedirs(os.path.join(folder, "src"))
    os.makedirs(os.path.join(folder, "dst"))
    source = os.path.join(folder, "src", "a.txt")
    with open(source, "w") as f:
        f.write("a")
    arguments = ["/q", "/s-", windows_path(source), windows_path(os.path.join(folder, "dst")) + "\\"]
    try:
        code = subprocess.run([wine, os.path.join(folder, "Quorvane.exe")] + arguments, timeout=60).returncode
    except subprocess.TimeoutExpired:
        code = "no end within 60 s (a box waiting?)"
    check(code == 0, f"the unpacked Quorvane.exe ended with {code}")
    link = os.path.join(folder, "dst", "a.txt")
    check(os.path.exists(link) and os.stat(link).st_ino == os.stat(source).st_ino, "no hard link made from the unpacked exe")
    return finish(zip_path)


def finish(zip_path):
    return report(failures, zip_path)


if __name__ == "__main__":
    sys.exit(main())
