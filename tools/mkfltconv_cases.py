#!/usr/bin/env python3
"""Writes tests/conv/fltconv_cases.h: the expected results of the members
whose source is a float (flt4 or flt8), from a model of their rules written
here: exact comparisons and truncation with Fraction, money rounded half
away from zero from the exact value (Fraction), numerics from the value's
17-digit text with decimal (ROUND_HALF_UP), singles through struct, text
with Python's own "%.17g" formatting.

usage: mkfltconv_cases.py OUTPUT
       mkfltconv_cases.py --check OUTPUT   (exit 1 when OUTPUT is not current)

Each case has the layout of the integer family's (intconv_case.h): member,
source datatype and bytes, destination datatype, room, flags, precision and
scale, the expected destination bytes ("??" for a byte whose value is open,
every byte after the pattern untouched), the result length and the code.
The values are every bound of every column, its neighbouring floats, a
seeded sweep around each bound, rounding ties, and the special values.
"""
import decimal
import io
import math
import random
import struct
import sys
from fractions import Fraction

from mkintconv_cases import BIN_TYPES, CHAR_TYPES, NULLTERM, PADBLANK, PADZERO, Dest, finish, num_len

SOURCES = {"flt4": (9, "<f"), "flt8": (10, "<d")}

# Integer destinations: datatype, struct code, smallest, largest, code below.
INTS = {
    "i1": (6, "<B", 0, 255, -101),
    "i2": (7, "<h", -2**15, 2**15 - 1, -101),
    "i4": (8, "<i", -2**31, 2**31 - 1, -101),
    "i8": (30, "<q", -2**63, 2**63 - 1, -101),
    "ui2": (31, "<H", 0, 2**16 - 1, -102),
    "ui4": (32, "<I", 0, 2**32 - 1, -102),
    "ui8": (33, "<Q", 0, 2**64 - 1, -102),
}
DEST_ORDER = ["bit", "i1", "i2", "i4", "i8", "flt4", "flt8", "num", "mny4", "money", "char", "bin", "varchar",
              "varbin", "ui2", "ui4", "ui8"]
DEST_TYPE = {"bit": 11, "flt4": 9, "flt8": 10, "num": 16, "mny4": 15, "money": 14, "varchar": 18, "varbin": 19,
             **{k: t[0] for k, t in INTS.items()}}

FLT_MAX = struct.unpack("<f", struct.pack("<I", 0x7F7FFFFF))[0]
MNY_LIMIT = 922337203685477.6  # the double 922337203685477.625
MNY_MAX = 2**63 - 1


def as_single(x):
    """The nearest single of x (ties to even) as a Python float; x a single already or in range."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def raw_of(src, x):
    return struct.pack(SOURCES[src][1], x)


def text_of(x):
    """The float text of a value."""
    if math.isnan(x):
        return b"nan"
    if math.isinf(x):
        return b"inf" if x > 0 else b"-inf"
    if x == 0:
        x = 0.0
    t = "%.17g" % x
    if t.startswith("0."):
        t = t[1:]
    if "." not in t and "e" not in t:
        t += ".0"
    return t.encode()


def model(src, x, raw, dkind, dtype, m, flags, p, s):
    """(pattern, result length, code) of one call; x the source value as a double."""
    d = Dest()
    if dkind == "bit":
        d.put(0, bytes([0 if x == 0 else 1]))
        return d.pattern(), 1, 1
    if dkind in INTS:
        _, code, lo, hi, below = INTS[dkind]
        size = struct.calcsize(code)
        if math.isnan(x):
            return "", size, -107
        if x < lo:
            d.put(0, struct.pack(code, lo))
            return d.pattern(), size, below
        if x > hi:
            d.put(0, struct.pack(code, hi))
            return d.pattern(), size, -101
        d.put(0, struct.pack(code, math.trunc(Fraction(x))))
        return d.pattern(), size, 1
    if dkind == "flt4":
        if src == "flt4":
            d.put(0, raw)
        elif math.isnan(x):
            d.open(0, 4)
        elif x > FLT_MAX:
            d.put(0, struct.pack("<I", 0x7F7FFFFF))
            return d.pattern(), 4, -101
        elif x < -FLT_MAX:
            d.put(0, struct.pack("<I", 0xFF7FFFFF))
            return d.pattern(), 4, -101
        else:
            d.put(0, struct.pack("<f", x))
        return d.pattern(), 4, 1
    if dkind == "flt8":
        if src == "flt8":
            d.put(0, raw)
        elif math.isnan(x):
            d.open(0, 8)  # the widened NaN's payload is the processor's
        else:
            d.put(0, struct.pack("<d", x))
        return d.pattern(), 8, 1
    if dkind == "num":
        if p < 1 or p > 77:
            return "", 35, -103
        if s < 0 or s > 77:
            return "", 35, -104
        if math.isnan(x):
            return "", 35, -107
        if math.isinf(x):
            return "", 35, -101
        d.put(0, bytes([p, s]))
        n = num_len(p)
        with decimal.localcontext() as c:
            c.prec = 500
            c.Emax = 10**6
            c.Emin = -10**6
            v = decimal.Decimal("%.17g" % x).quantize(decimal.Decimal(1).scaleb(-s), rounding=decimal.ROUND_HALF_UP)
            mag = int(abs(v).scaleb(s))
        if mag >= 10**p:
            d.open(2, n)
            return d.pattern(), 35, -101
        d.put(2, bytes([1 if v < 0 and mag != 0 else 0]) + mag.to_bytes(n - 1, "big"))
        return d.pattern(), 35, 1
    if dkind in ("mny4", "money"):
        size = 4 if dkind == "mny4" else 8
        if math.isnan(x):
            return "", size, -107
        a = abs(x)
        code = 1
        if a > MNY_LIMIT:
            c, code = 0, -101
        elif a == MNY_LIMIT:
            c = MNY_MAX
        else:
            c = math.floor(Fraction(a) * 10000 + Fraction(1, 2))
        if x < 0:
            c = -c
        if dkind == "money":
            d.put(0, struct.pack("<iI", c >> 32, c & 0xFFFFFFFF))
            return d.pattern(), 8, code
        if code == 1 and c > 2**31 - 1:
            c, code = 2**31 - 1, -101
        elif code == 1 and c < -2**31:
            c, code = -2**31, -101
        d.put(0, struct.pack("<i", c))
        return d.pattern(), 4, code
    text = text_of(x)
    n = len(text)
    if dkind == "char":
        rl = min(n, m)
        if m > n or (m == n and not flags & NULLTERM):
            d.put(0, text)
            code, rl = finish(d, n, m, flags, rl)
            return d.pattern(), rl, code
        if m < 2:
            return d.pattern(), rl, -101
        d.put(0, b"*\0")
        _, rl = finish(d, 1, m, flags, 1)
        return d.pattern(), rl, -101
    if dkind == "varchar":
        d.put(0, struct.pack("<h", n) + text)
        return d.pattern(), 258, 1
    if dkind == "bin":
        size = len(raw)
        w = min(m, size)
        d.put(0, raw[:w])
        if m < size:
            return d.pattern(), w, -113
        if flags & PADZERO and m > size:
            d.put(size, bytes(m - size))
            return d.pattern(), m, 1
        return d.pattern(), size, 1
    if dkind == "varbin":
        d.put(0, struct.pack("<h", len(raw)) + raw)
        return d.pattern(), 258, 1
    raise ValueError(dkind)


# ---- Values ------------------------------------------------------------------

def next_single(x, toward):
    """The next single after the single x toward `toward`."""
    if x == toward:
        return x
    bits = struct.unpack("<I", struct.pack("<f", x))[0]
    if x == 0:
        bits = 1 if toward > 0 else 0x80000001
    elif (x < toward) == (x > 0):
        bits += 1
    else:
        bits -= 1
    return struct.unpack("<f", struct.pack("<I", bits))[0]


def neighbours(src, x):
    """x as the source holds it and its nearest source values on each side."""
    if src == "flt8":
        return {x, math.nextafter(x, math.inf), math.nextafter(x, -math.inf)}
    if abs(x) > FLT_MAX:
        return set()
    y = as_single(x)
    return {y, next_single(y, math.inf), next_single(y, -math.inf)}


BOUNDS = [0.0, 0.5, 1.0, 1.5, 2.5, 9.99, 127.0, 254.9, 255.0, 255.5, 255.9, 256.0, 32767.0, 32767.5, 32768.0,
          65535.0, 65535.5, 65536.0, 2147483647.0, 2147483647.9, 2147483648.0, 2147483648.5, 4294967295.0,
          4294967295.5, 4294967296.0, 2.0**53, 2.0**63, 2.0**64, 9223370000000000000.0, 9223372036854769664.0,
          18446700000000000000.0, 18446744073709500416.0, 1e19, 214748.3647, 214748.3648, 214748.36475,
          214748.36485, 922337203685477.5, MNY_LIMIT, 922337203685478.0, 1e16, 0.00005, 0.00015, 1.23455,
          32085.78125, 0.125, 0.1, 0.3, 123.456, 1e-4, 1e17, 1e20, 1e38, 1e76, 1e77, 1e-50, 1e-78, FLT_MAX,
          3.4028235677973366e38, 1e39, 1.401298464324817e-45, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308]


def values_of(src, rng):
    vals = set()
    for b in BOUNDS:
        for x in (b, -b):
            vals |= neighbours(src, x)
            # A seeded sweep around the bound: a relative step of 2^-k.
            y = x * (1 + rng.uniform(-1, 1) * 2.0 ** -rng.randint(10, 60)) + rng.uniform(-1, 1)
            if src == "flt8" or abs(y) <= FLT_MAX:
                vals.add(y if src == "flt8" else as_single(y))
    vals |= {math.inf, -math.inf}
    for _ in range(12):
        if src == "flt8":
            vals.add(struct.unpack("<d", rng.getrandbits(64).to_bytes(8, "little"))[0])
        else:
            vals.add(struct.unpack("<f", rng.getrandbits(32).to_bytes(4, "little"))[0])
    out = [v for v in vals if not math.isnan(v)]
    out.sort(key=lambda v: (v, math.copysign(1, v)))
    # NaNs as raw images: the default quiet one and a negative one with payload.
    nans = [b"\x00\x00\xc0\x7f", b"\x01\x00\xc0\xff"] if src == "flt4" else \
        [b"\x00\x00\x00\x00\x00\x00\xf8\x7f", b"\x01\x00\x00\x00\x00\x00\xf8\xff"]
    return [(raw_of(src, v), v) for v in out] + [(r, struct.unpack(SOURCES[src][1], r)[0]) for r in nans]


NUM_FULL = [(1, 0), (3, 0), (3, 1), (5, 2), (10, 0), (17, 0), (19, 4), (20, 0), (38, 10), (77, 0), (77, 38),
            (77, 77), (0, 0), (78, 0), (-1, 0), (-2562, 0), (10, 78), (10, -1), (10, -2562)]
NUM_BRIEF = [(5, 2), (20, 0), (38, 10)]


def formats(src, dkind, x, raw, full):
    """(destination datatype, room, flags, precision, scale) of the calls."""
    t = DEST_TYPE.get(dkind)
    if dkind == "i8":
        yield (20, 0, 0, 0, 0)
        yield (30, 0, 0, 0, 0)
    elif dkind == "num":
        for i, (p, s) in enumerate(NUM_FULL if full else NUM_BRIEF):
            yield (16 + i % 2, 0, 0, p, s)
    elif dkind == "char":
        n = len(text_of(x))
        rooms = sorted({0, 1, 2, n - 1, n, n + 1, n + 2, 30}) if full else [n - 1, n, 30]
        flag_sets = [0, NULLTERM, PADZERO, PADBLANK, PADBLANK | NULLTERM, PADZERO | PADBLANK] if full else [NULLTERM]
        for i, room in enumerate(rooms):
            for f in flag_sets:
                yield (CHAR_TYPES[(i + f) % len(CHAR_TYPES)], room, f, 0, 0)
    elif dkind == "bin":
        size = len(raw)
        for i, room in enumerate([0, size - 1, size, size + 3] if full else [size + 3]):
            for f in (0, PADZERO) if full else (PADZERO,):
                yield (BIN_TYPES[(i + f) % 3], room, f, 0, 0)
    else:
        yield (t, 0, 0, 0, 0)


def main():
    rng = random.Random(140)
    rows = []
    for src, (stype, _) in SOURCES.items():
        vals = values_of(src, rng)
        for i, (raw, x) in enumerate(vals):
            full = i % 12 == 0 or math.isnan(x) or math.isinf(x) or x == 0
            for dkind in DEST_ORDER:
                member = f"keln_{src}to{dkind}"
                for dtype, m, flags, p, s in formats(src, dkind, x, raw, full):
                    pat, rl, rc = model(src, x, raw, dkind, dtype, m, flags, p, s)
                    rows.append(f'    {{"{member}", {stype}, "{raw.hex()}", {dtype}, {m}, {flags}, {p}, {s}, '
                                f'"{pat}", {rl}, {rc}}},')
    check = sys.argv[1] == "--check"
    path = sys.argv[-1]
    out = io.StringIO()
    out.write("// generated by tools/mkfltconv_cases.py, do not edit\n")
    out.write("// member, source datatype, source bytes, destination datatype, room, flags,\n")
    out.write("// precision, scale, expected bytes (?? open), result length, code\n")
    out.write("#pragma once\n#include \"intconv_case.h\"\n\n")
    out.write("static const IntCase kFltCases[] = {\n")
    out.write("\n".join(rows))
    out.write("\n};\n")
    if check:
        with open(path, encoding="utf-8") as f:
            if f.read() != out.getvalue():
                sys.exit(f"{path} is not what tools/mkfltconv_cases.py writes")
        return
    with open(path, "w", encoding="utf-8") as f:
        f.write(out.getvalue())
    print(len(rows), "cases")


if __name__ == "__main__":
    main()
