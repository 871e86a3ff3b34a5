#!/usr/bin/env python3
"""Writes tests/conv/mnyconv_cases.h: the expected results of the members
whose source is 4- or 8-byte money, from a model of their rules written here
with Python's decimal (ROUND_HALF_UP: half away from zero on the value) and
fractions (a float is the exact count over 10000 rounded once to 24 or 53
significant bits, ties to even; the double is checked against float()).

usage: mkmnyconv_cases.py OUTPUT
       mkmnyconv_cases.py --check OUTPUT   (exit 1 when OUTPUT is not current)

Each case has the shape of the integer family's (tests/conv/intconv_case.h):
member, source datatype and bytes, destination datatype, room, flags,
precision and scale, the expected destination bytes ("??" for a byte whose
value is open, every byte after the pattern untouched), the result length
(12345: untouched) and the code.  The values are every limit of every
cell, its neighbours, and a seeded sweep of values around each limit.
"""
import decimal
import io
import os
import random
import struct
import sys
from decimal import Decimal, ROUND_HALF_UP
from fractions import Fraction

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mkintconv_cases import Dest, finish, num_len, CHAR_TYPES, BIN_TYPES, NULLTERM, PADZERO, PADBLANK  # noqa: E402

decimal.getcontext().prec = 120

# name: datatype, size, smallest and largest count of ten-thousandths
SOURCES = {
    "mny4": (15, 4, -2**31, 2**31 - 1),
    "money": (14, 8, -2**63, 2**63 - 1),
}

INTS = {
    "i1": (6, "<B", 0, 255),
    "i2": (7, "<h", -2**15, 2**15 - 1),
    "i4": (8, "<i", -2**31, 2**31 - 1),
    "i8": (30, "<q", -2**63, 2**63 - 1),
    "ui2": (31, "<H", 0, 2**16 - 1),
    "ui4": (32, "<I", 0, 2**32 - 1),
    "ui8": (33, "<Q", 0, 2**64 - 1),
}


def pack(src, count):
    if src == "mny4":
        return struct.pack("<i", count)
    return struct.pack("<iI", count >> 32, count & 0xFFFFFFFF)


def value(count):
    return Decimal(count) / 10000


def whole(count):
    """The value rounded half away from zero to a whole unit."""
    return int(value(count).quantize(Decimal(1), rounding=ROUND_HALF_UP))


def round_fraction(x, bits):
    """x rounded to `bits` significant bits, ties to even (x a Fraction)."""
    if x == 0:
        return Fraction(0)
    sign = -1 if x < 0 else 1
    a = abs(x)
    e = 0
    while a * Fraction(2) ** e >= 2**bits:
        e -= 1
    while a * Fraction(2) ** e < 2**(bits - 1):
        e += 1
    scaled = a * Fraction(2) ** e
    q = scaled.numerator // scaled.denominator
    r = scaled - q
    if r > Fraction(1, 2) or (r == Fraction(1, 2) and q & 1):
        q += 1
    return sign * Fraction(q) / Fraction(2) ** e


def money_text(count, decimals):
    v = value(count).quantize(Decimal(1).scaleb(-decimals), rounding=ROUND_HALF_UP)
    text = format(abs(v), "f")
    return ("-" if count < 0 else "") + text


def decimals_of(p):
    return 2 if p <= 0 else min(p, 4)


def model(src, count, raw, dkind, m, flags, p, s):
    """(pattern, result length, code) of one call."""
    d = Dest()
    if dkind == "bit":
        d.put(0, bytes([1 if count != 0 else 0]))
        return d.pattern(), 1, 1
    if dkind in INTS:
        _, code, lo, hi = INTS[dkind]
        size = struct.calcsize(code)
        if dkind.startswith("ui"):
            if count < 0:
                if dkind == "ui8":
                    d.put(0, bytes(8))
                    return d.pattern(), 0, -105
                return d.pattern(), size, -101
            t = whole(count)
            if dkind == "ui2" and t > 2**32 - 1:
                return d.pattern(), size, -101
        else:
            t = whole(count)
            if dkind in ("i1", "i2") and not -2**31 <= t <= 2**31 - 1:
                return d.pattern(), size, -101
        if t > hi:
            d.put(0, struct.pack(code, hi))
            return d.pattern(), size, -101
        if t < lo:
            d.put(0, struct.pack(code, lo))
            return d.pattern(), size, -101
        d.put(0, struct.pack(code, t))
        return d.pattern(), size, 1
    if dkind in ("flt4", "flt8"):
        bits, code = (24, "<f") if dkind == "flt4" else (53, "<d")
        exact = Fraction(count, 10000)
        f = float(round_fraction(exact, bits))
        if dkind == "flt8":
            assert f == float(exact), count  # Python's own correctly rounded quotient
        d.put(0, struct.pack(code, f))
        return d.pattern(), struct.calcsize(code), 1
    if dkind == "num":
        if p < 1 or p > 77:
            return "", 35, -103
        if s < 0 or s > 77:
            return "", 35, -104
        sb = s
        d.put(0, bytes([p, sb]))
        n = num_len(p)
        mag = int((abs(value(count)) * Decimal(10) ** sb).quantize(Decimal(1), rounding=ROUND_HALF_UP))
        if mag >= 10**p:
            d.open(2, n)
            return d.pattern(), 35, -101
        d.put(2, bytes([1 if count < 0 and mag != 0 else 0]) + mag.to_bytes(n - 1, "big"))
        return d.pattern(), 35, 1
    if dkind == "mny4":
        c, code = count, 1
        if c > 2**31 - 1:
            c, code = 2**31 - 1, -101
        elif c < -2**31:
            c, code = -2**31, -101
        d.put(0, struct.pack("<i", c))
        return d.pattern(), 4, code
    if dkind == "money":
        d.put(0, pack("money", count))
        return d.pattern(), 8, 1
    if dkind == "char":
        text = money_text(count, decimals_of(p)).encode()
        n = len(text)
        rl = min(n, m)
        d.put(0, text[:rl])
        code, rl = finish(d, n, m, flags, rl)
        return d.pattern(), rl, code
    if dkind == "varchar":
        text = money_text(count, 2).encode()
        d.put(0, struct.pack("<h", len(text)) + text)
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


# Counts of ten-thousandths at the edges of the rules: rounding halves, the
# integer destinations' limits and their halves, the 4-byte range, the
# counts that floats hold exactly, the 8-byte limits.
def halves(units):
    c = units * 10000
    return [c - 5001, c - 5000, c - 4999, c, c + 4999, c + 5000, c + 5001]


LIMITS = sorted({0, 1, 4999, 5000, 5001, 9999, 10000, 24950, 24951, 25000, 12345, 12350, 123456789,
                 *halves(1), *halves(2), *halves(255), *halves(256), *halves(32767), *halves(32768),
                 *halves(65535), *halves(65536), *halves(2**31 - 1), *halves(2**31), *halves(2**32 - 1),
                 *halves(2**32), 2**24 - 1, 2**24, 2**24 + 1, 2**24 + 3, 2**31 - 1, 2**31, 2**53 - 1, 2**53,
                 2**53 + 1, 2**53 + 3, 2**62, 10**18, 2**63 - 2, 2**63 - 1, 2**63})


def values_of(src, rng):
    lo, hi = SOURCES[src][2], SOURCES[src][3]
    vals = set()
    for limit in LIMITS:
        for x in (limit, -limit):
            for delta in (-1, 0, 1):
                vals.add(x + delta)
            spread = max(2, abs(x) >> 20)
            vals.add(x + rng.randint(-spread, spread))
    vals.update(rng.randint(lo, hi) for _ in range(12))
    return sorted(x for x in vals if lo <= x <= hi)


DEST_ORDER = ["bit", "i1", "i2", "i4", "i8", "flt4", "flt8", "num", "mny4", "money", "char", "bin", "varchar",
              "varbin", "ui2", "ui4", "ui8"]
DEST_TYPE = {"bit": 11, "flt4": 9, "flt8": 10, "num": 16, "mny4": 15, "money": 14, "varchar": 18, "varbin": 19,
             **{k: t[0] for k, t in INTS.items()}}
NUM_FULL = [(1, 0), (4, 2), (3, 2), (5, 0), (10, 6), (19, 4), (19, 0), (20, 4), (21, 2), (38, 10), (77, 0),
            (77, 60), (77, 77), (0, 0), (78, 0), (-1, 0), (-2562, 0), (10, 78), (10, -1), (10, -2562), (20, -3)]
NUM_BRIEF = [(4, 2), (19, 4), (10, -1)]
PRECISIONS = [-3, 0, 1, 2, 3, 4, 9]


def formats(src, dkind, count, full):
    """(destination datatype, room, flags, precision, scale) of the calls."""
    t = DEST_TYPE.get(dkind)
    if dkind == "i8":
        yield (20, 0, 0, 0, 0)
        yield (30, 0, 0, 0, 0)
    elif dkind == "num":
        for p, s in NUM_FULL if full else NUM_BRIEF:
            yield (17 if p == 3 else 16, 0, 0, p, s)
    elif dkind == "char":
        for i, p in enumerate(PRECISIONS if full else [0, 4]):
            n = len(money_text(count, decimals_of(p)))
            rooms = sorted({0, 1, n - 1, n, n + 1, n + 3, 32} - {-1}) if full else [n - 1, n, n + 1]
            flag_sets = [0, NULLTERM, PADZERO, PADBLANK, PADBLANK | NULLTERM, PADZERO | PADBLANK] if full \
                else [NULLTERM, PADBLANK]
            for j, room in enumerate(rooms):
                for f in flag_sets:
                    yield (CHAR_TYPES[(i + j + f) % len(CHAR_TYPES)], room, f, p, 0)
    elif dkind == "bin":
        size = SOURCES[src][1]
        for i, room in enumerate(sorted({0, size - 1, size, size + 3}) if full else [size + 3]):
            for f in (0, PADZERO) if full else (PADZERO,):
                yield (BIN_TYPES[(i + f) % 3], room, f, 0, 0)
    elif dkind == "varchar":
        yield (t, 0, 0, 4, 0)  # the precision is not read
    else:
        yield (t, 0, 0, 0, 0)


def main():
    rng = random.Random(141)
    rows = []
    for src, (stype, size, lo, hi) in SOURCES.items():
        vals = values_of(src, rng)
        full = set(vals[:: max(1, len(vals) // 12)]) | {lo, hi, 0, -1, 1, 24950, -5000}
        for count in vals:
            raw = pack(src, count)
            for dkind in DEST_ORDER:
                member = f"keln_{src}to{dkind}"
                for dtype, m, flags, p, s in formats(src, dkind, count, count in full):
                    pat, rl, rc = model(src, count, raw, dkind, m, flags, p, s)
                    rows.append(f'    {{"{member}", {stype}, "{raw.hex()}", {dtype}, {m}, {flags}, {p}, {s}, '
                                f'"{pat}", {rl}, {rc}}},')
    check = sys.argv[1] == "--check"
    path = sys.argv[-1]
    out = io.StringIO()
    out.write("// generated by tools/mkmnyconv_cases.py, do not edit\n")
    out.write("// member, source datatype, source bytes, destination datatype, room, flags,\n")
    out.write("// precision, scale, expected bytes (?? open), result length, code\n")
    out.write("#pragma once\n#include \"intconv_case.h\"\n\n")
    out.write("static const IntCase kMnyCases[] = {\n")
    out.write("\n".join(rows))
    out.write("\n};\n")
    if check:
        with open(path, encoding="utf-8") as f:
            if f.read() != out.getvalue():
                sys.exit(f"{path} is not what tools/mkmnyconv_cases.py writes")
        return
    with open(path, "w", encoding="utf-8") as f:
        f.write(out.getvalue())
    print(len(rows), "cases")


if __name__ == "__main__":
    main()
