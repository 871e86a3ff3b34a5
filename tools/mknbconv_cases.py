#!/usr/bin/env python3
"""Writes tests/legacy/nbconv_cases.h: the expected results of the no-bounds
members whose source is an integer or the bit, and of the hexadecimal
members, from a model of their rules written here with Python integers (no
floating point for the values: floats are rounded from exact integers to 24
or 53 significant bits, ties to even, and packed with struct; hexadecimal
text is read with int(t, 16) once its characters are checked).

usage: mknbconv_cases.py OUTPUT
       mknbconv_cases.py --check OUTPUT   (exit 1 when OUTPUT is not current)

Each case: member, source bytes, source length, destination token, maximum length,
format flags, precision and scale, the expected destination bytes ("??" for
a byte whose value is open, "ee" for one left untouched, every byte after
the pattern untouched), the destination length (12345: untouched) and the
code.  The values are every limit of every cell, its neighbours, and a
seeded sweep of values around each limit.
"""
import io
import random
import struct
import sys

UNTOUCHED = 12345
NULLTERM, PADZERO, PADBLANK, RIGHT = 1, 2, 4, 8

# name: struct code, min, max
SOURCES = {
    "bit": ("<B", 0, 255),
    "i1": ("<B", 0, 255),
    "i2": ("<h", -2**15, 2**15 - 1),
    "i4": ("<i", -2**31, 2**31 - 1),
    "i8": ("<q", -2**63, 2**63 - 1),
    "ui2": ("<H", 0, 2**16 - 1),
    "ui4": ("<I", 0, 2**32 - 1),
    "ui8": ("<Q", 0, 2**64 - 1),
}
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
# The members that set the length 0 beside a failure.
ZERO_LEN_ON_FAILURE = {("i2", "ui2"), ("i2", "ui4"), ("i2", "ui8")}


def round_bits(n, bits):
    """n rounded to `bits` significant bits, ties to even."""
    if n == 0:
        return 0
    sign = -1 if n < 0 else 1
    a = abs(n)
    shift = a.bit_length() - bits
    if shift <= 0:
        return n
    q, r = divmod(a, 1 << shift)
    half = 1 << (shift - 1)
    if r > half or (r == half and q & 1):
        q += 1
    return sign * (q << shift)


def float_bytes(src, v, flt4):
    """The float of a source integer: the nearest, but from the fixed tops of
    i8 and ui8 on the fixed values."""
    if src == "i8":
        if flt4 and v >= 9223370000000000000:
            return struct.pack("<I", 0x5EFFFFFC)
        if not flt4 and v >= 9223372036854769700:
            return struct.pack("<Q", 0x43DFFFFFFFFFFFFA)
    if src == "ui8":
        if flt4 and v >= 18446700000000000000:
            return struct.pack("<I", 0x5F7FFFD8)
        if not flt4 and v >= 18446744073709500000:
            return struct.pack("<Q", 0x43EFFFFFFFFFFFE7)
    x = round_bits(v, 24 if flt4 else 53)
    return struct.pack("<f" if flt4 else "<d", float(x))


def num_len(p):
    """Used bytes of a numeric of precision p: the sign byte and the bytes of 10^p - 1."""
    return 1 + ((10**p - 1).bit_length() + 7) // 8


class Dest:
    """The destination buffer as a model: written positions only."""

    def __init__(self):
        self.b = {}

    def put(self, at, data):
        for i, x in enumerate(data):
            self.b[at + i] = x

    def open(self, at, n):
        for i in range(n):
            self.b[at + i] = None

    def pattern(self):
        if not self.b:
            return ""
        out = []
        for i in range(max(self.b) + 1):
            if i not in self.b:
                out.append("ee")
            elif self.b[i] is None:
                out.append("??")
            else:
                out.append("%02x" % self.b[i])
        return "".join(out)


def finish(d, n, m, flags, length):
    """The text finisher: (code, length)."""
    n = max(0, n)
    term = flags & NULLTERM
    if m < n or (term and m == n):
        return -101, length
    if flags & PADZERO:
        if flags & PADBLANK:
            return -106, length
        if m > n:
            d.put(n, bytes(m - n))
            length = m
        return 1, length
    if flags & PADBLANK:
        right = flags & RIGHT
        if right and term:
            return -106, length
        if m > n:
            if right:
                d.put(0, b" " * (m - n))
            else:
                d.put(n, b" " * (m - n))
            if term:
                d.put(m - 1, b"\0")
            length = m
        return 1, length
    if term:
        d.put(n, b"\0")
        return 1, n + 1
    return 1, length


def right_aligned(flags):
    return flags & (PADBLANK | RIGHT) == PADBLANK | RIGHT


def model(src, v, dst, m, flags, p, s):
    """(pattern, length, code) of one call."""
    d = Dest()
    if src == "bit" and v > 1:
        return "", m if dst == "num" else UNTOUCHED, -107
    if dst == "bit":
        d.put(0, bytes([1 if v != 0 else 0]))
        return d.pattern(), 1, 1
    if dst in INTS:
        code, lo, hi = INTS[dst]
        size = struct.calcsize(code)
        if lo <= v <= hi:
            d.put(0, struct.pack(code, v))
            return d.pattern(), size, 1
        d.put(0, struct.pack(code, hi if v > hi else lo))
        return d.pattern(), 0 if (src, dst) in ZERO_LEN_ON_FAILURE else size, -101
    if dst in ("flt4", "flt8"):
        b = float_bytes(src, v, dst == "flt4")
        d.put(0, b)
        return d.pattern(), len(b), 1
    if dst == "num":
        if p < 1 or p > 77:
            return "", m, -103
        if s > 77:
            return "", m, -104
        n = num_len(p)
        if m < n:
            return "", m, -101
        mag = abs(v) * 10**s
        if mag >= 10**p:
            d.open(0, n)
            return d.pattern(), m, -101
        d.put(0, bytes([1 if v < 0 else 0]) + mag.to_bytes(n - 1, "big"))
        return d.pattern(), m, 1
    if dst in ("mny4", "money"):
        bits = 32 if dst == "mny4" else 64
        c, code = v * 10000, 1
        if c > 2**(bits - 1) - 1:
            c, code = 2**(bits - 1) - 1, -101
        elif c < -2**(bits - 1):
            c, code = -2**(bits - 1), -101
        d.put(0, struct.pack("<i", c) if bits == 32 else struct.pack("<iI", c >> 32, c & 0xFFFFFFFF))
        return d.pattern(), bits // 8, code
    text = str(v).encode()
    n = len(text)
    if dst == "char" and src == "bit":
        if m > 0:
            d.put(m - 1 if right_aligned(flags) else 0, text)
        code, length = finish(d, 1, m, flags, 1)
        return d.pattern(), length, code
    length = max(0, min(n, m))
    if dst == "char":
        if m < n or (flags & NULLTERM and m == n):
            return "", length, -101
        d.put(m - n if right_aligned(flags) else 0, text)
        code, length = finish(d, n, m, flags, length)
        return d.pattern(), length, code
    if dst == "varchar":
        if length < n:
            return "", length, -101
        d.put(0, text)
        return d.pattern(), n, 1
    raise ValueError(dst)


LIMITS = [0, 1, 2, 9, 10, 99, 100, 127, 128, 255, 256, 999, 1000, 32767, 32768, 65535, 65536, 99999, 100000,
          214748, 214749, 16777216, 16777217, 16777219, 2**31 - 1, 2**31, 2**32 - 1, 2**32, 2**53, 2**53 + 1,
          922337203685477, 922337203685478, 10**18, 9223369999999999999, 9223370000000000000,
          9223372036854769699, 9223372036854769700, 2**63 - 1, 2**63, 2**63 + 1, 2**63 + 1023, 2**63 + 1025,
          2**63 + 3071, 2**63 + 2**40 + 2**39, 10**19, 18446699999999999999, 18446700000000000000,
          18446744073709499999, 18446744073709500000, 2**64 - 1]


def values_of(src, rng):
    _, lo, hi = SOURCES[src]
    if src == "bit":
        return [0, 1, 2, 255]
    vals = set()
    for limit in LIMITS:
        for x in (limit, -limit):
            for delta in (-1, 0, 1):
                vals.add(x + delta)
            spread = max(2, abs(x) >> 40)
            vals.add(x + rng.randint(-spread, spread))
    vals.update(rng.randint(lo, hi) for _ in range(8))
    return sorted(x for x in vals if lo <= x <= hi)


NUM_FULL = [(1, 0), (3, 0), (3, 1), (5, 2), (10, 0), (19, 0), (20, 0), (21, 0), (38, 10), (77, 0), (77, 57),
            (0, 0), (78, 0), (255, 0), (10, 78), (10, 255)]
NUM_BRIEF = [(5, 2), (21, 0)]


def formats(dst, n, full):
    """(maximum length, flags, precision, scale) of the calls; n the text length."""
    if dst == "num":
        for p, s in NUM_FULL if full else NUM_BRIEF:
            need = num_len(p) if 1 <= p <= 77 else 10
            yield (need, 0, p, s)
            if full:
                yield (need - 1, 0, p, s)
    elif dst in ("char", "varchar"):
        if full:
            rooms = sorted({-1, 0, 1, 2, n - 1, n, n + 1, n + 2, 25})
            flag_sets = range(16) if dst == "char" else [0, NULLTERM | PADBLANK]
        else:
            rooms, flag_sets = [n - 1, n, n + 3], [NULLTERM] if dst == "char" else [0]
        for room in rooms:
            for f in flag_sets:
                yield (room, f, 0, 0)
    else:
        yield (0, 0, 0, 0)


def int_rows(rng):
    rows = []
    for src, (code, lo, hi) in SOURCES.items():
        vals = values_of(src, rng)
        full = set(vals[:: max(1, len(vals) // 6)]) | {lo, hi, 0}
        for v in vals:
            raw = struct.pack(code, v)
            n = len(str(min(v, 1) if src == "bit" else v))
            for dst in DESTS:
                for m, flags, p, s in formats(dst, n, v in full):
                    pat, length, rc = model(src, v, dst, m, flags, p, s)
                    rows.append(f'    {{"kelnb_{src}to{dst}", "{raw.hex()}", 0, 0, {m}, {flags}, {p}, {s}, '
                                f'"{pat}", {length}, {rc}}},')
    return rows


# ---- Hexadecimal text ------------------------------------------------------------

def hex_out(width, v, m):
    v &= (1 << (8 * width)) - 1
    if m < 2:
        return "", UNTOUCHED, -105
    digits = format(v, "X")
    if len(digits) > m - 1:
        return (digits[-(m - 1):].encode() + b"\0").hex(), UNTOUCHED, -101
    return (digits.zfill(m - 1).encode() + b"\0").hex(), UNTOUCHED, 1


HEXDIGITS = set(b"0123456789abcdefABCDEF")


def hex_in(width, text):
    size = width
    w = 2 * width
    if len(text) > 255:
        return "", UNTOUCHED, -101
    t = text
    if len(t) >= 2 and t[:2] in (b"0x", b"0X"):
        t = t[2:]
    t = t.lstrip(b"0")
    code = 1
    if len(t) > w:
        t, code = t[:w], -113
    if any(c not in HEXDIGITS for c in t):
        return bytes(size).hex(), 0, -105
    v = int(t, 16) if t else 0
    return v.to_bytes(size, "little").hex(), size, code


def hex_rows(rng):
    rows = []
    for width, signed in ((4, "i4"), (8, "i8")):
        code = "<i" if width == 4 else "<q"
        ucode = "<I" if width == 4 else "<Q"
        bits = 8 * width
        vals = {0, 1, 15, 16, 255, 256, -1, -2**(bits - 1), 2**(bits - 1) - 1}
        vals |= {rng.randint(-2**(bits - 1), 2**(bits - 1) - 1) for _ in range(12)}
        vals |= {(1 << k) for k in range(0, bits - 1, 5)}
        for v in sorted(vals):
            for name, packed in ((signed, struct.pack(code, v)), ("u" + signed, struct.pack(ucode, v % 2**bits))):
                n = len(format(v % 2**bits, "X"))
                for m in sorted({0, 1, 2, 3, n, n + 1, n + 2, 2 * width + 1, 2 * width + 4}):
                    pat, length, rc = hex_out(width, v, m)
                    rows.append(f'    {{"kelnb_{name}tohex", "{packed.hex()}", 0, 0, {m}, 0, 0, 0, '
                                f'"{pat}", {length}, {rc}}},')
    texts = [b"", b"0", b"0x", b"0X", b"x", b"0x0", b"00ff", b"0x00ff", b"0X1a2B", b"FFFFFFFF", b"ffffffffffffffff",
             b"123456789", b"0000000123456789", b"12345678", b"1234567890abcdef", b"1234567890abcdef0",
             b"12 ", b" 12", b"1 2", b"0x 1", b"g", b"0xg", b"1234567890abcdefg", b"123456789g", b"-1", b"+1",
             b"0x0x1", b"00x1", b"0" * 255, b"0" * 254 + b"1", b"0" * 256, b"f" * 255, b"0" * 247 + b"12345678",
             b"\x00", b"1\x00", b"\xff", b"0xFFFFFFFFF"]
    for _ in range(40):
        k = rng.randint(0, 20)
        texts.append(bytes(rng.choice(b"0123456789abcdefABCDEF0xX") for _ in range(k)))
    for text in texts:
        for width, names in ((4, ("hextoi4", "hextoui4")), (8, ("hextoi8", "hextoui8"))):
            pat, length, rc = hex_in(width, text)
            for name in names:
                rows.append(f'    {{"kelnb_{name}", "{text.hex()}", {len(text)}, 0, 0, 0, 0, 0, '
                            f'"{pat}", {length}, {rc}}},')
    return rows


# ---- The frame: raw copies and both finishers over small rooms and flags -----------

def raw_copy(fixed, data, token, m, flags):
    d = Dest()
    n = max(0, min(len(data), m))
    d.put(0, data[:n])
    if n < len(data):
        return d.pattern(), n, -113
    if not fixed:
        return d.pattern(), n, 1
    length = n
    if m > n and flags & (PADZERO | PADBLANK):
        d.put(n, bytes(m - n) if flags & PADZERO else b" " * (m - n))
        length = m
    for tok, size, code in ((0x3B, 4, "<f"), (0x3E, 8, "<d")):
        if token == tok and n >= size:
            x = struct.unpack(code, data[:size])[0]
            if x != x or x in (float("inf"), float("-inf")):
                return d.pattern(), length, -107
    return d.pattern(), length, 1


def frame_rows():
    rows = []
    nan4, inf8 = struct.pack("<I", 0x7FC00000), struct.pack("<Q", 0x7FF0000000000000)
    sources = [b"", b"a", b"ab", b"abc", b"abcde", bytes(range(1, 9)), nan4, inf8, nan4 + b"xy",
               struct.pack("<f", 1.5), struct.pack("<d", -2.25), b"\x00\x00\x80\x7f"[:3]]
    for fixed, name in ((True, "kelnb_anytofixed"), (False, "kelnb_anytovar")):
        for data in sources:
            for token in (0, 0x3B, 0x3E):
                for m in range(-1, 10):
                    for flags in range(16) if fixed else (0, PADZERO | PADBLANK | NULLTERM):
                        pat, length, rc = raw_copy(fixed, data, token, m, flags)
                        rows.append(f'    {{"{name}", "{data.hex()}", {len(data)}, {token}, {m}, {flags}, 0, 0, '
                                    f'"{pat}", {length}, {rc}}},')
    # A negative source length copies nothing.
    for fixed, name in ((True, "kelnb_anytofixed"), (False, "kelnb_anytovar")):
        for m in (0, 4):
            pat, length, rc = raw_copy(fixed, b"", 0, m, PADZERO)
            if not fixed:
                pat, length, rc = "", 0, 1
            rows.append(f'    {{"{name}", "61626364", -3, 0, {m}, {PADZERO}, 0, 0, "{pat}", {length}, {rc}}},')
    # The text finisher through the text members: texts of 1 to 4 bytes, the
    # bit's digit, every room from -1 to 7 and every flag set.
    for src, code, v in (("i4", "<i", 7), ("i4", "<i", -5), ("i4", "<i", 123), ("i2", "<h", -999),
                         ("bit", "<B", 1), ("bit", "<B", 0)):
        for m in range(-1, 8):
            for flags in range(16):
                pat, length, rc = model(src, v, "char", m, flags, 0, 0)
                raw = struct.pack(code, v)
                rows.append(f'    {{"kelnb_{src}tochar", "{raw.hex()}", 0, 0, {m}, {flags}, 0, 0, '
                            f'"{pat}", {length}, {rc}}},')
    return rows


def main():
    check = sys.argv[1] == "--check"
    path = sys.argv[-1]
    out = io.StringIO()
    out.write("// generated by tools/mknbconv_cases.py, do not edit\n")
    out.write("// member, source bytes, source length, destination token, maximum length,\n")
    out.write("// flags, precision, scale, expected bytes (?? open, ee untouched), length,\n// code\n")
    out.write("#pragma once\n#include \"nbconv_case.h\"\n\n")
    out.write("static const NbCase kNbCases[] = {\n")
    rows = int_rows(random.Random(22)) + hex_rows(random.Random(107)) + frame_rows()
    out.write("\n".join(rows))
    out.write("\n};\n")
    if check:
        with open(path, encoding="utf-8") as f:
            if f.read() != out.getvalue():
                sys.exit(f"{path} is not what tools/mknbconv_cases.py writes")
        return
    with open(path, "w", encoding="utf-8") as f:
        f.write(out.getvalue())
    print(len(rows), "cases")


if __name__ == "__main__":
    main()
