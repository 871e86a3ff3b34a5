#!/usr/bin/env python3
"""Writes tests/legacy/oldmoney_cases.h: the expected results of the older
interface's money members, from a model written here in exact integer,
Decimal and Fraction arithmetic (half away from zero into money and into
integers, a single correct rounding into floats).

usage: mkoldmoney_cases.py OUTPUT
       mkoldmoney_cases.py --check OUTPUT   (exit 1 when OUTPUT is not current)

Table kOldMoneyCases, one row a call:
  member      the exported name
  src         the source bytes, hexadecimal
  srclen      the source length passed
  code        the expected result
  dst         the destination bytes expected, hexadecimal; "" when nothing
              may be written
"""
import io
import math
import struct
import sys
from decimal import Decimal, getcontext
from fractions import Fraction

import casegen

getcontext().prec = 400

I32_MIN, I32_MAX = -2**31, 2**31 - 1
I64_MIN, I64_MAX = -2**63, 2**63 - 1


# ---- Byte images ----------------------------------------------------------

def i1(v): return struct.pack("<B", v)
def i2(v): return struct.pack("<h", v)
def i4(v): return struct.pack("<i", v)
def f4(v): return struct.pack("<f", v)
def f8(v): return struct.pack("<d", v)


def money(count):
    """kel_mny: the signed high word, then the unsigned low word."""
    u = count & (2**64 - 1)
    return struct.pack("<iI", struct.unpack("<i", struct.pack("<I", u >> 32))[0], u & 0xFFFFFFFF)


def mny4(count): return struct.pack("<i", count)


def varybin(word, payload): return struct.pack("<h", word) + payload


# ---- The model --------------------------------------------------------------

def half_away(q):
    """A Fraction rounded to the nearest integer, ties away from zero."""
    n = abs(q)
    whole = n.numerator // n.denominator
    if n - whole >= Fraction(1, 2):
        whole += 1
    return whole if q >= 0 else -whole


def to_single(q):
    """A nonzero Fraction rounded once to the nearest float32 (ties to even);
    every money value lies in the normal range."""
    if q == 0:
        return 0.0
    sign = -1 if q < 0 else 1
    a = abs(q)
    e = math.floor(math.log2(a)) - 23
    while a / Fraction(2)**e >= 2**24:
        e += 1
    while a / Fraction(2)**e < 2**23:
        e -= 1
    t = a / Fraction(2)**e
    m = t.numerator // t.denominator
    rest = t - m
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and m % 2 == 1):
        m += 1
    return sign * float(Fraction(m) * Fraction(2)**e)


LIMIT = Decimal(922337203685477.6)  # the double next above the largest money


def float_to_count(x):
    """(ok, count): the double rounded half away from zero to
    ten-thousandths; not ok beyond the range."""
    if math.isinf(x):
        return False, 0
    d = Decimal(x)
    if abs(d) > LIMIT:
        return False, 0
    if abs(d) == LIMIT:
        return True, I64_MAX if d > 0 else -I64_MAX
    return True, half_away(Fraction(d) * 10000)


def clamp32(v):
    return I32_MAX if v > I32_MAX else (I32_MIN if v < I32_MIN else v)


cases = []


def case(member, src, code, dst, srclen=None):
    cases.append((member, src, len(src) if srclen is None else srclen, code, dst))


def int_to_money(v):
    return 8, money(v * 10000)


def int_to_mny4(v):
    c = v * 10000
    return (4 if I32_MIN <= c <= I32_MAX else -1), mny4(clamp32(c))


def flt_to_money(x):
    if math.isnan(x):
        return -1, b""
    ok, c = float_to_count(x)
    return (8, money(c)) if ok else (-1, money(0))


def flt_to_mny4(x):
    if math.isnan(x):
        return -1, b""
    ok, c = float_to_count(x)
    if not ok:
        return -1, mny4(0)
    return (4 if I32_MIN <= c <= I32_MAX else -1), mny4(clamp32(c))


def money_to_int(count, lo, hi, pack, below=-1, clamp=False):
    q = half_away(Fraction(count, 10000))
    if clamp:
        return (4 if I32_MIN <= q <= I32_MAX else -1), pack(clamp32(q))
    if q < I32_MIN or q > I32_MAX or q > hi:
        return -1, b""
    if q < lo:
        return below, b""
    return len(pack(q)), pack(q)


# ---- Integers into money ------------------------------------------------------

for v in (0, 1, 7, 255):
    case("kel_i1tomoney", i1(v), *int_to_money(v))
    case("kel_i1tomny4", i1(v), *int_to_mny4(v))
for v in (0, 1, -1, 32767, -32768):
    case("kel_i2tomoney", i2(v), *int_to_money(v))
    case("kel_i2tomny4", i2(v), *int_to_mny4(v))
for v in (0, 1, -1, 214748, -214748, 214749, -214749, 300000, -300000, I32_MAX, I32_MIN):
    case("kel_i4tomoney", i4(v), *int_to_money(v))
    case("kel_i4tomny4", i4(v), *int_to_mny4(v))

# ---- Floats into money ----------------------------------------------------------

FLOATS = [0.0, -0.0, 1.0, -1.0, 2.00006, -2.00004, 0.00005, -0.00005, 0.00004, -0.00004,
          1.23456, -1.23456, 0.00015, 32085.78125, -32085.78125, 214748.3647, -214748.3648,
          214748.36475, -214748.36485, 214749.0, -214749.0, 1e15, -1e15, 1e20, -1e20,
          922337203685477.5807, -922337203685477.5807, 922337203685477.6, -922337203685477.6,
          922337203685477.5, 5e-324, -5e-324, 1.7976931348623157e308, math.inf, -math.inf,
          math.nan, -math.nan]
for x in FLOATS:
    case("kel_flt8tomny", f8(x), *flt_to_money(x))
    case("kel_flt8tomny4", f8(x), *flt_to_mny4(x))
    s = f4(x) if math.isinf(x) or math.isnan(x) or abs(x) < 3.4e38 else None
    if s is not None:
        xs = struct.unpack("<f", s)[0]
        case("kel_flt4tomoney", s, *flt_to_money(xs))
        case("kel_flt4tomny4", s, *flt_to_mny4(xs))
# Singles beyond 8-byte money and a not-a-number with a payload.
for s in (f4(3.4e38), f4(-1e19), bytes.fromhex("0100c07f")):
    xs = struct.unpack("<f", s)[0]
    case("kel_flt4tomoney", s, *flt_to_money(xs))
    case("kel_flt4tomny4", s, *flt_to_mny4(xs))

# ---- Money into numbers -----------------------------------------------------------

MONEY = [0, 1, -1, 4999, 5000, -4999, -5000, 15000, -15000, 25000, -25000, 2554999, 2555000,
         -2554999, 327674999, 327675000, -327684999, -327685000, 21474836474999, 21474836475000,
         -21474836484999, -21474836485000, 2**32, -2**32, 2**32 - 1, -(2**32 - 1), I64_MAX, I64_MIN,
         I32_MAX, I32_MIN, I32_MAX + 1, I32_MIN - 1, 12345678901234, -12345678901234]
for c in MONEY:
    src = money(c)
    case("kel_moneytoi1", src, *money_to_int(c, 0, 255, i1))
    case("kel_moneytoi2", src, *money_to_int(c, -32768, 32767, i2))
    case("kel_moneytoi4", src, *money_to_int(c, I32_MIN, I32_MAX, i4, clamp=True))
    case("kel_moneytoflt8", src, 8, f8(float(Fraction(c, 10000))))
    case("kel_moneytoflt4", src, 4, f4(to_single(Fraction(c, 10000))))
    case("kel_moneytomny4", src, 4 if I32_MIN <= c <= I32_MAX else -1, mny4(clamp32(c)))
    case("kel_moneytomoney", src, 8, src)
    case("kel_moneytobit", src, 1, i1(0 if c == 0 else 1))

MNY4 = [0, 1, -1, 4999, 5000, -4999, -5000, 2554999, 2555000, 327674999, 327675000, -327684999,
        -327685000, 123456789, -987654321, I32_MAX, I32_MIN]
for c in MNY4:
    src = mny4(c)
    case("kel_mny4toi1", src, *money_to_int(c, 0, 255, i1))
    case("kel_mny4toi2", src, *money_to_int(c, -32768, 32767, i2, below=-2))
    case("kel_mny4toi4", src, *money_to_int(c, I32_MIN, I32_MAX, i4, clamp=True))
    case("kel_mny4toflt8", src, 8, f8(float(Fraction(c, 10000))))
    case("kel_mny4toflt4", src, 4, f4(to_single(Fraction(c, 10000))))
    case("kel_mny4tomoney", src, 8, money(c))
    case("kel_mny4tomny4", src, 4, src)
    case("kel_mny4tobit", src, 1, i1(0 if c == 0 else 1))

# Bit tests see both words: a value with only the high or the low word set.
case("kel_moneytobit", bytes.fromhex("0000000001000000"), 1, i1(1))
case("kel_moneytobit", bytes.fromhex("0100000000000000"), 1, i1(1))

# ---- Raw bytes into money -----------------------------------------------------------

PAYLOAD = bytes(range(0x11, 0x11 + 12))
for n in (1, 2, 3, 4, 5, 7, 8, 9, 12):
    for member, size in (("kel_bintomoney", 8), ("kel_bintomny4", 4)):
        m = min(n, size)
        case(member, PAYLOAD[:n], size, PAYLOAD[:m] + bytes(size - m))
for member, size in (("kel_varybintomoney", 8), ("kel_varybintomny4", 4)):
    for word in (1, 3, 4, 8, 12):
        m = min(word, size)
        case(member, varybin(word, PAYLOAD), size, PAYLOAD[:m] + bytes(size - m), srclen=word)
    # The caller's length bounds the bytes read below the length word.
    case(member, varybin(8, PAYLOAD), size, PAYLOAD[:2] + bytes(size - 2), srclen=2)
    # A length word of 0 is a null value; a negative one is refused.
    case(member, varybin(0, PAYLOAD), 0, b"", srclen=8)
    for word in (-1, -8, -32768):
        case(member, varybin(word, PAYLOAD), -6, b"", srclen=8)

# A srclen of 0 is a null value for every member.
for member in ("kel_i4tomoney", "kel_flt8tomny", "kel_moneytoi4", "kel_mny4toflt8", "kel_moneytobit",
               "kel_bintomoney", "kel_varybintomny4"):
    case(member, bytes(8), 0, b"", srclen=0)
# A negative srclen of a binary source is a null value too.
for member in ("kel_bintomoney", "kel_bintomny4"):
    case(member, bytes(8), 0, b"", srclen=-1)


# ---- Output -------------------------------------------------------------------------

def render():
    out = io.StringIO()
    out.write("// generated by tools/mkoldmoney_cases.py, do not edit\n")
    out.write("#ifndef OLDMONEY_CASES_H\n#define OLDMONEY_CASES_H\n\n#include <cstdint>\n\n")
    out.write("struct OldMoneyCase {\n    const char *member;\n    const char *src;\n    int32_t srclen;\n"
              "    int32_t code;\n    const char *dst;\n};\n\n")
    out.write("inline const OldMoneyCase kOldMoneyCases[] = {\n")
    for member, src, srclen, code, dst in cases:
        out.write('    {"%s", "%s", %d, %d, "%s"},\n' % (member, src.hex(), srclen, code, dst.hex()))
    out.write("};\n\n#endif  // OLDMONEY_CASES_H\n")
    return out.getvalue()


def main(argv):
    check = len(argv) == 3 and argv[1] == "--check"
    if len(argv) != (3 if check else 2):
        sys.stderr.write(__doc__)
        return 2
    text = render()
    path = argv[-1]
    return casegen.finish(text, path, check, __file__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
