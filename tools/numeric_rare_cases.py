#!/usr/bin/env python3
"""Finds operands that take the rare steps of the exact-numeric engine's
division routines, and prints them as test rows with their expected results
from Python's integer arithmetic.

usage: numeric_rare_cases.py

1. The long division (Knuth's Algorithm D in base 2^64, divisors of three
   and four limbs, as kel_nummag.h's divmod does it): a trial quotient digit
   capped at 2^64 - 1, a digit corrected by the divisor's second limb, a
   correction that carries the trial remainder past 64 bits, and the
   add-back.  Rows for tests/engines/numeric_test.cpp (dividends below
   10^77, so that they go through kel__exctnume_div).
2. The division of (hi:lo) by 10^19 through its reciprocal (div_ten19): the
   second, rare correction.  Rows for tests/engines/numfast_test.cpp, as the
   value hi * 2^64 + lo whose text output takes that step.

The searches are seeded, so the output is the same on every run.
"""
import random

BASE = 1 << 64
MASK = BASE - 1


def limbs(x):
    out = []
    while x:
        out.append(x % BASE)
        x //= BASE
    return out


def long_division_steps(a, b):
    """The rare steps divmod takes for a / b (b of three limbs or more)."""
    v = limbs(b)
    n, m = len(v), len(limbs(a))
    s = 64 - v[-1].bit_length()
    vn, un = limbs(b << s), limbs(a << s)
    un += [0] * (m + 1 - len(un))
    steps = set()
    for j in range(m - n, -1, -1):
        rhat_big = False
        if un[j + n] >= vn[n - 1]:
            steps.add("capped digit")
            qhat = BASE - 1
            t = (un[j + n] * BASE + un[j + n - 1]) - qhat * vn[n - 1]
            rhat_big = (t >> 64) != 0
            rhat = t % BASE
        else:
            qhat, rhat = divmod(un[j + n] * BASE + un[j + n - 1], vn[n - 1])
        while not rhat_big and qhat * vn[n - 2] > rhat * BASE + un[j + n - 2]:
            steps.add("corrected")
            qhat -= 1
            rhat += vn[n - 1]
            if rhat >= BASE:
                rhat -= BASE
                rhat_big = True
                steps.add("remainder past 64 bits")
        window = sum(un[j + i] << (64 * i) for i in range(n + 1))
        divisor = sum(vn[i] << (64 * i) for i in range(n))
        rest = window - qhat * divisor
        if rest < 0:
            steps.add("add-back")
            rest += divisor
        for i in range(n + 1):
            un[j + i] = (rest >> (64 * i)) & MASK
    return steps


def long_division_rows():
    special = [0, 1, 2, (1 << 63) - 1, 1 << 63, (1 << 63) + 1, BASE - 1, BASE - 2]
    rng = random.Random(1)

    def limb():
        return rng.choice(special) if rng.random() < 0.7 else rng.getrandbits(64)

    found = {}
    for _ in range(200000):
        n = rng.choice([3, 4])
        m = rng.randint(n, min(n + 4, 8))
        v = [limb() for _ in range(n)]
        v[-1] = v[-1] or 1
        u = [limb() for _ in range(m)]
        u[-1] = u[-1] or 1
        a = sum(x << (64 * i) for i, x in enumerate(u))
        b = sum(x << (64 * i) for i, x in enumerate(v))
        if a >= BASE ** 9 or a < b:
            continue
        for step in long_division_steps(a, b):
            key = (step, len(limbs(b)), a < 10 ** 77)
            found.setdefault(key, (a, b))
    rows = []
    for (step, n, short), (a, b) in sorted(found.items()):
        if short:
            rows.append((f"{step}, {n} limbs", a, b, a // b))
    return rows


def ten19_rows():
    d = 10 ** 19
    v = (BASE * BASE - 1) // d - BASE

    def second_correction(hi, lo):
        q = v * hi + ((hi << 64) | lo)
        q1, q0 = ((q >> 64) + 1) & MASK, q & MASK
        r = (lo - q1 * d) & MASK
        if r > q0:
            r = (r + d) & MASK
        return r >= d

    rng = random.Random(3)
    values = []
    while len(values) < 2:
        hi, lo = rng.randrange(d), rng.getrandbits(64)
        if second_correction(hi, lo):
            values.append(hi * BASE + lo)
    assert second_correction(1 << 63, MASK)
    values.append((1 << 127) + BASE - 1)
    return values


def main():
    print("// long division: step, dividend, divisor, quotient")
    for step, a, b, q in long_division_rows():
        print(f'{{"{step}", "{a}", "{b}", "{q}"}},')
    print("// division by 10^19, second correction: the value")
    for value in ten19_rows():
        print(f'"{value}",')


if __name__ == "__main__":
    main()
