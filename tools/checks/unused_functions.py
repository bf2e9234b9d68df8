#!/usr/bin/env python3
"""Fails when a function of the program's own C++ is used nowhere.

The compiler already reports an unused function of internal linkage
(-Wunused-function); this finds the others: a function or member function
defined in core/, src/ or tools/ whose name appears in the tree's C++ (tests,
benchmarks and fuzz targets included) only where a function of that name is
declared or defined. It reads the sources through universal-ctags, so it needs
no build. A name shared by several functions counts for all of them, so an
overload or an override in use keeps its siblings: it finds the plainly dead,
not every one.

Usage: unused_functions.py [SOURCE_ROOT]   (prints the dead ones; exit 1 if any)
"""

import collections
import json
import os
import re
import subprocess
import sys

# Where the program's functions live; tests, benchmarks and fuzz targets are
# read for uses only.
DEFINED_IN = ("core", "src", "tools")
USED_IN = DEFINED_IN + ("bench", "fuzz")
SOURCE_ENDINGS = (".cpp", ".hpp", ".cc", ".h")

# Names that something outside the C++ calls.
ENTRY_POINTS = {
    "main",
    "LLVMFuzzerTestOneInput",
    "LLVMFuzzerInitialize",
}

IDENTIFIER = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")


def source_files(root):
    for top in USED_IN:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = [d for d in dirs if d not in ("node_modules", "corpus") and not d.startswith("build")]
            for name in files:
                if name.endswith(SOURCE_ENDINGS):
                    yield os.path.relpath(os.path.join(folder, name), root)


def is_test_path(path):
    parts = path.split(os.sep)
    return any(p.startswith("test") for p in parts)


def tags(root, files):
    run = subprocess.run(
        ["ctags", "--output-format=json", "--fields=+KSn", "--kinds-C++=fp", "--language-force=C++",
         "-o", "-", "-L", "-"],
        cwd=root, input="\n".join(files), capture_output=True, text=True, check=True)
    for line in run.stdout.splitlines():
        tag = json.loads(line)
        if tag.get("_type") == "tag":
            yield tag


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
    files = sorted(source_files(root))
    uses = collections.Counter()
    for path in files:
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            uses.update(IDENTIFIER.findall(f.read()))

    declared = collections.Counter()
    definitions = []
    for tag in tags(root, files):
        name = tag["name"]
        declared[name] += 1
        if (tag["kind"] == "function" and tag["path"].split(os.sep)[0] in DEFINED_IN
                and not is_test_path(tag["path"])):
            definitions.append(tag)

    dead = []
    for tag in definitions:
        name = tag["name"]
        if name in ENTRY_POINTS or name.startswith(("operator", "~", "__anon")):
            continue
        # A constructor is named after its class, which its users name.
        if tag.get("scope", "").rsplit("::", 1)[-1] == name:
            continue
        if uses[name] <= declared[name]:
            dead.append(f"{tag['path']}:{tag['line']}: {tag.get('scope', '') + '::' if tag.get('scope') else ''}{name}")

    for line in sorted(dead):
        print(f"unused function: {line}")
    if dead:
        print(f"{len(dead)} function(s) used nowhere: remove them, or use them", file=sys.stderr)
        return 1
    print(f"unused functions: none among {len(definitions)} definitions in {len(files)} files")
    return 0


if __name__ == "__main__":
    sys.exit(main())
