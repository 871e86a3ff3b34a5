#!/usr/bin/env python3
"""Checks that a shared library exports exactly the names of its version
script, and that the script lists exactly the names its headers export.

usage: check_exports.py MAPFILE LIBRARY CC INCLUDE_DIR

Every name listed under "global:" must be defined in the library's dynamic
symbol table, and the library must define no other dynamic symbol.  The
names listed must also be exactly those that the public headers of
INCLUDE_DIR declare with KEL_API, after the C compiler CC has preprocessed
them (so that names declared through member-list macros count too).
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kel_api_names  # noqa: E402


def listed_names(map_path):
    text = open(map_path, encoding="utf-8").read()
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    body = text.split("global:", 1)[1].split("local:", 1)[0]
    names = [n.strip() for n in body.split(";") if n.strip()]
    dups = sorted({n for n in names if names.count(n) > 1})
    return set(names), dups


def exported_names(lib_path):
    out = subprocess.run(["nm", "-D", "--defined-only", lib_path],
                         check=True, capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) < 3:
            continue
        kind, name = parts[1], parts[2].split("@")[0]
        if kind == "A":  # the version node itself
            continue
        names.add(name)
    return names


def main():
    if len(sys.argv) != 5:
        print(__doc__)
        return 2
    listed, dups = listed_names(sys.argv[1])
    exported = exported_names(sys.argv[2])
    declared = kel_api_names.api_names(sys.argv[3], sys.argv[4])
    ok = True
    if dups:
        print("listed more than once:", ", ".join(dups))
        ok = False
    missing = sorted(listed - exported)
    extra = sorted(exported - listed)
    if missing:
        print("listed but not defined:", ", ".join(missing))
        ok = False
    if extra:
        print("exported but not listed:", ", ".join(extra))
        ok = False
    undeclared = sorted(listed - set(declared))
    unlisted = sorted(set(declared) - listed)
    if undeclared:
        print("listed but declared with KEL_API in no public header:", ", ".join(undeclared))
        ok = False
    if unlisted:
        print("declared with KEL_API but not listed:",
              ", ".join(f"{n} ({declared[n]})" for n in unlisted))
        ok = False
    print(f"{len(listed)} names listed, {len(exported)} exported, {len(declared)} declared")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
