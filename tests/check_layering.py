#!/usr/bin/env python3
"""Checks the include lines of the library (src/, platform/ and the public
headers) against its layers, and that every source file of a subsystem is
built.

usage: check_layering.py SOURCE_DIR BUILD_DIR CC

Layers, lowest first (a file may include what is in its own layer or below):
  0  platform/*        the stand-in libraries
  1  src/foundation, src/intl, and the shared headers directly under src/
  2  src/engines
  3  src/conv, src/cfg, src/wire
  4  src/legacy (the no-bounds members share the conversions' rules)
The one exception: src/intl may include kel_conv.h (the character-set loader
reads its images with keln_chartobin).

A project header is found as the compiler would: beside the including file,
then along the include directories the build gives the library.  A public
header of include/ belongs to the folder whose object files define the
names it declares with KEL_API (a header that declares none, such as
kel_base.h, belongs to no layer and may be included from anywhere).

Every .cpp file under src/ and platform/, in subfolders too, must be
compiled (compile_commands.json of BUILD_DIR lists it), so that a file in a
new subfolder cannot be left out of the build unnoticed.
"""
import json
import os
import re
import shlex
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kel_api_names  # noqa: E402

LAYERS = {
    "platform": 0,
    "foundation": 1, "intl": 1, "": 1,  # "": headers directly under src/
    "engines": 2,
    "conv": 3, "cfg": 3, "wire": 3,
    "legacy": 4,
}
EXCEPTIONS = {("intl", "kel_conv.h")}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
SOURCE_EXT = (".cpp", ".h", ".c")


def folder_of(source_dir, path):
    """'platform', a src subsystem folder, '' for src/ itself, or None."""
    rel = os.path.relpath(path, source_dir).split(os.sep)
    if rel[0] == "platform":
        return "platform"
    if rel[0] == "src":
        return rel[1] if len(rel) > 2 else ""
    return None


def walk(root):
    for dirpath, _, files in os.walk(root):
        for f in sorted(files):
            if f.endswith(SOURCE_EXT):
                yield os.path.join(dirpath, f)


def compiled_units(build_dir):
    """{source path: (object path, include dirs)} from compile_commands.json."""
    units = {}
    with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as f:
        for entry in json.load(f):
            args = entry.get("arguments") or shlex.split(entry["command"])
            obj = None
            dirs = []
            for i, a in enumerate(args):
                if a == "-o" and i + 1 < len(args):
                    obj = args[i + 1]
                elif a.startswith("-I") and len(a) > 2:
                    dirs.append(a[2:])
                elif a in ("-I", "-isystem") and i + 1 < len(args):
                    dirs.append(args[i + 1])
            if obj is not None:
                obj = os.path.join(entry["directory"], obj)
            units[os.path.realpath(entry["file"])] = (obj, [os.path.realpath(d) for d in dirs])
    return units


def defined_names(obj):
    out = subprocess.run(["nm", "--defined-only", "-g", obj], check=True,
                         capture_output=True, text=True).stdout
    return {line.split()[-1] for line in out.splitlines() if len(line.split()) >= 3}


def resolve(name, kind, including_file, include_dirs):
    candidates = ([os.path.dirname(including_file)] if kind == '"' else []) + include_dirs
    for d in candidates:
        p = os.path.realpath(os.path.join(d, name))
        if os.path.isfile(p):
            return p
    return None  # a system header


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    source_dir = os.path.realpath(sys.argv[1])
    build_dir = os.path.realpath(sys.argv[2])
    cc = sys.argv[3]
    include_dir = os.path.join(source_dir, "include")
    units = compiled_units(build_dir)
    problems = []

    # Every source file of src/ and platform/ is compiled.
    files = list(walk(os.path.join(source_dir, "src"))) + list(walk(os.path.join(source_dir, "platform")))
    for f in files:
        if f.endswith((".cpp", ".c")) and os.path.realpath(f) not in units:
            problems.append(f"{os.path.relpath(f, source_dir)}: not compiled into any target")

    # The folder that defines each public header's names.
    declared = kel_api_names.api_names(cc, include_dir)
    definer = {}
    for src, (obj, _) in units.items():
        folder = folder_of(source_dir, src)
        if folder is None or obj is None or not os.path.isfile(obj):
            continue
        for n in defined_names(obj) & declared.keys():
            definer[n] = folder
    header_owner = {}
    for n, header in declared.items():
        if n in definer:
            header_owner.setdefault(header, set()).add(definer[n])
    for header, owners in sorted(header_owner.items()):
        if len({LAYERS.get(o, -1) for o in owners}) > 1:
            print(f"note: include/{header} is defined in folders of different layers {sorted(owners)}; "
                  "it counts as the lowest")

    # Include directories of the library's own sources, for headers that
    # are not compiled on their own.
    library_dirs = []
    for src, (_, dirs) in units.items():
        if folder_of(source_dir, src) not in (None, "platform"):
            library_dirs = [d for d in dirs if d not in library_dirs] + library_dirs
    platform_dirs = sorted({os.path.dirname(f) for f in files if folder_of(source_dir, f) == "platform"})

    def layer_of_target(path):
        if os.path.dirname(path) == include_dir:
            owners = header_owner.get(os.path.basename(path))
            if not owners:
                return None, None
            owner = min(owners, key=lambda o: LAYERS.get(o, 99))
            return LAYERS.get(owner), owner
        folder = folder_of(source_dir, path)
        if folder is None:
            return None, None
        return LAYERS.get(folder), folder

    # Public headers take the layer of the folder that defines them.
    checked = [(f, folder_of(source_dir, f)) for f in files]
    for header, owners in header_owner.items():
        checked.append((os.path.join(include_dir, header), min(owners, key=lambda o: LAYERS.get(o, 99))))

    for f, folder in checked:
        rel = os.path.relpath(f, source_dir)
        if folder not in LAYERS:
            problems.append(f"{rel}: folder src/{folder} has no layer; add it to the layering rule")
            continue
        own = LAYERS[folder]
        dirs = units.get(os.path.realpath(f), (None, None))[1]
        if dirs is None:
            dirs = platform_dirs if folder == "platform" else [include_dir] if f.startswith(include_dir) else library_dirs
        with open(f, encoding="utf-8", errors="replace") as text:
            for lineno, line in enumerate(text, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = resolve(m.group(2), m.group(1), f, dirs)
                if target is None:
                    continue
                layer, owner = layer_of_target(target)
                if layer is None or layer <= own:
                    continue
                if (folder, os.path.basename(target)) in EXCEPTIONS:
                    continue
                problems.append(f"{rel}:{lineno}: includes {m.group(2)} of {owner} (layer {layer}) "
                                f"from {folder or 'src'} (layer {own})")

    for p in problems:
        print(p)
    for header, owners in sorted(header_owner.items()):
        print(f"include/{header}: {', '.join(sorted(o or 'src' for o in owners))}")
    print(f"{len(checked)} files checked, {len(header_owner)} public headers placed, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
