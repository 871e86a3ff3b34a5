"""The exact model of decimal rounding and of IEEE single rounding that
the case generators of the exact-numeric conversions share: values are
Fractions, rounded with Decimal's modes at 400 digits, so that no step of
the model is itself a binary float rounding.
"""

import struct
from decimal import ROUND_DOWN, ROUND_HALF_UP, Decimal, localcontext
from fractions import Fraction


def quantize(x, places, mode):
    """x (a Fraction whose denominator is a power of ten) to `places`
    decimals with a Decimal rounding mode; the division is exact at 400
    digits."""
    with localcontext() as ctx:
        ctx.prec = 400
        d = Decimal(x.numerator) / Decimal(x.denominator)
        return Fraction(d.quantize(Decimal(1).scaleb(-places), rounding=mode))


def rha(x, places=0):
    """Half away from zero (ROUND_HALF_UP)."""
    return quantize(Fraction(x), places, ROUND_HALF_UP)


def trunc(x, places=0):
    """Towards zero (ROUND_DOWN)."""
    return quantize(Fraction(x), places, ROUND_DOWN)


def f32(x):
    """The single nearest to x, ties to even, as its 4 bytes; 0 keeps the
    sign of x."""
    x = Fraction(x)
    if x == 0:
        return struct.pack("<f", 0.0)
    neg = x < 0
    a = -x if neg else x
    e = a.numerator.bit_length() - a.denominator.bit_length()
    while Fraction(2)**e > a:
        e -= 1
    while Fraction(2)**(e + 1) <= a:
        e += 1
    e = max(e - 23, -149)
    m = a / Fraction(2)**e
    lo = m.numerator // m.denominator
    r = m - lo
    if r > Fraction(1, 2) or (r == Fraction(1, 2) and lo % 2 == 1):
        lo += 1
    v = float(lo) * 2.0**e
    return struct.pack("<f", -v if neg else v)
