#!/usr/bin/env python3
"""Writes tests/legacy/nbmnum_cases.h: the expected results of the no-bounds
members whose source is 4- or 8-byte money or an exact numeric, from a model
of their rules written here with Python's exact numbers: money is a count of
ten-thousandths held as an int, an exact numeric a Fraction; rounding half
away from zero and truncation are done on Fractions (the Decimal rounding
modes ROUND_HALF_UP and ROUND_DOWN), floats are the Fraction correctly
rounded (float(Fraction) for doubles, an explicit round-half-even to 24 bits
for singles) and packed with struct.

usage: mknbmnum_cases.py OUTPUT
       mknbmnum_cases.py --check OUTPUT   (exit 1 when OUTPUT is not current)

Each case: member, source bytes, source length, source precision and scale,
style word, options, format flags, maximum length, destination precision and
scale, the expected destination bytes ("??" open, "ee" untouched, every byte
after the pattern untouched), the destination length (12345: untouched) and
the code.
"""
import io
import random
import struct
import sys
from fractions import Fraction

from exactmodel import f32, quantize, rha, trunc

UNTOUCHED = 12345
NULLTERM, PADZERO, PADBLANK, RIGHT = 1, 2, 4, 8
ROUND = 1
FLT_MAX = Fraction((2**24 - 1) * 2**104)

INTS = {
    "i1": ("<B", 0, 255),
    "i2": ("<h", -2**15, 2**15 - 1),
    "i4": ("<i", -2**31, 2**31 - 1),
    "i8": ("<q", -2**63, 2**63 - 1),
    "ui2": ("<H", 0, 2**16 - 1),
    "ui4": ("<I", 0, 2**32 - 1),
    "ui8": ("<Q", 0, 2**64 - 1),
}
DESTS = ["bit", "i1", "i2", "i4", "i8", "ui2", "ui4", "ui8", "flt4", "flt8", "num", "mny4", "money", "char",
         "varchar"]


def hexs(b):
    return b.hex()


def getlen(p):
    return 1 + ((10**p - 1).bit_length() + 7) // 8


# ---- Values of the sources --------------------------------------------------------

def money_bytes(src, count):
    if src == "mny4":
        return struct.pack("<i", count)
    return struct.pack("<iI", count >> 32, count & 0xFFFFFFFF)


def num_bytes(value, p, s, neg_zero=False):
    """Sign byte and magnitude of value (a Fraction with at most s decimals)."""
    mag = abs(value) * 10**s
    assert mag.denominator == 1
    n = getlen(p)
    sign = 1 if value < 0 or neg_zero else 0
    return bytes([sign]) + int(mag).to_bytes(n - 1, "big")


# ---- Texts --------------------------------------------------------------------------

def money_text(count, style):
    group = (style & 0xFF) == 1
    dec = style >> 8
    dec = 2 if dec == 0 else min(dec, 4)
    q = rha(Fraction(count, 10000), dec)
    # The sign is the value's, also where the rounded digits are all 0.
    neg = count < 0
    units = abs(q) * 10**dec
    digits = str(int(units)).rjust(dec + 1, "0")
    whole, frac = digits[:-dec], digits[-dec:]
    if group:
        parts = []
        while len(whole) > 3:
            parts.insert(0, whole[-3:])
            whole = whole[:-3]
        parts.insert(0, whole)
        whole = ",".join(parts)
    return ("-" if neg else "") + whole + "." + frac


def num_text(value, s, neg_zero=False):
    mag = int(abs(value) * 10**s)
    digits = str(mag).rjust(s + 1, "0")
    text = digits if s == 0 else digits[:-s] + "." + digits[-s:]
    return ("-" if value < 0 else "") + text


# ---- The finisher and the text rules ---------------------------------------------------

def place(text, m, flags, align):
    """The start of the text that fits, where the member puts it: (bytes of
    the room as a list of hex pairs, count)."""
    m = max(0, m)
    k = min(len(text), m)
    out = ["ee"] * m
    at = m - k if align and (flags & (PADBLANK | RIGHT)) == (PADBLANK | RIGHT) else 0
    for i in range(k):
        out[at + i] = "%02x" % text[i]
    return out, k


def finish(out, n, m, flags):
    """The text finisher over the room `out` holding n bytes: (code, length)."""
    if m < n or (flags & NULLTERM and m == n):
        return -101, n
    if flags & PADZERO:
        if flags & PADBLANK:
            return -106, n
        if m > n:
            for i in range(n, m):
                out[i] = "00"
            return 1, m
        return 1, n
    if flags & PADBLANK:
        if flags & RIGHT and flags & NULLTERM:
            return -106, n
        if m > n:
            if flags & RIGHT:
                for i in range(0, m - n):
                    out[i] = "20"
            else:
                for i in range(n, m):
                    out[i] = "20"
            if flags & NULLTERM:
                out[m - 1] = "00"
            return 1, m
        return 1, n
    if flags & NULLTERM:
        out[n] = "00"
        return 1, n + 1
    return 1, n


def trimmed(out):
    s = "".join(out)
    while s.endswith("ee"):
        s = s[:-2]
    return s


def money_char(text, m, flags):
    out, k = place(text, m, flags, True)
    if k < len(text):
        return trimmed(out), k, -101
    if flags & (NULLTERM | PADZERO | PADBLANK) == 0:
        return trimmed(out), k, 1
    code, length = finish(out, k, m, flags)
    return trimmed(out), length, code


def money_varchar(text, m):
    out, k = place(text, m, 0, False)
    return trimmed(out), k, (-101 if k < len(text) else 1)


def cut_code(text, m):
    at = text.find(b".")
    at = len(text) if at < 0 else at
    return -113 if at <= m else -101


def num_char(text, m, flags):
    n = len(text)
    out, k = place(text, m, flags, True)
    if n <= max(0, m) and flags & (NULLTERM | PADZERO | PADBLANK) == 0:
        return trimmed(out), k, 1
    code, length = finish(out, k, m, flags)
    if code == 1 and n > m:
        code = cut_code(text, m)
    return trimmed(out), length, code


def num_varchar(text, m):
    out, k = place(text, m, 0, False)
    return trimmed(out), k, (1 if len(text) <= max(0, m) else cut_code(text, max(0, m)))


# ---- Cases -----------------------------------------------------------------------------

def row(member, src, src_len=0, sp=0, ss=0, style=0, options=0, flags=0, m=0, p=0, s=0, expect="", length=0,
        code=1):
    return (f'    {{"{member}", "{hexs(src)}", {src_len}, {sp}, {ss}, {style}, {options}, {flags}, {m}, {p}, '
            f'{s}, "{expect}", {length}, {code}}},')


def int_result(fmt, v):
    return hexs(struct.pack(fmt, v))


# Money into the integer columns.
def money_to_int(src, d, count):
    fmt, lo, hi = INTS[d]
    size = struct.calcsize(fmt)
    t = int(rha(Fraction(count, 10000)))
    if d in ("ui2", "ui4", "ui8") and count < 0:
        return "", size, -101
    if d == "i8" or d == "ui8":
        return int_result(fmt, t), size, 1
    if d == "i4":
        return int_result(fmt, min(max(t, lo), hi)), 4, (1 if lo <= t <= hi else -101)
    if d == "ui4":
        return int_result(fmt, min(t, hi)), 4, (1 if t <= hi else -101)
    # i1, i2, ui2: a temporary of 32 bits first
    tlo, thi = (0, 2**32 - 1) if d == "ui2" else (-2**31, 2**31 - 1)
    if not tlo <= t <= thi:
        return "", size, -101
    if t < lo:
        return int_result(fmt, lo), size, -101
    if t > hi:
        return int_result(fmt, hi), size, -101
    return int_result(fmt, t), size, 1


def money_to_num(src, count, p, s, m, options):
    if not 1 <= p <= 77:
        return "", m, -103
    if s > 77:
        return "", m, -104
    need = getlen(p)
    if m < need:
        return "", m, -101
    x = Fraction(count, 10000)
    rounding = src == "money" or options & ROUND
    q = rha(x, s) if rounding else trunc(x, s)
    lost = q != x
    if abs(q) * 10**s >= 10**p:
        if src == "money":
            top = Fraction(10**p - 1, 10**s)
            return hexs(num_bytes(-top if count < 0 else top, p, s)), m, -101
        return "??" * need, m, -101
    return hexs(num_bytes(q, p, s)), m, (-113 if lost and not rounding else 1)


def money_cell(src, d, count, style=0, options=0, flags=0, m=0, p=0, s=0):
    """(expect, length, code) of one money cell."""
    if d == "bit":
        return hexs(bytes([1 if count else 0])), 1, 1
    if d in INTS:
        return money_to_int(src, d, count)
    x = Fraction(count, 10000)
    if d == "flt4":
        return hexs(f32(x)), 4, 1
    if d == "flt8":
        return hexs(struct.pack("<d", float(x))), 8, 1
    if d == "num":
        return money_to_num(src, count, p, s, m, options)
    if d == "mny4":
        c = min(max(count, -2**31), 2**31 - 1)
        return hexs(struct.pack("<i", c)), 4, (1 if c == count else -101)
    if d == "money":
        return hexs(money_bytes("money", count)), 8, 1
    text = money_text(count, style).encode()
    if d == "char":
        return money_char(text, m, flags)
    return money_varchar(text, m)


def num_to_int(d, v):
    fmt, lo, hi = INTS[d]
    size = struct.calcsize(fmt)
    t = int(trunc(v))
    if d in ("i8", "ui8"):
        if d == "ui8" and v < 0:
            return int_result(fmt, 0), 8, -102
        if t > hi:
            return int_result(fmt, hi), 8, -101
        if t < lo:
            return int_result(fmt, lo), 8, -102
        return int_result(fmt, t), 8, (-113 if t != v else 1)
    if v > hi:
        return int_result(fmt, hi), size, -101
    if v < lo:
        return int_result(fmt, lo), size, -101
    return int_result(fmt, t), size, (-113 if t != v else 1)


def num_to_num(v, neg, p, s, m, options, sp):
    length = getlen(p) if 1 <= p <= 77 else UNTOUCHED
    if not 1 <= p <= 77:
        return "", length, -103
    if s > 77:
        return "", length, -104
    need = getlen(p)
    if m < need:
        return "", length, -101
    rounding = options & ROUND
    q = rha(v, s) if rounding else trunc(v, s)
    if abs(q) * 10**s >= 10**p:
        return "", length, -101
    return hexs(num_bytes(q, p, s)), length, (-113 if q != v and not rounding else 1)


def num_cell(d, v, s_src, flags=0, m=0, p=0, s=0, options=0, sp=0):
    if d == "bit":
        return hexs(bytes([1 if v else 0])), 1, 1
    if d in INTS:
        return num_to_int(d, v)
    if d == "flt8":
        return hexs(struct.pack("<d", float(v))), 8, 1
    if d == "flt4":
        dv = float(v)
        if abs(dv) > float(FLT_MAX):
            return hexs(struct.pack("<f", -float(FLT_MAX) if v < 0 else float(FLT_MAX))), 4, -101
        return hexs(f32(v)), 4, 1
    if d == "num":
        return num_to_num(v, v < 0, p, s, m, options, sp)
    if d in ("mny4", "money"):
        c = int(rha(v * 10000))
        size = 4 if d == "mny4" else 8
        if not -2**63 <= c < 2**63:
            return "", size, -101
        if d == "money":
            return hexs(money_bytes("money", c)), 8, 1
        cc = min(max(c, -2**31), 2**31 - 1)
        return hexs(struct.pack("<i", cc)), 4, (1 if cc == c else -101)
    text = num_text(v, s_src).encode()
    if d == "char":
        return num_char(text, m, flags)
    return num_varchar(text, m)


MNY4_COUNTS = [0, 1, -1, 4999, 5000, -5000, 5001, -4999, 15000, -15000, 24999, 2**31 - 1, -2**31,
               2555000, 2554999, 2555001, -5001, 327675000, 327675001, -327685000, -327685001,
               655355000, 655354999, 12345, -12345, 9999, -10000]
MONEY_COUNTS = MNY4_COUNTS + [2**63 - 1, -2**63, 2**31 * 10000 - 5000, 2**31 * 10000 - 5001,
                              -2**31 * 10000 - 5000, -2**31 * 10000 - 5001, 2**32 * 10000 - 5001,
                              2**32 * 10000 - 5000, 12345678910000, 1234567891000, -1234567891000,
                              9007199254740993, 2**53 + 1, 2**62 + 1, 9999999999999999, -9999999999999999]

NUM_PS = [(1, 0), (2, 1), (5, 2), (10, 0), (10, 4), (19, 0), (20, 0), (30, 4), (38, 10), (3, 5), (77, 0), (77, 77),
          (77, 40)]


def money_rows(rng):
    rows = []
    for src, counts in (("mny4", MNY4_COUNTS), ("money", MONEY_COUNTS)):
        counts = list(counts)
        lim = 2**31 if src == "mny4" else 2**63
        for _ in range(12):
            counts.append(rng.randrange(-lim, lim))
            counts.append(rng.randrange(-10**rng.randrange(1, 9), 10**rng.randrange(1, 9)))
        for d in DESTS:
            member = f"kelnb_{src}to{d}"
            for c in counts:
                if src == "mny4" and not -2**31 <= c < 2**31:
                    continue
                b = money_bytes(src, c)
                if d == "num":
                    for p, s in ((1, 0), (5, 2), (10, 4), (19, 0), (3, 5), (77, 40)):
                        for options in (0, ROUND):
                            m = getlen(p)
                            e, ln, code = money_cell(src, d, c, options=options, m=m, p=p, s=s)
                            rows.append(row(member, b, options=options, m=m, p=p, s=s, expect=e, length=ln,
                                            code=code))
                elif d in ("char", "varchar"):
                    for style in (0, 0x0100, 0x0301, 0x0401, 0x0901):
                        text = money_text(c, style)
                        for m in sorted({len(text) - 1, len(text), 40}):
                            for flags in ((0,) if d == "varchar" else (0, 1, 12)):
                                e, ln, code = money_cell(src, d, c, style=style, flags=flags, m=m)
                                rows.append(row(member, b, style=style, flags=flags, m=m, expect=e, length=ln,
                                                code=code))
                else:
                    e, ln, code = money_cell(src, d, c)
                    rows.append(row(member, b, expect=e, length=ln, code=code))
        # The numeric destination's own checks.
        for p, s, m in ((0, 0, 10), (78, 0, 10), (255, 0, 10), (10, 78, 6), (10, 0, 5)):
            e, ln, code = money_cell(src, "num", 10000, m=m, p=p, s=s)
            rows.append(row(f"kelnb_{src}tonum", money_bytes(src, 10000), m=m, p=p, s=s, expect=e, length=ln,
                            code=code))
        # Every flag combination, and rooms of 0 and below.
        for flags in range(16):
            for m in (-3, 0, 3, 4, 5, 12):
                e, ln, code = money_cell(src, "char", 12345, flags=flags, m=m)
                rows.append(row(f"kelnb_{src}tochar", money_bytes(src, 12345), flags=flags, m=m, expect=e,
                                length=ln, code=code))
    return rows


def num_values(rng, p, s):
    top = 10**p - 1
    mags = {0, 1, 5, top, top // 2, 10**s // 2, 10**s, 10**s - 1, 10**s + 1, 10**s * 3 // 2, 10**s * 255,
            10**s * 255 + 10**s // 2, 10**s * 256, 10**s * 32767, 10**s * 32768, 10**s * 32768 + 1,
            10**s * (2**31) + 10**s // 2, 10**s * (2**31 - 1), 10**s * 65535, 10**s * 65536,
            10**s * (2**32 - 1), 10**s * 2**63, 10**s * (2**63 - 1), 10**s * (2**64 - 1), 10**s * 2**64,
            10**s * 922337203685477 + 10**s // 2}
    for _ in range(3):
        mags.add(rng.randrange(0, top + 1))
        mags.add(rng.randrange(0, 10**rng.randrange(1, p + 1)))
    return sorted(m for m in mags if m <= top)


def num_rows(rng):
    rows = []
    for sp, ss in NUM_PS:
        values = num_values(rng, sp, ss)
        n = getlen(sp)
        for mag in values:
            for neg in (False, True):
                if neg and mag == 0:
                    continue
                v = Fraction(-mag if neg else mag, 10**ss)
                b = num_bytes(v, sp, ss)
                for d in DESTS:
                    member = f"kelnb_numto{d}"
                    if d == "num":
                        for p, s in ((sp, ss), (10, 2), (5, 4), (3, 5)):
                            for options in (0, ROUND):
                                m = getlen(p)
                                e, ln, code = num_cell(d, v, ss, m=m, p=p, s=s, options=options)
                                rows.append(row(member, b, n, sp, ss, options=options, m=m, p=p, s=s, expect=e,
                                                length=ln, code=code))
                    elif d in ("char", "varchar"):
                        text = num_text(v, ss)
                        point = text.find(".")
                        rooms = {len(text) - 1, len(text), 90}
                        if point >= 0:
                            rooms |= {point - 1, point}
                        for m in sorted(r for r in rooms if r >= 0):
                            for flags in ((0,) if d == "varchar" else (0, 1, 12)):
                                e, ln, code = num_cell(d, v, ss, flags=flags, m=m)
                                rows.append(row(member, b, n, sp, ss, flags=flags, m=m, expect=e, length=ln,
                                                code=code))
                    else:
                        e, ln, code = num_cell(d, v, ss)
                        rows.append(row(member, b, n, sp, ss, expect=e, length=ln, code=code))
    # Sources outside the type's domain: nothing written, numtonum's length set.
    zero = bytes(3)
    for sp, ss, n in ((0, 0, 3), (78, 0, 3), (255, 0, 3), (5, 78, 3), (5, 0, 1), (5, 0, 34), (5, 0, -1)):
        for d in DESTS:
            ln = getlen(10) if d == "num" else UNTOUCHED
            rows.append(row(f"kelnb_numto{d}", zero, n, sp, ss, m=getlen(10), p=10, s=2, expect="", length=ln,
                            code=-107))
    # The destination's checks after a valid source.
    for p, s, m in ((0, 0, 10), (78, 0, 10), (10, 78, 6), (10, 0, 5)):
        e, ln, code = num_cell("num", Fraction(1), 0, m=m, p=p, s=s)
        rows.append(row("kelnb_numtonum", bytes([0, 1]), 2, 1, 0, m=m, p=p, s=s, expect=e, length=ln, code=code))
    # Every flag combination, and rooms of 0 and below.
    b = num_bytes(Fraction(-12345, 100), 5, 2)
    for flags in range(16):
        for m in (-3, 0, 3, 4, 5, 7, 12):
            e, ln, code = num_cell("char", Fraction(-12345, 100), 2, flags=flags, m=m)
            rows.append(row("kelnb_numtochar", b, len(b), 5, 2, flags=flags, m=m, expect=e, length=ln, code=code))
    return rows


def main():
    check = sys.argv[1] == "--check"
    path = sys.argv[-1]
    out = io.StringIO()
    out.write("// generated by tools/mknbmnum_cases.py, do not edit\n")
    out.write("// member, source bytes, source length, source precision, scale, style, options,\n")
    out.write("// flags, maximum length, precision, scale, expected bytes (?? open, ee untouched),\n")
    out.write("// length, code\n")
    out.write("#pragma once\n#include \"nbmnum_case.h\"\n\n")
    out.write("static const NbMnCase kNbMnCases[] = {\n")
    rows = money_rows(random.Random(105)) + num_rows(random.Random(77))
    out.write("\n".join(rows))
    out.write("\n};\n")
    if check:
        with open(path, encoding="utf-8") as f:
            if f.read() != out.getvalue():
                print(f"{path} is not what tools/mknbmnum_cases.py writes", file=sys.stderr)
                return 1
        return 0
    with open(path, "w", encoding="utf-8") as f:
        f.write(out.getvalue())
    return 0


if __name__ == "__main__":
    sys.exit(main())
