#!/usr/bin/python3
"""HACKING.md's source map against the tree: every file it names exists, and every file of
the project (sources, headers, tests, scripts, bench, fuzz, help, CI and the files at the
top) is named. Usage: hacking_map_test.py SOURCE_DIR. Prints what differs and fails.

The map is read as its writers write it: a heading that starts with a folder
("### src/platform/dos — ...") opens that folder; a bullet names files before its dash,
each in backquotes, relative to the folder ("`../main.cpp`" too); "`x.h`, `.cpp`" names
x.cpp as well; NN stands for two digits and NAME for any name ("`pages/NN-*.txt`",
"`corpus/NAME/`", a folder and all that is in it)."""
import fnmatch
import os
import pathlib
import re
import sys

# What the map does not name: version control, the builds and what runs leave behind.
IGNORED_DIRS = {".git", "__pycache__"}
IGNORED_PATHS = {"bench/out"}
IGNORED_TOP = {".git", ".gitignore"}
# The folders the map covers file by file, beside the files at the top of the tree.
MAPPED_DIRS = ("src", "tests", "scripts", "bench", "fuzz", "help", ".ci")

HEADING = re.compile(r"^#{2,4} (\S+)")
BULLET = re.compile(r"^- (.*?) — ")
NAME = re.compile(r"`([^`]+)`")


def map_entries(text, root):
    """(line number, pattern relative to the root) for every file the map names."""
    folder = None
    entries = []
    for number, line in enumerate(text.splitlines(), 1):
        heading = HEADING.match(line)
        if heading:
            word = heading.group(1)
            if line.startswith("## The top of the tree"):
                folder = "."
            else:
                folder = word if (root / word).is_dir() else None
            continue
        bullet = BULLET.match(line)
        if folder is None or not bullet:
            continue
        previous = None
        for name in NAME.findall(bullet.group(1)):
            if name.startswith(".") and previous and "/" not in name and not (root / folder / name).exists():
                name = previous.rsplit(".", 1)[0] + name  # `x.h`, `.cpp`
            previous = name
            path = os.path.normpath(os.path.join(folder, name))
            if name.endswith("/"):
                path += "/"
            entries.append((number, path))
    return entries


def as_glob(pattern):
    return pattern.replace("NN", "[0-9][0-9]").replace("NAME", "*")


def project_files(root):
    files = set()
    for entry in root.iterdir():
        if entry.is_file() and entry.name not in IGNORED_TOP:
            files.add(entry.name)
    for top in MAPPED_DIRS:
        for dirpath, dirnames, filenames in os.walk(root / top):
            dirnames[:] = [d for d in dirnames if d not in IGNORED_DIRS and
                           os.path.relpath(os.path.join(dirpath, d), root) not in IGNORED_PATHS]
            for name in filenames:
                files.add(os.path.relpath(os.path.join(dirpath, name), root))
    return files


def main():
    root = pathlib.Path(sys.argv[1]).resolve()
    entries = map_entries((root / "HACKING.md").read_text(), root)
    files = project_files(root)
    problems = []
    named = set()
    for number, pattern in entries:
        glob = as_glob(pattern)
        if glob.endswith("/"):
            matched = {f for f in files if fnmatch.fnmatch(f, glob + "*")}
        else:
            matched = {f for f in files if fnmatch.fnmatch(f, glob)}
        if not matched:
            problems.append(f"HACKING.md:{number}: names {pattern}, which is not there")
        named |= matched
    for path in sorted(files - named):
        problems.append(f"not in HACKING.md's map: {path}")
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"HACKING.md's map: {len(named)} files, each there and each named")
    return 0


if __name__ == "__main__":
    sys.exit(main())
