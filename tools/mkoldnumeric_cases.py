#!/usr/bin/env python3
"""Writes tests/legacy/oldnumeric_cases.h: the expected results of the older
interface's exact-numeric members, from a model of their rules written here
with Python's exact numbers.  An exact numeric is a Fraction; truncation and
rounding half away from zero are the Decimal modes ROUND_DOWN and
ROUND_HALF_UP on it; doubles are the Fraction correctly rounded
(float(Fraction)), singles an explicit round-half-even to 24 bits; text is
the sign, the integer digits (at least one) and all the scale digits.

usage: mkoldnumeric_cases.py OUTPUT
       mkoldnumeric_cases.py --check OUTPUT   (exit 1 when OUTPUT is not current)

Each case: member, source bytes, source length, destination length,
precision, scale, the expected destination bytes from offset 0 ("??" open,
"ee" untouched; every byte after the pattern untouched) and the result.
"""
import io
import random
import struct
import sys
from decimal import Decimal
from fractions import Fraction

import casegen
from exactmodel import f32, quantize, rha, trunc

FROM_SOURCE = -2562
FLT_MAX = Fraction((2**24 - 1) * 2**104)
UNTOUCHED = "ee"
OVERFLOW, UNDERFLOW, SYNTAX, DOMAIN, PRECISION, SCALE = -1, -2, -3, -6, -7, -8
TRUNCATED = -113


def getlen(p):
    return 1 + ((10**p - 1).bit_length() + 7) // 8


def valid_ps(p, s):
    return 1 <= p <= 77 and 0 <= s <= 77


def num_array(value, p, s):
    """The 33-byte array of value (at most s decimals) at precision p."""
    mag = abs(value) * 10**s
    assert mag.denominator == 1
    n = getlen(p)
    b = bytes([1 if value < 0 else 0]) + int(mag).to_bytes(n - 1, "big")
    return b + bytes(33 - n)


def num_record(value, p, s):
    return bytes([p, s]) + num_array(value, p, s)


def fits(value, p, s):
    return abs(value) * 10**s < 10**p


def num_text(value, s):
    units = abs(value) * 10**s
    digits = str(int(units)).rjust(s + 1, "0")
    text = digits[:len(digits) - s] + ("." + digits[-s:] if s > 0 else "")
    return ("-" if value < 0 else "") + text


def le16(n):
    return struct.pack("<h", n)


class Case:
    def __init__(self, member, src, srclen=None, dstlen=0, p=0, s=0, expect="", code=0, note=""):
        self.member, self.src = member, src
        self.srclen = len(src) if srclen is None else srclen
        self.dstlen, self.p, self.s, self.expect, self.code, self.note = dstlen, p, s, expect, code, note

    def line(self):
        c = f'    {{"{self.member}", "{self.src.hex()}", {self.srclen}, {self.dstlen}, {self.p}, {self.s}, ' \
            f'"{self.expect}", {self.code}}},'
        return c + (f"  // {self.note}" if self.note else "")


# ---- Destinations from a numeric -----------------------------------------------

INTS = {"i1": ("<B", 0, 255), "i2": ("<h", -2**15, 2**15 - 1), "i4": ("<i", -2**31, 2**31 - 1)}


def from_num(dest, value, p, s, dstlen=0):
    """(expected bytes, result) of kel_numto<dest> of value at p, s."""
    if dest == "bit":
        return ("01" if value != 0 else "00"), 1
    if dest in INTS:
        fmt, lo, hi = INTS[dest]
        size = struct.calcsize(fmt)
        if lo == 0 and value < 0:
            return struct.pack(fmt, 0).hex(), OVERFLOW
        # the value itself is compared with the limits, then truncated
        t = int(trunc(value))
        if value > hi:
            return struct.pack(fmt, hi).hex(), OVERFLOW
        if value < lo:
            return struct.pack(fmt, lo).hex(), OVERFLOW
        return struct.pack(fmt, t).hex(), size
    if dest == "flt8":
        return struct.pack("<d", float(value)).hex(), 8
    if dest == "flt4":
        if abs(float(value)) > FLT_MAX:
            return struct.pack("<f", -float(FLT_MAX) if value < 0 else float(FLT_MAX)).hex(), OVERFLOW
        return f32(value).hex(), 4
    if dest in ("mny4", "mny") and not -2**63 <= int(rha(value, 4) * 10000) < 2**63:
        return "", OVERFLOW  # beyond 8-byte money: nothing written
    if dest == "mny4":
        c = int(rha(value, 4) * 10000)
        if c > 2**31 - 1 or c < -2**31:
            return struct.pack("<i", -2**31 if value < 0 else 2**31 - 1).hex(), OVERFLOW
        return struct.pack("<i", c).hex(), 4
    if dest == "mny":
        c = int(rha(value, 4) * 10000)
        assert -2**63 <= c < 2**63
        return struct.pack("<iI", c >> 32, c & 0xFFFFFFFF).hex(), 8
    text = num_text(value, s)
    n = len(text)
    if dest == "char":
        if dstlen < -1:
            return "", OVERFLOW
        if dstlen == -1:
            return text.encode().hex(), n
        if n > dstlen:
            return text[:dstlen].encode().hex(), OVERFLOW
        return text.ljust(dstlen).encode().hex(), n
    if dest in ("string", "ntbstring"):
        room = None if dstlen < 1 else dstlen - 1
        if room is not None and n > room:
            return text[:room].encode().hex(), OVERFLOW
        if dest == "string" and room is not None:
            return (text.ljust(room) + "\0").encode().hex(), n
        return (text + "\0").encode().hex(), n
    if dest == "varychar":
        if dstlen < -1:
            return "", OVERFLOW
        if dstlen == -1 or n <= dstlen:
            return (le16(n) + text.encode()).hex(), n
        if dstlen == 0:
            return le16(0).hex(), OVERFLOW
        return (le16(1) + b"*" + text[1:dstlen].encode()).hex(), OVERFLOW
    raise ValueError(dest)


def num_to_num(value, sp, ss, p, s):
    """kel_numtonum of value (precision sp, scale ss) to p, s."""
    if p == FROM_SOURCE or not 1 <= p <= 77:
        return "", PRECISION
    if s == FROM_SOURCE or not 0 <= s <= 77:
        return bytes([p]).hex(), SCALE
    t = trunc(value, s)
    if not fits(t, p, s):
        return bytes([p, s]).hex(), OVERFLOW
    n = getlen(p)
    body = bytes([p, s]) + num_array(t, p, s)[:n]
    return body.hex(), (TRUNCATED if t != value else 2 + n)


# ---- Numerics from the other types ------------------------------------------------

def to_num(exact, p, s, nan=False):
    """A value (already exact) into a numeric at p, s: the record's first
    2 + getlen(p) bytes, the rest of the array untouched."""
    if not 1 <= p <= 77:
        return "", PRECISION
    if not 0 <= s <= 77:
        return "", SCALE
    if nan:
        return "", DOMAIN
    v = rha(exact, s)
    if not fits(v, p, s):
        return bytes([p, s]).hex() + "??" * getlen(p), OVERFLOW
    return (bytes([p, s]) + num_array(v, p, s)[:getlen(p)]).hex(), 35


def flt_exact(x):
    """The 17-digit text of a double, as the conversion reads it."""
    return Fraction(Decimal("%.17g" % x))


# ---- Rows ---------------------------------------------------------------------------

def rand_num(rng):
    p = rng.choice([1, 2, 3, 5, 9, 10, 18, 19, 20, 38, 77])
    s = rng.randint(0, p)
    mag = rng.randrange(10**rng.randint(0, p))
    v = Fraction(mag, 10**s) * rng.choice([1, -1])
    return v, p, s


def rows_from_num(rng):
    rows = []
    fixed = [
        # Part edge cases and the boundaries of each destination.
        (Fraction(40000), 5, 0),
        (Fraction(-40000), 5, 0),
        (Fraction(32767), 5, 0),
        (Fraction(-32768), 5, 0),
        (Fraction(32767999, 1000), 8, 3),
        (Fraction(-327689, 10), 6, 1),
        (Fraction(255), 3, 0),
        (Fraction(2559, 10), 4, 1),
        (Fraction(-1, 2), 1, 1),
        (Fraction(2**31), 10, 0),
        (Fraction(-2**31), 10, 0),
        (Fraction(-2**31 - 1), 10, 0),
        (Fraction(1250, 100), 4, 2),
        (Fraction(0), 5, 2),
        (Fraction(-5, 100), 3, 2),
        (Fraction(214748, 1) + Fraction(36475, 10**5), 11, 5),
        (Fraction(10**76), 77, 0),
        (Fraction(1, 10**77), 77, 77),
        (Fraction(123456789, 10**4), 9, 4),
        # beyond a limit by a fraction only; beyond 8-byte money
        (Fraction(255999, 1000), 6, 3),
        (Fraction(-65537, 2), 6, 1),
        (Fraction(4294967295, 2), 11, 1),
        (Fraction(-4294967297, 2), 11, 1),
        (Fraction(10**20), 21, 0),
        (Fraction(-10**20), 21, 0),
    ]
    values = fixed + [rand_num(rng) for _ in range(40)]
    for v, p, s in values:
        rec = num_record(v, p, s)
        for dest in ("bit", "i1", "i2", "i4", "flt4", "flt8", "mny4", "mny"):
            e, code = from_num(dest, v, p, s)
            rows.append(Case(f"kel_numto{dest}", rec, 35, 0, 0, 0, e, code))
    # Text at every room around the text's length, and the unbounded ones.
    for v, p, s in [(Fraction(1250, 100), 4, 2), (Fraction(-12345, 1000), 5, 3), (Fraction(0), 3, 1),
                    (Fraction(-7, 10**5), 5, 5), (Fraction(10**77 - 1), 77, 0)] + [rand_num(rng) for _ in range(6)]:
        rec = num_record(v, p, s)
        n = len(num_text(v, s))
        lens = sorted({-3, -2, -1, 0, 1, 2, n - 1, n, n + 1, n + 2, n + 5})
        for dest in ("char", "string", "ntbstring", "varychar"):
            for d in lens:
                e, code = from_num(dest, v, p, s, d)
                rows.append(Case(f"kel_numto{dest}", rec, 35, d, 0, 0, e, code))
    # Rescaling.
    rescale = [(Fraction(1005, 1000), 4, 3, 3, 2), (Fraction(999, 100), 3, 2, 2, 1), (Fraction(-999, 100), 3, 2, 3, 3),
               (Fraction(-1, 1000), 3, 3, 2, 2), (Fraction(12345), 5, 0, 4, 0), (Fraction(12345), 5, 0, 7, 2),
               (Fraction(12345), 5, 0, FROM_SOURCE, 0), (Fraction(12345), 5, 0, 5, FROM_SOURCE),
               (Fraction(12345), 5, 0, 0, 0), (Fraction(12345), 5, 0, 78, 0), (Fraction(12345), 5, 0, 5, 78),
               (Fraction(12345), 5, 0, 5, -1), (Fraction(10**77 - 1), 77, 0, 77, 77)]
    for _ in range(20):
        v, sp, ss = rand_num(rng)
        p = rng.randint(1, 77)
        rescale.append((v, sp, ss, p, rng.randint(0, p)))
    for v, sp, ss, p, s in rescale:
        e, code = num_to_num(v, sp, ss, p, s)
        rows.append(Case("kel_numtonum", num_record(v, sp, ss), 35, 35, p, s, e, code))
    # Sources outside the numeric's own domain.
    for p, s in [(0, 0), (78, 0), (5, 78), (255, 255)]:
        bad = bytes([p, s]) + bytes(33)
        for dest in ("i4", "flt8", "bit"):
            rows.append(Case(f"kel_numto{dest}", bad, 35, 0, 0, 0, "", DOMAIN))
        rows.append(Case("kel_numtonum", bad, 35, 35, 10, 2, "", DOMAIN))
        rows.append(Case("kel_numtochar", bad, 35, 20, 0, 0, "", DOMAIN))
    return rows


def rows_to_num(rng):
    rows = []
    ps = [(5, 2), (1, 0), (10, 0), (3, 3), (77, 0), (0, 0), (78, 0), (5, 80), (5, -1), (FROM_SOURCE, 0),
          (5, FROM_SOURCE), (19, 4), (38, 10)]
    ints = {"i1": ("<B", [0, 1, 99, 255]), "i2": ("<h", [0, -1, 32767, -32768, 123]),
            "i4": ("<i", [0, 7, -2147483648, 2147483647, 99999, 100000, -12345])}
    for src, (fmt, vals) in ints.items():
        for x in vals:
            for p, s in ps:
                e, code = to_num(Fraction(x), p, s)
                rows.append(Case(f"kel_{src}tonum", struct.pack(fmt, x), None, 35, p, s, e, code))
    for b in (0, 1):
        for p, s in [(1, 0), (5, 2), (1, 1), (0, 0)]:
            e, code = to_num(Fraction(b), p, s)
            rows.append(Case("kel_bittonum", bytes([b]), None, 35, p, s, e, code))
    rows.append(Case("kel_bittonum", bytes([2]), None, 35, 5, 0, "", DOMAIN, "a bit byte other than 0 or 1"))
    floats = [0.0, -0.0, 1.5, -2.345, 123.456, 0.125, 1e20, -1e-5, 2.5, -2.5, 0.045, 99999.995, 1e300]
    floats += [rng.uniform(-1e6, 1e6) for _ in range(10)]
    for x in floats:
        for p, s in [(5, 2), (10, 0), (20, 10), (38, 6), (77, 3), (0, 0), (5, 90)]:
            e, code = to_num(flt_exact(x), p, s)
            rows.append(Case("kel_flt8tonum", struct.pack("<d", x), None, 35, p, s, e, code))
            x4 = struct.unpack("<f", struct.pack("<f", x))[0] if abs(x) < 3e38 else None
            if x4 is not None:
                e, code = to_num(flt_exact(x4), p, s)
                rows.append(Case("kel_flt4tonum", struct.pack("<f", x4), None, 35, p, s, e, code))
    rows.append(Case("kel_flt8tonum", struct.pack("<d", float("nan")), None, 35, 10, 2, "", DOMAIN))
    rows.append(Case("kel_flt8tonum", struct.pack("<d", float("inf")), None, 35, 10, 2, "", OVERFLOW))
    counts = [0, 1, -1, 5000, -5000, 15000, 123456789, -2**31, 2**31 - 1, 49999, -50000]
    for c in counts:
        for p, s in [(5, 2), (10, 4), (12, 6), (3, 0), (1, 0), (0, 0), (5, 78)]:
            e, code = to_num(Fraction(c, 10000), p, s)
            rows.append(Case("kel_mny4tonum", struct.pack("<i", c), None, 35, p, s, e, code))
    for c in counts + [2**63 - 1, -2**63, 12345678901234]:
        for p, s in [(5, 2), (19, 4), (25, 8), (3, 0), (0, 0)]:
            e, code = to_num(Fraction(c, 10000), p, s)
            rows.append(Case("kel_moneytonum", struct.pack("<iI", c >> 32, c & 0xFFFFFFFF), None, 35, p, s, e,
                             code))
    return rows


def rows_bytes(rng):
    rows = []
    for v, p, s in [(Fraction(1250, 100), 4, 2), (Fraction(-10**76), 77, 0)] + [rand_num(rng) for _ in range(3)]:
        rec = num_record(v, p, s)
        arr = rec[2:]
        for d in (-1, 0, 1, 2, 32, 33, 34, 40):
            if d < 1:
                e, code = arr.hex(), 33
            elif d < 33:
                e, code = arr[:d].hex(), OVERFLOW
            else:
                e, code = (arr + bytes(d - 33)).hex(), 33
            rows.append(Case("kel_numtobin", rec, 35, d, 0, 0, e, code))
            n = max(0, min(d, 33))
            rows.append(Case("kel_numtovarybin", rec, 35, d, 0, 0, (le16(n) + arr[:n]).hex(),
                             33 if n == 33 else OVERFLOW))
    for n in (1, 2, 32, 33, 34, 40):
        src = bytes(rng.randrange(256) for _ in range(n))
        for p, s in [(10, 3), (77, 77), (1, 0), (0, 0), (78, 0), (5, 78), (5, -1), (FROM_SOURCE, 0)]:
            if valid_ps(p, s):
                k = min(n, 33)
                e, code = (bytes([p, s]) + src[:k] + bytes(33 - k)).hex(), 35
            else:
                e, code = "", (PRECISION if not 1 <= p <= 77 else SCALE)
            rows.append(Case("kel_bintonum", src, n, 35, p, s, e, code))
            rows.append(Case("kel_varybintonum", le16(n) + src, n + 2, 35, p, s, e, code))
    # A negative length word is refused, nothing written; a word above
    # srclen is cut to srclen.
    rows.append(Case("kel_varybintonum", le16(-5) + bytes(8), 10, 35, 10, 3, "", DOMAIN, "a negative length word"))
    rows.append(Case("kel_varybintonum", le16(9) + bytes([1, 2, 3, 4, 5, 6, 7, 8, 9]), 3, 35, 10, 3,
                     (bytes([10, 3, 1, 2, 3]) + bytes(30)).hex(), 35, "a length word above srclen"))
    return rows


def parse_text(text):
    """The value of a plain decimal text (optional blanks before it, a
    sign, digits with at most one point, an optional exponent), or None."""
    import re
    m = re.fullmatch(r" *([+-]?)(\d*)(?:\.(\d*))?(?:[eE]([+-]?\d+))?", text)
    if not m or (m.group(2) == "" and (m.group(3) or "") == ""):
        return None
    digits = m.group(2) + (m.group(3) or "")
    v = Fraction(int(digits), 10**len(m.group(3) or "")) * Fraction(10)**int(m.group(4) or 0)
    return -v if m.group(1) == "-" else v


def text_to_num(text, p, s):
    if not 1 <= p <= 77:
        return "", PRECISION
    if not 0 <= s <= 77:
        return "", SCALE
    head = bytes([p, s]).hex()
    if len(text) >= 1024:
        return "", SYNTAX
    v = parse_text(text)
    if v is None:
        return head + "??" * getlen(p), SYNTAX
    if trunc(v, s) != v or not fits(v, p, s):
        return head + "??" * getlen(p), OVERFLOW
    return (bytes([p, s]) + num_array(v, p, s)[:getlen(p)]).hex(), 35


def rows_text(rng):
    rows = []
    texts = ["123.45", "123.456", "123.450", "12x", "-1.5", "+7", "99999.99", "999.99", "-999.99", "0", "0.001",
             "1.5e2", "15E-1", "1.55e1", ".5", "5.", "1..2", "  42"]
    for t in texts:
        for p, s in [(5, 2), (10, 4), (3, 0)]:
            e, code = text_to_num(t, p, s)
            rows.append(Case("kel_mb_chartonum", t.encode(), None, 35, p, s, e, code))
            rows.append(Case("kel_mb_varychartonum", le16(len(t)) + t.encode(), len(t), 35, p, s, e, code))
    for p, s in [(78, 2), (0, 0), (5, 78), (5, -1)]:
        e, code = text_to_num("1", p, s)
        rows.append(Case("kel_mb_chartonum", b"1", None, 35, p, s, e, code))
    for n in (1023, 1024):
        t = "0" * (n - 1) + "1"
        e, code = text_to_num(t, 5, 0)
        rows.append(Case("kel_mb_chartonum", t.encode(), None, 35, 5, 0, e, code, f"{n} bytes"))
    for _ in range(10):
        v, p, s = rand_num(rng)
        t = num_text(v, s)
        e, code = text_to_num(t, p, s)
        rows.append(Case("kel_mb_chartonum", t.encode(), None, 35, p, s, e, code))
    return rows


def rows_null(rng):
    rows = []
    for p, s in [(10, 3), (1, 0), (77, 77), (0, 0), (78, 0), (5, 78), (5, -1)]:
        if valid_ps(p, s):
            e, code = (bytes([p, s]) + bytes(33)).hex(), 35
        else:
            e, code = "", (PRECISION if not 1 <= p <= 77 else SCALE)
        rows.append(Case("kel_setnumnull", b"", 0, 35, p, s, e, code))
    for v, sp, ss, p, s in [(Fraction(1250, 100), 4, 2, 6, 3), (Fraction(1255, 100), 4, 2, 3, 1),
                            (Fraction(-99), 2, 0, 1, 0)]:
        e, code = num_to_num(v, sp, ss, p, s)
        rows.append(Case("kel_setnumnull", num_record(v, sp, ss), 35, 35, p, s, e, code))
    return rows


def main():
    check = sys.argv[1] == "--check"
    path = sys.argv[-1]
    out = io.StringIO()
    out.write("// generated by tools/mkoldnumeric_cases.py, do not edit\n")
    out.write("// member, source bytes, source length, destination length, precision, scale,\n")
    out.write("// expected bytes (?? open, ee untouched; the rest untouched), result\n")
    out.write("#pragma once\n#include \"oldnumeric_case.h\"\n\n")
    out.write("static const OldNumCase kOldNumCases[] = {\n")
    rows = rows_from_num(random.Random(126)) + rows_to_num(random.Random(1126)) + rows_bytes(random.Random(2126)) \
        + rows_text(random.Random(3126)) + rows_null(random.Random(4126))
    out.write("\n".join(r.line() for r in rows))
    out.write("\n};\n")
    return casegen.finish(out.getvalue(), path, check, __file__)


if __name__ == "__main__":
    sys.exit(main())
