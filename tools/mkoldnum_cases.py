#!/usr/bin/env python3
"""Writes tests/legacy/oldnum_cases.h: the expected results of the older
interface's number, bit and byte conversions, from a model written here
with Python integers, struct packing (IEEE single and double, round to
nearest) and math.trunc.

usage: mkoldnum_cases.py OUTPUT
       mkoldnum_cases.py --check OUTPUT   (exit 1 when OUTPUT is not current)

Table kOldNumCases, one row a call:
  member, source bytes (a varybin source with its little-endian length
  word), srclen, dstlen, expected result, the bytes expected at the
  destination from its first byte on (every other byte of the destination
  buffer must be left as it was).
"""
import io
import math
import random
import struct
import sys

import casegen
from casegen import c_bytes

PACK = {"BIT": "<B", "I1": "<B", "I2": "<h", "I4": "<i", "FLT4": "<f", "FLT8": "<d"}
SIZE = {k: struct.calcsize(v) for k, v in PACK.items()}
INT_RANGE = {"I1": (0, 255), "I2": (-32768, 32767), "I4": (-2 ** 31, 2 ** 31 - 1)}
FLT4_MAX = struct.unpack("<f", b"\xff\xff\x7f\x7f")[0]
RANGE = dict(INT_RANGE, FLT4=(-FLT4_MAX, FLT4_MAX))

# (member, source, destination, rule, code above, code below), as the
# member list has them.
MEMBERS = [
    ("kel_bittobit", "BIT", "BIT", "COPY", 0, 0),
    ("kel_i1toi1", "I1", "I1", "COPY", 0, 0),
    ("kel_i2toi2", "I2", "I2", "COPY", 0, 0),
    ("kel_i4toi4", "I4", "I4", "COPY", 0, 0),
    ("kel_flt4toflt4", "FLT4", "FLT4", "COPY", 0, 0),
    ("kel_flt8toflt8", "FLT8", "FLT8", "COPY", 0, 0),
    ("kel_i1toi2", "I1", "I2", "WIDEN", 0, 0),
    ("kel_i1toi4", "I1", "I4", "WIDEN", 0, 0),
    ("kel_i2toi4", "I2", "I4", "WIDEN", 0, 0),
    ("kel_bittoi1", "BIT", "I1", "WIDEN", 0, 0),
    ("kel_bittoi2", "BIT", "I2", "WIDEN", 0, 0),
    ("kel_bittoi4", "BIT", "I4", "WIDEN", 0, 0),
    ("kel_i1toflt4", "I1", "FLT4", "WIDEN", 0, 0),
    ("kel_i1toflt8", "I1", "FLT8", "WIDEN", 0, 0),
    ("kel_bittoflt4", "BIT", "FLT4", "WIDEN", 0, 0),
    ("kel_bittoflt8", "BIT", "FLT8", "WIDEN", 0, 0),
    ("kel_i2toflt4", "I2", "FLT4", "WIDEN", 0, 0),
    ("kel_i2toflt8", "I2", "FLT8", "WIDEN", 0, 0),
    ("kel_i4toflt4", "I4", "FLT4", "WIDEN", 0, 0),
    ("kel_i4toflt8", "I4", "FLT8", "WIDEN", 0, 0),
    ("kel_flt4toflt8", "FLT4", "FLT8", "WIDEN", 0, 0),
    ("kel_i2toi1", "I2", "I1", "NARROW", -1, -1),
    ("kel_i4toi1", "I4", "I1", "NARROW", -1, -1),
    ("kel_i4toi2", "I4", "I2", "NARROW", -1, -2),
    ("kel_flt4toi1", "FLT4", "I1", "FRANGE", -1, -1),
    ("kel_flt8toi1", "FLT8", "I1", "FRANGE", -1, -1),
    ("kel_flt4toi2", "FLT4", "I2", "FRANGE", -1, -1),
    ("kel_flt8toi2", "FLT8", "I2", "FRANGE", -1, -1),
    ("kel_flt4toi4", "FLT4", "I4", "FRANGE", -1, -1),
    ("kel_flt8toi4", "FLT8", "I4", "FRANGE", -1, -1),
    ("kel_flt8toflt4", "FLT8", "FLT4", "FRANGE", -1, -1),
    ("kel_i1tobit", "I1", "BIT", "TRUTH", 0, 0),
    ("kel_i2tobit", "I2", "BIT", "TRUTH", 0, 0),
    ("kel_i4tobit", "I4", "BIT", "TRUTH", 0, 0),
    ("kel_flt4tobit", "FLT4", "BIT", "TRUTH", 0, 0),
    ("kel_flt8tobit", "FLT8", "BIT", "TRUTH", 0, 0),
    ("kel_bintobit", "BIN", "BIT", "TRUTH", 0, 0),
    ("kel_varybintobit", "VARYBIN", "BIT", "TRUTH", 0, 0),
    ("kel_bintoi1", "BIN", "I1", "BINFIX", 0, 0),
    ("kel_bintoi2", "BIN", "I2", "BINFIX", 0, 0),
    ("kel_bintoi4", "BIN", "I4", "BINFIX", 0, 0),
    ("kel_bintoflt4", "BIN", "FLT4", "BINFIX", 0, 0),
    ("kel_bintoflt8", "BIN", "FLT8", "BINFIX", 0, 0),
    ("kel_varybintoi1", "VARYBIN", "I1", "BINFIX", 0, 0),
    ("kel_varybintoi2", "VARYBIN", "I2", "BINFIX", 0, 0),
    ("kel_varybintoi4", "VARYBIN", "I4", "BINFIX", 0, 0),
    ("kel_varybintoflt4", "VARYBIN", "FLT4", "BINFIX", 0, 0),
    ("kel_varybintoflt8", "VARYBIN", "FLT8", "BINFIX", 0, 0),
    ("kel_anytobinary", "ANY", "BIN", "ANYBIN", 0, 0),
    ("kel_anytovarybin", "ANY", "VARYBIN", "ANYVARY", 0, 0),
    ("kel_varybintobinary", "VARYBIN", "BIN", "ANYBIN", 0, 0),
    ("kel_varybintovarybin", "VARYBIN", "VARYBIN", "VARYVARY", 0, 0),
]

NULL, DOMAIN, OVERFLOW = 0, -6, -1


def pack(kind, v):
    return struct.pack(PACK[kind], v)


def unpack(kind, b):
    return struct.unpack(PACK[kind], b)[0]


def lenword(n):
    return struct.pack("<h", n)


def value_rule(rule, src, dst, above, below, v):
    """The result and bytes written for a fixed source value v."""
    if rule == "COPY":
        return SIZE[dst], pack(dst, v)
    if rule == "WIDEN":
        return SIZE[dst], pack(dst, float(v) if dst in ("FLT4", "FLT8") else v)
    if rule == "NARROW":
        lo, hi = RANGE[dst]
        if v > hi:
            return above, b""
        if v < lo:
            return below, b""
        return SIZE[dst], pack(dst, v)
    if rule == "FRANGE":
        lo, hi = RANGE[dst]
        if lo <= v <= hi:  # false for a NaN
            return SIZE[dst], pack(dst, v if dst == "FLT4" else math.trunc(v))
        return (below if v < lo else above), b""
    if rule == "TRUTH":
        return 1, pack("BIT", 1 if v != 0 else 0)
    raise ValueError(rule)


def byte_rule(rule, dst, data, dstlen):
    """The result and bytes written for count = len(data) source bytes."""
    n = len(data)
    if rule == "TRUTH":
        return 1, bytes([1 if data[0] != 0 else 0])
    if rule == "BINFIX":
        return SIZE[dst], (data + bytes(SIZE[dst]))[:SIZE[dst]]
    if rule == "ANYBIN":
        if 1 <= dstlen < n:
            return OVERFLOW, data[:dstlen]
        return n, data + bytes(max(dstlen - n, 0))
    if rule == "ANYVARY":
        k = max(min(n, dstlen), 0)
        return (k if k == n else OVERFLOW), lenword(k) + data[:k]
    if rule == "VARYVARY":
        if 1 <= dstlen < n:
            return OVERFLOW, b""
        return n, lenword(n) + data
    raise ValueError(rule)


def f4(x):
    return unpack("FLT4", pack("FLT4", x))


def values(kind, rng):
    """Boundary values of a fixed source kind, then a few seeded ones."""
    if kind == "BIT":
        return [0, 1, 2, 7, 0x80, 0xFF]
    if kind == "I1":
        return [0, 1, 127, 128, 254, 255]
    if kind == "I2":
        return [0, 1, -1, 255, 256, -32768, 32767] + [rng.randrange(-32768, 32768) for _ in range(3)]
    if kind == "I4":
        return ([0, 1, -1, 255, 256, -256, 32767, 32768, -32768, -32769, 40000, -40000, 16777216,
                 16777217, 16777219, -16777217, 2 ** 31 - 1, -2 ** 31, 2 ** 31 - 65]
                + [rng.randrange(-2 ** 31, 2 ** 31) for _ in range(3)])
    inf, nan = float("inf"), float("nan")
    common = [0.0, -0.0, 0.5, -0.5, 0.9999, 1.0, -1.0, 254.9, 255.0, 255.5, 256.0, -1e-300, 1e-300,
              32767.0, 32767.9, 32768.0, -32768.0, -32768.5, -32769.0, 2147483520.0, -2147483648.0,
              2147483648.0, -2147483904.0, 1e20, -1e20, inf, -inf, nan]
    if kind == "FLT4":
        return [f4(x) for x in common] + [f4(rng.uniform(-1e6, 1e6)) for _ in range(3)]
    return (common + [2147483647.0, 2147483647.5, -2147483648.5, -2147483649.0, FLT4_MAX, -FLT4_MAX,
                      3.4028235677973366e38, 3.4028235e38, 1.0000000001, 16777217.0, 1e-46, -1e-46]
            + [rng.uniform(-1e9, 1e9) for _ in range(3)])


def main(argv):
    check = argv[1:2] == ["--check"]
    out_path = argv[-1]
    rng = random.Random(24121)
    rows = []
    for name, src, dst, rule, above, below in MEMBERS:
        if src in PACK:
            for v in values(src, rng):
                b = pack(src, v)
                for dstlen in (SIZE[dst], -1):
                    code, out = value_rule(rule, src, dst, above, below, unpack(src, b))
                    rows.append((name, b, SIZE[src], dstlen, code, out))
            rows.append((name, pack(src, 1), 0, SIZE[dst], NULL, b""))
            continue
        datas = [b"\x00", b"\x01", b"\x00\x01", b"\x01\x02", b"\x80\x00\x00\x00\x00\x00\x00\x00\x00",
                 bytes(range(1, 6)), bytes(range(0xF0, 0xF8)), bytes(rng.randrange(256) for _ in range(13))]
        for data in datas:
            n = len(data)
            if rule in ("TRUTH", "BINFIX"):
                dstlens = [-1, 0]
            else:
                dstlens = sorted({-2, -1, 0, 1, n - 1, n, n + 1, n + 3})
            for dstlen in dstlens:
                code, out = byte_rule(rule, dst, data, dstlen)
                if src == "VARYBIN":
                    # The length word counts the bytes, but never more than
                    # the caller's srclen: a shorter srclen cuts them.
                    for srclen in (n, n + 7):
                        rows.append((name, lenword(n) + data, srclen, dstlen, code, out))
                    code, out = byte_rule(rule, dst, data[:1], dstlen)
                    rows.append((name, lenword(n) + data, 1, dstlen, code, out))
                else:
                    rows.append((name, data, n, dstlen, code, out))
            if src in ("BIN", "ANY"):
                # srclen 0 is a null value, and so is a negative one.
                for srclen in (0, -1, -n):
                    rows.append((name, data, srclen, 8, NULL, b""))
        if src == "VARYBIN":
            for word in (0, -1, -32768):
                rows.append((name, lenword(word) + b"\x05\x06", 2, 8, NULL if word == 0 else DOMAIN, b""))
            rows.append((name, lenword(3) + b"\x05\x06\x07", 0, 8, NULL, b""))

    o = io.StringIO()
    o.write("// generated by tools/mkoldnum_cases.py, do not edit\n")
    o.write("#ifndef OLDNUM_CASES_H\n#define OLDNUM_CASES_H\n\n#include <cstdint>\n\n")
    o.write("struct OldNumCase {\n    const char *member;\n    const char *src;\n    int32_t src_bytes;\n"
            "    int32_t srclen;\n    int32_t dstlen;\n    int32_t result;\n    const char *written;\n"
            "    int32_t written_bytes;\n};\n\n")
    o.write("inline constexpr OldNumCase kOldNumCases[] = {\n")
    for name, b, srclen, dstlen, code, out in rows:
        o.write("    {\"%s\", %s, %d, %d, %d, %d, %s, %d},\n"
                % (name, c_bytes(b), len(b), srclen, dstlen, code, c_bytes(out), len(out)))
    o.write("};\n\n#endif  // OLDNUM_CASES_H\n")

    text = o.getvalue()
    return casegen.finish(text, out_path, check, __file__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
