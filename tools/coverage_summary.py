#!/usr/bin/env python3
"""Prints the line and branch coverage of the library per folder.

usage: coverage_summary.py BUILD_DIR [--files] [--uncovered FOLDER]

BUILD_DIR is a build of the coverage preset whose tests have run (its .gcda
counts are read through gcovr).  One row per folder of src/ and platform/,
then the total.  --files adds a row per file; --uncovered FOLDER lists, for
every file of that folder (for example src/engines), the lines with a
branch that no test took.  A measure, not a gate: the exit status is 0
whenever the counts could be read.
"""
import argparse
import collections
import json
import os
import subprocess
import sys

ROOT = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))


def gcovr_json(build_dir):
    cmd = ["gcovr", "--root", ROOT, "--object-directory", build_dir,
           "--filter", os.path.join(ROOT, "src") + "/", "--filter", os.path.join(ROOT, "platform") + "/",
           "--exclude-throw-branches", "--exclude-unreachable-branches",
           "--gcov-ignore-parse-errors", "-j", "8", "--json", "-"]
    out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def folder_of(path):
    parts = path.split("/")
    return "/".join(parts[:2]) if len(parts) > 2 else parts[0]


def counts(file_entry):
    lines = [l for l in file_entry["lines"] if not l.get("gcovr/noncode")]
    line_total = len(lines)
    line_hit = sum(1 for l in lines if l["count"] > 0)
    br_total = br_hit = 0
    for l in lines:
        for b in l.get("branches", []):
            br_total += 1
            br_hit += b["count"] > 0
    return line_hit, line_total, br_hit, br_total


def pct(hit, total):
    return f"{100.0 * hit / total:5.1f}%" if total else "   - "


def row(name, c):
    lh, lt, bh, bt = c
    return f"{name:<34} {lh:>6}/{lt:<6} {pct(lh, lt)}   {bh:>6}/{bt:<6} {pct(bh, bt)}"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("build_dir")
    ap.add_argument("--files", action="store_true")
    ap.add_argument("--uncovered", metavar="FOLDER")
    args = ap.parse_args()
    data = gcovr_json(os.path.realpath(args.build_dir))

    per_file = {f["file"]: counts(f) for f in data["files"]}
    per_folder = collections.defaultdict(lambda: [0, 0, 0, 0])
    for path, c in per_file.items():
        acc = per_folder[folder_of(path)]
        for i in range(4):
            acc[i] += c[i]
    total = [sum(c[i] for c in per_folder.values()) for i in range(4)]

    print(f"{'folder':<34} {'lines':^20}   {'branches':^20}")
    for folder in sorted(per_folder):
        print(row(folder, per_folder[folder]))
        if args.files:
            for path in sorted(p for p in per_file if folder_of(p) == folder):
                print(row("  " + os.path.basename(path), per_file[path]))
    print(row("total", total))

    if args.uncovered:
        want = args.uncovered.rstrip("/")
        for f in sorted(data["files"], key=lambda f: f["file"]):
            if folder_of(f["file"]) != want:
                continue
            for l in f["lines"]:
                missed = [b for b in l.get("branches", []) if b["count"] == 0]
                if missed and l["count"] > 0:
                    print(f"{f['file']}:{l['line_number']}: {len(missed)} of {len(l['branches'])} branches never taken")
    return 0


if __name__ == "__main__":
    sys.exit(main())
