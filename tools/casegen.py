"""What the case generators of tools/ share: C literals of bytes, and the
last step of every generator, writing its header or, with --check,
comparing it with the one on disk.

A generator is run as `mkNAME_cases.py OUTPUT` or
`mkNAME_cases.py --check OUTPUT`; it builds the whole header text first
and hands it to finish(), so that a checked header is compared whole.
"""

import os
import sys


def c_bytes(b):
    """A C string literal of the bytes, every byte a hexadecimal escape."""
    return '"' + "".join("\\x%02x" % x for x in b) + '"'


def finish(text, out_path, check, tool):
    """Writes text to out_path and returns 0; with check, writes nothing
    and returns 0 when out_path holds exactly text, else 1 with a line on
    stderr naming the command that brings it up to date (a missing file
    is not current either)."""
    if check:
        try:
            with open(out_path, encoding="utf-8") as f:
                current = f.read()
        except OSError:
            current = None
        if current != text:
            sys.stderr.write("%s is not current: run tools/%s %s\n" % (out_path, os.path.basename(tool), out_path))
            return 1
        return 0
    with open(out_path, "w", encoding="utf-8") as f:
        f.write(text)
    return 0
