#!/usr/bin/env python3
"""Writes tests/legacy/nbflt_cases.h: the expected results of the no-bounds
members whose source is a float (flt4 or flt8), from a model of their rules
written here: Python floats (doubles) compared exactly with the integer
limits and truncated with int(), singles through struct, money rounded half
away from zero from the value's exact decimal expansion (Decimal,
ROUND_HALF_UP), exact numerics from the value's "%.17g" text (Decimal,
ROUND_HALF_UP), text with Python's own "%.17g".  The text finisher is the
no-bounds family's model (mknbconv_cases.py).

usage: mknbflt_cases.py OUTPUT
       mknbflt_cases.py --check OUTPUT   (exit 1 when OUTPUT is not current)

Each case has the layout of nbconv_case.h: member, source bytes, source
length, destination token, maximum length, format flags, precision and
scale, the expected destination bytes ("??" for a byte whose value is open,
"ee" for one left untouched, every byte after the pattern untouched), the
destination length and the code.  The values are every bound of every
column, its neighbouring floats, a seeded sweep around each bound, rounding
ties and the special values (zeros of both signs, infinities, NaNs).
"""
import decimal
import io
import math
import os
import random
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mknbconv_cases import NULLTERM, PADBLANK, PADZERO, RIGHT, Dest, finish, num_len, right_aligned  # noqa: E402

SOURCES = {"flt4": "<f", "flt8": "<d"}
DESTS = ["bit", "i1", "i2", "i4", "i8", "ui2", "ui4", "ui8", "flt4", "flt8", "num", "mny4", "money", "char",
         "varchar"]
# Integer destinations: struct code, smallest, largest.
INTS = {
    "i1": ("<B", 0, 255),
    "i2": ("<h", -2**15, 2**15 - 1),
    "i4": ("<i", -2**31, 2**31 - 1),
    "i8": ("<q", -2**63, 2**63 - 1),
    "ui2": ("<H", 0, 2**16 - 1),
    "ui4": ("<I", 0, 2**32 - 1),
    "ui8": ("<Q", 0, 2**64 - 1),
}
# The flt4 members that set the length 0 when the value is not stored.
ZERO_LEN = {"i1", "i2", "i4", "num", "mny4", "money", "char", "varchar"}

FLT_MAX = struct.unpack("<f", struct.pack("<I", 0x7F7FFFFF))[0]
MNY_EDGE = 922337203685477.6  # the double 922337203685477.625: the largest money exactly, above it overflow
MNY_MAX = 2**63 - 1

decimal.getcontext().prec = 1200
decimal.getcontext().Emax = 10**6
decimal.getcontext().Emin = -10**6


def single(x):
    """The nearest single of x (ties to even), x within the single range."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def text_of(x):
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


def half_up(d, exp):
    return d.quantize(decimal.Decimal(1).scaleb(-exp), rounding=decimal.ROUND_HALF_UP)


def model(src, raw, x, dst, m, flags, p, s):
    """(pattern, length, code) of one call."""
    d = Dest()
    zero = src == "flt4" and dst in ZERO_LEN

    def failed(length, code):
        return d.pattern(), 0 if zero else length, code

    if dst == "bit":
        d.put(0, bytes([0 if x == 0 else 1]))
        return d.pattern(), 1, 1
    if dst in INTS:
        code, lo, hi = INTS[dst]
        size = struct.calcsize(code)
        if math.isnan(x):
            return failed(size, -107)
        if x < lo:
            d.put(0, struct.pack(code, lo))
            return failed(size, -101)
        if x > hi:
            d.put(0, struct.pack(code, hi))
            return failed(size, -101)
        d.put(0, struct.pack(code, int(x)))
        return d.pattern(), size, 1
    if dst == "flt4":
        if src == "flt4":
            d.put(0, raw)
        elif math.isnan(x):
            d.open(0, 4)  # the narrowed NaN's payload is the processor's
        elif x > FLT_MAX or x < -FLT_MAX:
            d.put(0, struct.pack("<f", math.copysign(FLT_MAX, x)))
            return d.pattern(), 4, -101
        else:
            d.put(0, struct.pack("<f", x))
        return d.pattern(), 4, 1
    if dst == "flt8":
        if src == "flt8":
            d.put(0, raw)
        elif math.isnan(x):
            d.open(0, 8)
        else:
            d.put(0, struct.pack("<d", x))
        return d.pattern(), 8, 1
    if dst == "num":
        if p < 1 or p > 77:
            return "", m, -103
        if s > 77:
            return "", m, -104
        n = num_len(p)
        if m < n:
            return failed(m, -101)
        if math.isnan(x) or math.isinf(x):
            return failed(m, -107)
        v = half_up(decimal.Decimal("%.17g" % x), s)
        mag = int(abs(v).scaleb(s))
        if mag >= 10**p:
            d.open(0, n)
            return failed(m, -101)
        d.put(0, bytes([1 if v < 0 and mag != 0 else 0]) + mag.to_bytes(n - 1, "big"))
        return d.pattern(), m, 1
    if dst in ("mny4", "money"):
        size = 4 if dst == "mny4" else 8
        if math.isnan(x):
            return failed(size, -107)
        a = abs(x)
        code = 1
        if a > MNY_EDGE:
            c, code = 0, -101
        elif a == MNY_EDGE:
            c = MNY_MAX
        else:
            c = int(half_up(decimal.Decimal(a), 4).scaleb(4))
        if x < 0:
            c = -c
        if dst == "mny4" and code == 1 and not -2**31 <= c <= 2**31 - 1:
            c, code = (2**31 - 1 if c > 0 else -2**31), -101
        d.put(0, struct.pack("<i", c) if size == 4 else struct.pack("<iI", c >> 32, c & 0xFFFFFFFF))
        return (d.pattern(), size, 1) if code == 1 else failed(size, code)
    text = text_of(x)
    n = len(text)
    length = max(0, min(n, m))
    if dst == "char":
        if m < n or (flags & NULLTERM and m == n):
            return failed(length, -101)
        d.put(m - n if right_aligned(flags) else 0, text)
        code, length = finish(d, n, m, flags, n)
        return d.pattern(), length, code
    if dst == "varchar":
        if length < n:
            return failed(length, -101)
        d.put(0, text)
        return d.pattern(), n, 1
    raise ValueError(dst)


# ---- Values ------------------------------------------------------------------------

def next_single(x, up):
    bits = struct.unpack("<I", struct.pack("<f", x))[0]
    if x == 0:
        bits = 1 if up else 0x80000001
    elif (x > 0) == up:
        bits += 1
    else:
        bits -= 1
    return struct.unpack("<f", struct.pack("<I", bits))[0]


def neighbours(src, x):
    """x as the source holds it and the nearest source values on each side."""
    if src == "flt8":
        return {x, math.nextafter(x, math.inf), math.nextafter(x, -math.inf)}
    if abs(x) > FLT_MAX:
        return set()
    y = single(x)
    return {y, next_single(y, True), next_single(y, False)}


BOUNDS = [0.0, 0.5, 1.0, 1.25, 1.5, 2.5, 2.9, 9.99, 12.5, 100.0, 254.9, 255.0, 255.5, 255.9, 256.0, 32767.0,
          32767.5, 32768.0, 32768.5, 65535.0, 65535.5, 65536.0, 2147483647.0, 2147483647.9, 2147483648.0,
          2147483648.5, 3e9, 4294967295.0, 4294967295.5, 4294967296.0, 2.0**53, 2.0**63, 2.0**64,
          9223370000000000000.0, 9223372036854769664.0, 9.3e18, 18446700000000000000.0, 18446744073709500416.0,
          1.9e19, 214748.3647, 214748.3648, 214748.36475, 214748.36485, 922337203685477.5, MNY_EDGE,
          922337203685478.0, 1e16, 0.00005, 0.00015, 1.23455, 0.125, 0.1, 0.3, 123.456, 1e-4, 1e-5,
          99999999999999984.0, 1e17, 1e20, 1e38, 1e76, 1e77, 1e-50, 1e-78, FLT_MAX, 3.4028235677973366e38, 1e39,
          1.401298464324817e-45, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308]


def values_of(src, rng):
    code = SOURCES[src]
    vals = set()
    for b in BOUNDS:
        for x in (b, -b):
            vals |= neighbours(src, x)
            y = x * (1 + rng.uniform(-1, 1) * 2.0 ** -rng.randint(10, 60)) + rng.uniform(-1, 1)
            if src == "flt8" or abs(y) <= FLT_MAX:
                vals.add(y if src == "flt8" else single(y))
    vals |= {math.inf, -math.inf}
    for _ in range(16):
        width = 8 if src == "flt8" else 4
        vals.add(struct.unpack(code, rng.getrandbits(8 * width).to_bytes(width, "little"))[0])
        amount = rng.randint(-10**7, 10**7) / 100  # money-like
        vals.add(amount if src == "flt8" else single(amount))
    out = sorted((v for v in vals if not math.isnan(v)), key=lambda v: (v, math.copysign(1, v)))
    # NaNs as raw images: the default quiet one and a negative one with a payload.
    nans = [b"\x00\x00\xc0\x7f", b"\x01\x00\xc0\xff"] if src == "flt4" else \
        [b"\x00\x00\x00\x00\x00\x00\xf8\x7f", b"\x01\x00\x00\x00\x00\x00\xf8\xff"]
    return [(struct.pack(code, v), v) for v in out] + [(r, struct.unpack(code, r)[0]) for r in nans]


NUM_FULL = [(1, 0), (1, 1), (3, 0), (3, 1), (5, 2), (10, 0), (17, 0), (19, 4), (20, 0), (38, 10), (77, 0),
            (77, 38), (77, 77), (0, 0), (78, 0), (255, 0), (10, 78), (10, 255)]
NUM_BRIEF = [(5, 2), (20, 0), (38, 10)]
# The text finisher's flag sets that change a float text's outcome (every
# set is run through it by the integer sources' cases).
CHAR_FLAGS = [0, NULLTERM, PADZERO, PADBLANK, NULLTERM | PADBLANK, PADBLANK | RIGHT, NULLTERM | PADBLANK | RIGHT,
              PADZERO | PADBLANK, NULLTERM | PADZERO | RIGHT]


def formats(dst, x, full):
    """(maximum length, flags, precision, scale) of the calls."""
    if dst == "num":
        for p, s in NUM_FULL if full else NUM_BRIEF:
            need = num_len(p) if 1 <= p <= 77 else 10
            yield (need, 0, p, s)
            if full:
                yield (need - 1, 0, p, s)
    elif dst in ("char", "varchar"):
        n = len(text_of(x))
        if full:
            rooms = sorted({-1, 0, 1, 2, n - 1, n, n + 1, n + 2, 24, 25, 30})
            flag_sets = CHAR_FLAGS if dst == "char" else [0, NULLTERM | PADBLANK]
        else:
            rooms = [n - 1, n, 30]
            flag_sets = [NULLTERM, PADBLANK | RIGHT] if dst == "char" else [0]
        for room in rooms:
            for f in flag_sets:
                yield (room, f, 0, 0)
    else:
        yield (0, 0, 0, 0)


def main():
    rng = random.Random(104)
    rows = []
    for src in SOURCES:
        for i, (raw, x) in enumerate(values_of(src, rng)):
            full = i % 12 == 0 or math.isnan(x) or math.isinf(x) or x == 0
            for dst in DESTS:
                for m, flags, p, s in formats(dst, x, full):
                    pat, length, rc = model(src, raw, x, dst, m, flags, p, s)
                    rows.append(f'    {{"kelnb_{src}to{dst}", "{raw.hex()}", 0, 0, {m}, {flags}, {p}, {s}, '
                                f'"{pat}", {length}, {rc}}},')
    check = sys.argv[1] == "--check"
    path = sys.argv[-1]
    out = io.StringIO()
    out.write("// generated by tools/mknbflt_cases.py, do not edit\n")
    out.write("// member, source bytes, source length, destination token, maximum length,\n")
    out.write("// flags, precision, scale, expected bytes (?? open, ee untouched), length,\n// code\n")
    out.write("#pragma once\n#include \"nbconv_case.h\"\n\n")
    out.write("static const NbCase kNbFltCases[] = {\n")
    out.write("\n".join(rows))
    out.write("\n};\n")
    if check:
        with open(path, encoding="utf-8") as f:
            if f.read() != out.getvalue():
                sys.exit(f"{path} is not what tools/mknbflt_cases.py writes")
        return
    with open(path, "w", encoding="utf-8") as f:
        f.write(out.getvalue())
    print(len(rows), "cases")


if __name__ == "__main__":
    main()
