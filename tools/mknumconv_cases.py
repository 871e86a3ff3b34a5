#!/usr/bin/env python3
"""Writes tests/conv/numconv_cases.h: the expected results of the members
whose source is an exact numeric, and of the exact-numeric arithmetic, from
a model of their rules written here with Python's decimal module (ROUND_DOWN
for integers and rescaling, ROUND_HALF_UP for money, exact results for the
arithmetic) and fractions.Fraction for the floats (the nearest double by
integer division, the nearest single by rounding the fraction to 24 bits,
ties to even).

usage: mknumconv_cases.py OUTPUT
       mknumconv_cases.py --check OUTPUT   (exit 1 when OUTPUT is not current)

Conversion cases are IntCase rows (tests/conv/intconv_case.h): the source
bytes are the whole 35-byte kel_numeric, its unused array bytes random (only
the binary members read them).  Arithmetic cases: operation, the two
operands, the expected result bytes (precision, scale and the used value
bytes; "??" open, "" nothing written) and the code.  The values are the
limits of every destination, their neighbours at several scales, a seeded
sweep around each limit, random values of every precision and scale, and
the edge cases of the numeric conversions.
"""
import io
import os
import random
import struct
import sys
from decimal import ROUND_DOWN, ROUND_HALF_UP, Decimal, getcontext
from fractions import Fraction

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mkintconv_cases import UNTOUCHED, Dest, finish, num_len  # noqa: E402

getcontext().prec = 400
NULLTERM, PADZERO, PADBLANK = 1, 2, 4
CHAR_TYPES = [0, 2, 4, 21, 22, 34]
BIN_TYPES = [1, 3, 5]
FLT_MAX = Fraction(2**24 - 1) * 2**104

INTS = {  # destination: datatype, struct code, min, max, code below
    "i1": (6, "<B", 0, 255, -101),
    "i2": (7, "<h", -2**15, 2**15 - 1, -101),
    "i4": (8, "<i", -2**31, 2**31 - 1, -101),
    "i8": (30, "<q", -2**63, 2**63 - 1, -102),
    "ui2": (31, "<H", 0, 2**16 - 1, -102),
    "ui4": (32, "<I", 0, 2**32 - 1, -102),
    "ui8": (33, "<Q", 0, 2**64 - 1, -102),
}
DEST_ORDER = ["bit", "i1", "i2", "i4", "i8", "flt4", "flt8", "num", "mny4", "money", "char", "bin", "varchar",
              "varbin", "ui2", "ui4", "ui8"]
DEST_TYPE = {"bit": 11, "flt4": 9, "flt8": 10, "num": 16, "mny4": 15, "money": 14, "varchar": 18, "varbin": 19,
             **{k: t[0] for k, t in INTS.items()}}


class Num:
    """A stored exact numeric: precision, scale, sign byte, magnitude, filler."""

    def __init__(self, p, s, neg, mag, rng):
        self.p, self.s, self.neg, self.mag = p, s, neg, mag
        n = num_len(p) if 1 <= p <= 77 else 2
        self.filler = bytes(rng.randrange(256) for _ in range(33 - n))

    def used(self):
        n = num_len(self.p)
        return bytes([1 if self.neg else 0]) + self.mag.to_bytes(n - 1, "big")

    def record(self):
        if not (1 <= self.p <= 77):
            return bytes([self.p & 255, self.s & 255]) + bytes([1 if self.neg else 0]) + \
                self.mag.to_bytes(32, "big")
        return bytes([self.p, self.s]) + self.used() + self.filler

    def valid(self):
        return 1 <= self.p <= 77 and 0 <= self.s <= 77

    def value(self):
        v = Decimal(self.mag).scaleb(-self.s)
        return -v if self.neg else v

    def negative(self):
        return self.neg and self.mag != 0

    def text(self):
        q, r = divmod(self.mag, 10**self.s)
        t = ("-" if self.negative() else "") + str(q)
        if self.s > 0:
            t += "." + str(r).zfill(self.s)
        return t.encode()


def nearest_single(x):
    """The binary32 nearest to the Fraction x (|x| at most FLT_MAX's neighbourhood), ties to even."""
    if x == 0:
        return 0.0
    sign = -1 if x < 0 else 1
    a = abs(x)
    e = a.numerator.bit_length() - a.denominator.bit_length()
    if Fraction(2) ** e > a:
        e -= 1
    quantum_exp = max(e - 23, -149)  # below 2^-126 a fixed quantum
    q = a / Fraction(2) ** quantum_exp
    n, rem = divmod(q.numerator, q.denominator)
    twice = 2 * rem
    if twice > q.denominator or (twice == q.denominator and n & 1):
        n += 1
    return sign * float(Fraction(n) * Fraction(2) ** quantum_exp)


def model(x, dkind, dtype, m, flags, p2, s2):
    """(pattern, result length, code) of one call of keln_numto<dkind>."""
    d = Dest()
    if not x.valid():
        return "", UNTOUCHED, -107
    v = x.value()
    if dkind == "bit":
        d.put(0, bytes([1 if x.mag != 0 else 0]))
        return d.pattern(), 1, 1
    if dkind in INTS:
        _, code, lo, hi, below = INTS[dkind]
        size = struct.calcsize(code)
        whole = int(v.quantize(Decimal(1), rounding=ROUND_DOWN))
        # i1 to i4, ui2 and ui4 compare the value with their limits, i8 and
        # ui8 its integer part
        bounded = v if size < 8 else whole
        if lo == 0 and x.negative():
            d.put(0, struct.pack(code, 0))
            return d.pattern(), size, below
        if bounded > hi:
            d.put(0, struct.pack(code, hi))
            return d.pattern(), size, -101
        if bounded < lo:
            d.put(0, struct.pack(code, lo))
            return d.pattern(), size, below
        d.put(0, struct.pack(code, whole))
        return d.pattern(), size, 1
    if dkind == "flt8":
        d.put(0, struct.pack("<d", float(Fraction(v))))
        return d.pattern(), 8, 1
    if dkind == "flt4":
        f = Fraction(v)
        dbl = Fraction(float(f))
        if abs(dbl) > FLT_MAX:
            d.put(0, struct.pack("<f", float(FLT_MAX) if f > 0 else -float(FLT_MAX)))
            return d.pattern(), 4, -101
        d.put(0, struct.pack("<f", nearest_single(f)))
        return d.pattern(), 4, 1
    if dkind == "num":
        p = x.p if p2 == -2562 else p2
        if not 1 <= p <= 77:
            return "", UNTOUCHED, -103
        d.put(0, bytes([p]))
        s = x.s if s2 == -2562 else s2
        if not 0 <= s <= 77:
            return d.pattern(), UNTOUCHED, -104
        d.put(1, bytes([s]))
        n = num_len(p)
        t = v.quantize(Decimal(1).scaleb(-s), rounding=ROUND_DOWN)
        mag = int(abs(t).scaleb(s))
        if mag >= 10**p:
            return d.pattern(), 2 + n, -101
        d.put(2, bytes([1 if t < 0 and mag != 0 else 0]) + mag.to_bytes(n - 1, "big"))
        return d.pattern(), 2 + n, -113 if t != v else 1
    if dkind in ("money", "mny4"):
        count = int(v.scaleb(4).quantize(Decimal(1), rounding=ROUND_HALF_UP))
        size = 8 if dkind == "money" else 4
        # beyond 8-byte money nothing is written
        if not -2**63 <= count <= 2**63 - 1:
            return d.pattern(), size, -101
        if dkind == "money":
            d.put(0, struct.pack("<iI", count >> 32, count & 0xFFFFFFFF))
            return d.pattern(), 8, 1
        code = 1
        if count > 2**31 - 1:
            count, code = 2**31 - 1, -101
        elif count < -2**31:
            count, code = -2**31, -101
        d.put(0, struct.pack("<i", count))
        return d.pattern(), 4, code
    text = x.text()
    n = len(text)
    if dkind == "char":
        w = max(0, min(n, m))
        d.put(0, text[:w])
        code, rl = finish(d, n, m, flags, w)
        return d.pattern(), rl, code
    if dkind == "varchar":
        d.put(0, struct.pack("<h", n) + text)
        return d.pattern(), 258, 1
    raw = x.record()[2:]
    if dkind == "bin":
        w = min(m, 33)
        d.put(0, raw[:w])
        if m < 33:
            return d.pattern(), w, -113
        if flags & PADZERO and m > 33:
            d.put(33, bytes(m - 33))
            return d.pattern(), m, 1
        return d.pattern(), 33, 1
    if dkind == "varbin":
        d.put(0, struct.pack("<h", 33) + raw)
        return d.pattern(), 258, 1
    raise ValueError(dkind)


def fits_form(p, s):
    """The largest magnitude a form holds."""
    return 10**p - 1


def num_of(value, p, s, rng):
    """The Num of a Decimal value at a form; None when it does not fit."""
    mag = int(abs(value).scaleb(s).to_integral_value(rounding=ROUND_DOWN))
    if mag >= 10**p:
        return None
    return Num(p, s, value < 0, mag, rng)


BOUNDS = [0, 1, 4, 5, 255, 256, 32767, 32768, 65535, 65536, 214748, 2**31 - 1, 2**31, 2**32 - 1, 2**32,
          922337203685477, 2**53, 2**63 - 1, 2**63, 2**64 - 1, 2**64, 10**38, int(FLT_MAX)]


def values(rng):
    """(Num, full) pairs: full asks for every destination format."""
    out = []
    for b in BOUNDS:
        for sign in (1, -1):
            for s in (0, 4, 20):
                for delta in (-1, 0, 1):
                    for frac in ("0", "5", "99999999999999999999") if s else ("0",):
                        v = Decimal(sign) * (Decimal(b + delta) + Decimal("0." + frac))
                        digits = len(str(abs(int(v)))) + s
                        p = min(77, max(1, digits + rng.randrange(0, 3)))
                        x = num_of(v, p, s, rng)
                        if x is not None:
                            out.append((x, delta == 0 and frac == "0" and s in (0, 4)))
            # the seeded sweep around the bound
            for _ in range(3):
                s = rng.randrange(0, 12)
                v = Decimal(sign) * (Decimal(b) + Decimal(rng.randrange(-10**6, 10**6)).scaleb(-s - 3))
                x = num_of(v, 77, s + 3, rng)
                if x is not None:
                    out.append((x, False))
    # money limits as values: 214748.3647, 922337203685477.5807 and their neighbours
    for txt in ("214748.3647", "214748.36475", "214748.36485", "-214748.3648", "-214748.36485",
                "922337203685477.5807", "922337203685477.58075", "922337203685477.58065",
                "-922337203685477.5808", "-922337203685477.58085", "1.23455", "0.00005", "-0.00005",
                "0.00004999", "300000"):
        v = Decimal(txt)
        s = max(0, -v.as_tuple().exponent)
        out.append((num_of(v, 77, s, rng), True))
    # random values of every precision and scale, scales above the precision included
    for p in range(1, 78):
        for _ in range(2):
            s = rng.choice([0, rng.randrange(0, p + 1), rng.randrange(0, 78)])
            mag = rng.randrange(0, 10**p)
            out.append((Num(p, s, rng.random() < 0.5, mag, rng), rng.random() < 0.15))
    # the longest texts: negative values of scale 77, the largest magnitudes
    for p in (1, 40, 77):
        out.append((Num(p, 77, True, 10**p - 1, rng), True))
        out.append((Num(p, 77, True, 1, rng), True))
    out.append((Num(77, 0, True, 10**77 - 1, rng), True))
    out.append((Num(77, 20, False, 499999999999999999999, rng), True))  # 4.99999999999999999999
    # negative zero, precision and scale outside the domain
    out.append((Num(5, 2, True, 0, rng), True))
    for p, s in ((0, 0), (78, 0), (255, 0), (5, 78), (5, 255)):
        out.append((Num(p, s, False, 7, rng), True))
    # beyond a small integer's limit by a fraction only, and beyond 8-byte
    # money (their own generator, so that the rows above keep their bytes)
    own = random.Random(144)
    for txt, p in (("255.999", 6), ("-32768.5", 6), ("32767.5", 6), ("65535.5", 6), ("2147483647.5", 11),
                   ("-2147483648.5", 11), ("4294967295.5", 11), ("-0.5", 1), ("100000000000000000000", 21),
                   ("-100000000000000000000", 21)):
        v = Decimal(txt)
        out.append((num_of(v, p, max(0, -v.as_tuple().exponent), own), True))
    return out


NUM_FULL = [(-2562, -2562), ("p", "s"), ("p", "s-1"), ("p", "s+1"), ("p-1", "s"), (77, 77), (77, 0), (1, 0),
            (2, 1), (3, 2), (21, 0), (0, 0), (78, 0), (-1, 0), (10, 78), (10, -1), (-2562, 0), (5, -2562),
            (-2562, -5)]
NUM_BRIEF = [(-2562, -2562), ("p", "s-1"), (38, 10)]


def resolve(spec, x):
    if isinstance(spec, int):
        return spec
    base = x.p if spec[0] == "p" else x.s
    return base + (int(spec[1:]) if len(spec) > 1 else 0)


def formats(x, dkind, full):
    """(destination datatype, room, flags, precision, scale) of the calls."""
    if dkind == "i8":
        yield (20, 0, 0, 0, 0)
        yield (30, 0, 0, 0, 0)
    elif dkind == "num":
        for i, (ps, ss) in enumerate(NUM_FULL if full else NUM_BRIEF):
            yield (16 + i % 2, 0, 0, resolve(ps, x), resolve(ss, x))
    elif dkind == "char":
        n = len(x.text()) if x.valid() else 5
        rooms = sorted({0, 1, n - 1, n, n + 1, n + 3, 81}) if full else [n - 1, n]
        flag_sets = [0, NULLTERM, PADZERO, PADBLANK, PADBLANK | NULLTERM, PADZERO | PADBLANK] if full else [NULLTERM]
        for i, room in enumerate(rooms):
            if room < 0:
                continue
            for f in flag_sets:
                yield (CHAR_TYPES[(i + f) % 6], room, f, 0, 0)
    elif dkind == "bin":
        for i, room in enumerate([0, 32, 33, 36] if full else [36]):
            for f in (0, PADZERO) if full else (PADZERO,):
                yield (BIN_TYPES[(i + f) % 3], room, f, 0, 0)
    else:
        yield (DEST_TYPE[dkind], 0, 0, 0, 0)


# ---- Arithmetic ------------------------------------------------------------------

def arith(op, a, b):
    """(pattern of the result's bytes, code) of keln_num<op>(a, b)."""
    if not a.valid() or not b.valid():
        return "", -107
    x, y = a, b
    p1, s1, p2, s2 = x.p, x.s, y.p, y.s
    va, vb = x.value(), y.value()
    d = Dest()
    if op in ("add", "sub"):
        if (p1, s1) != (p2, s2):
            dd = max(p1 - s1, p2 - s2)
            s = max(s1, s2)
            p = min(77, dd + s)
            for k, (pk, sk, vk) in enumerate(((p1, s1, va), (p2, s2, vb))):
                if p > pk or s > sk:
                    mag = int(abs(vk).scaleb(s))
                    if mag >= 10**p:
                        return "", -101
                    if k == 0:
                        p1, s1 = p, s
                    else:
                        p2, s2 = p, s
        dd = min(77, max(p1 - s1, p2 - s2))
        rs = min(77, max(s1, s2))
        rp = min(77, dd + rs + 1)
        exact = va + vb if op == "add" else va - vb
    elif op == "mul":
        dd = min(77, (p1 - s1) + (p2 - s2) + 1)
        rs = min(77, s1 + s2)
        rp = min(77, dd + rs)
        exact = va * vb
    else:
        dd = min(77, p1 - s1 + s2)
        rs = min(77, max(6, s2 + p1 + 1))
        rp = min(77, dd + rs)
        exact = None
    # values far below 1 (scales beyond their precisions) would ask for a
    # precision below 1: the result then has precision 1
    rp = max(1, rp)
    if rp - dd < rs:
        rs = rp - dd
    d.put(0, bytes([rp, rs]))
    n = num_len(rp)
    if op == "div":
        if vb == 0:
            return d.pattern(), -108
        # the quotient truncated at the result's scale, exactly
        num = Fraction(va) / Fraction(vb) * 10**rs
        q = abs(num.numerator) // num.denominator
        neg = num < 0 and q != 0
        if q >= 10**rp:
            d.open(2, n)
            return d.pattern(), -101
        d.put(2, bytes([1 if neg else 0]) + q.to_bytes(n - 1, "big"))
        return d.pattern(), 1
    t = exact.quantize(Decimal(1).scaleb(-rs), rounding=ROUND_DOWN)
    mag = int(abs(t).scaleb(rs))
    if t != exact or mag >= 10**rp:
        d.open(2, n)
        return d.pattern(), -101
    d.put(2, bytes([1 if t < 0 and mag != 0 else 0]) + mag.to_bytes(n - 1, "big"))
    return d.pattern(), 1


def random_num(rng):
    p = rng.randrange(1, 78)
    s = rng.choice([0, rng.randrange(0, p + 1), rng.randrange(0, p + 1), rng.randrange(0, 78)])
    kind = rng.randrange(6)
    if kind == 0:
        mag = 0
    elif kind == 1:
        mag = 10**p - 1
    elif kind == 2:
        mag = rng.randrange(0, 10**rng.randrange(1, p + 1))
    else:
        mag = rng.randrange(0, 10**p)
    return Num(p, s, rng.random() < 0.5, mag, rng)


def arith_rows(rng):
    rows = []
    pairs = []
    for _ in range(1500):
        a = random_num(rng)
        # often one form for both, often a divisor that divides
        b = random_num(rng) if rng.random() < 0.6 else Num(a.p, a.s, rng.random() < 0.5,
                                                           rng.randrange(0, 10**a.p), rng)
        pairs.append((a, b))
    # the edge cases of the arithmetic
    pairs += [
        (Num(2, 1, False, 15, rng), Num(2, 0, False, 10, rng)),
        (Num(77, 0, False, 10**77 - 1, rng), Num(77, 0, False, 10**77 - 1, rng)),
        (Num(3, 2, False, 250, rng), Num(2, 1, False, 25, rng)),
        (Num(2, 1, False, 15, rng), Num(3, 2, False, 225, rng)),
        (Num(40, 40, False, 5 * 10**39, rng), Num(40, 40, False, 5 * 10**39, rng)),
        (Num(40, 40, False, 10**40 - 1, rng), Num(40, 40, False, 10**40 - 1, rng)),
        (Num(1, 0, False, 1, rng), Num(1, 0, False, 3, rng)),
        (Num(1, 0, False, 1, rng), Num(1, 0, True, 0, rng)),
        (Num(77, 0, False, 1, rng), Num(77, 77, False, 5 * 10**76, rng)),
        (Num(77, 0, False, 7, rng), Num(77, 77, False, 10**76, rng)),
        (Num(78, 0, False, 1, rng), Num(5, 0, False, 1, rng)),
        (Num(5, 0, False, 1, rng), Num(5, 78, False, 1, rng)),
        # products at the largest scale, brought down more than 77 places:
        # 0, 0.01, -0.01, 10^-77 x 0.1 (every digit lost), 0.99.. squared
        # (lost digits), 0.5 x 1
        (Num(77, 77, False, 0, rng), Num(77, 77, False, 0, rng)),
        (Num(77, 77, False, 10**76, rng), Num(77, 77, False, 10**76, rng)),
        (Num(77, 77, True, 10**76, rng), Num(77, 77, False, 10**76, rng)),
        (Num(77, 77, False, 1, rng), Num(77, 77, False, 10**76, rng)),
        (Num(77, 77, False, 10**77 - 1, rng), Num(77, 77, False, 10**77 - 1, rng)),
        (Num(77, 77, False, 5 * 10**76, rng), Num(77, 40, False, 10**40, rng)),
    ]
    for a, b in pairs:
        for op in ("add", "sub", "mul", "div"):
            pat, rc = arith(op, a, b)
            rows.append(f'    {{"{op}", "{a.record().hex()}", "{b.record().hex()}", "{pat}", {rc}}},')
    return rows


def main():
    rng = random.Random(142)
    rows = []
    for i, (x, full) in enumerate(values(rng)):
        raw = x.record()
        st = 16 + i % 2
        for dkind in DEST_ORDER:
            for dtype, m, flags, p, s in formats(x, dkind, full):
                pat, rl, rc = model(x, dkind, dtype, m, flags, p, s)
                rows.append(f'    {{"keln_numto{dkind}", {st}, "{raw.hex()}", {dtype}, {m}, {flags}, {p}, {s}, '
                            f'"{pat}", {rl}, {rc}}},')
    check = sys.argv[1] == "--check"
    path = sys.argv[-1]
    out = io.StringIO()
    out.write("// generated by tools/mknumconv_cases.py, do not edit\n")
    out.write("// member, source datatype, source bytes, destination datatype, room, flags,\n")
    out.write("// precision, scale, expected bytes (?? open), result length, code\n")
    out.write("#pragma once\n#include \"intconv_case.h\"\n\n")
    out.write("static const IntCase kNumCases[] = {\n")
    out.write("\n".join(rows))
    out.write("\n};\n\n")
    out.write("// operation, first operand, second operand (35 bytes each), the result's\n")
    out.write("// expected bytes (\"\" nothing written, ?? open), code\n")
    out.write("struct ArithCase {\n    const char *op;\n    const char *a;\n    const char *b;\n"
              "    const char *expect;\n    int32_t code;\n};\n\n")
    out.write("static const ArithCase kArithCases[] = {\n")
    arows = arith_rows(random.Random(143))
    out.write("\n".join(arows))
    out.write("\n};\n")
    if check:
        with open(path, encoding="utf-8") as f:
            if f.read() != out.getvalue():
                sys.exit(f"{path} is not what tools/mknumconv_cases.py writes")
        return
    with open(path, "w", encoding="utf-8") as f:
        f.write(out.getvalue())
    print(len(rows), "+", len(arows), "cases")


if __name__ == "__main__":
    main()
