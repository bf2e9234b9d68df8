#!/usr/bin/env python3
"""Refuses absolute paths of one machine in the tracked files: a test, tool or
benchmark that reads /work/... or /home/... works on the machine it was written
on and nowhere else. Files whose such paths are data (the masking of home
folders in logs, say) are allowed by name below.

    check_tree_paths.py [SOURCE_DIR]     exit 0 clean, 1 with a line a finding, 77 not a git checkout
"""
import re
import subprocess
import sys
from pathlib import Path

# Folders that only exist on some machines; /usr, /etc, /tmp, /proc and the
# like are the system's own and mean the same everywhere.
MACHINE_PATH = re.compile(r"(?<![\w.~-])/(?:work|home|root|Users|mnt)/")

# Files whose machine paths are test data, each with why.
ALLOWED = {
    "core/mail-base/src/masking.cpp": "the rule that masks home folders in logs",
    "core/mail-base/tests/masking_test.cpp": "home folders to be masked",
    "core/mail-base/tests/log_test.cpp": "a home folder to be masked",
    "core/mail-core/tests/diagnostics_test.cpp": "a crash location to be masked",
    "bench/scrub_bench.cpp": "a log line to be masked",
    "tools/check_tree_paths.py": "this check's own pattern",
}


def main() -> int:
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent)
    try:
        listed = subprocess.run(["git", "-C", str(root), "ls-files", "-z"], check=True, capture_output=True).stdout
    except (OSError, subprocess.CalledProcessError):
        print("tree_paths: not a git checkout, nothing checked")
        return 77
    findings = []
    for name in filter(None, listed.decode().split("\0")):
        if name in ALLOWED or name.endswith("package-lock.json"):
            continue
        path = root / name
        try:
            data = path.read_bytes()
        except OSError:
            continue  # listed but removed in the working tree
        if b"\0" in data:
            continue  # binary
        for number, line in enumerate(data.decode("utf-8", "replace").splitlines(), 1):
            if MACHINE_PATH.search(line):
                findings.append(f"{name}:{number}: {line.strip()[:160]}")
    for finding in findings:
        print(f"absolute machine path: {finding}")
    if findings:
        print("tree_paths: find files relative to the tree (or $OV_CORPUS for the shared corpus)")
        return 1
    print("tree_paths: no absolute machine path in the tracked files")
    return 0


if __name__ == "__main__":
    sys.exit(main())
