#!/usr/bin/env python3
"""Writes tests/conv/intconv_cases.h: the expected results of the members
whose source is an integer, the bit, binary or varbinary, from a model of their rules written
here with Python integers (no floating point for the values: floats are
rounded from exact integers to 24 or 53 significant bits, ties to even, and
packed with struct).

usage: mkintconv_cases.py OUTPUT
       mkintconv_cases.py --check OUTPUT   (exit 1 when OUTPUT is not current)

Each case: member, source datatype and bytes, destination datatype, room,
flags, precision and scale, the expected destination bytes ("??" for a byte
whose value is open, every byte after the pattern untouched), the result
length (12345: untouched) and the code.  The values are every limit of
every cell, its neighbours, and a seeded sweep of values around each limit.
"""
import io
import random
import struct
import sys

UNTOUCHED = 12345

# name: datatype, size, struct code, min, max
SOURCES = {
    "i1": (6, 1, "<B", 0, 255),
    "i2": (7, 2, "<h", -2**15, 2**15 - 1),
    "i4": (8, 4, "<i", -2**31, 2**31 - 1),
    "i8": (30, 8, "<q", -2**63, 2**63 - 1),
    "ui2": (31, 2, "<H", 0, 2**16 - 1),
    "ui4": (32, 4, "<I", 0, 2**32 - 1),
    "ui8": (33, 8, "<Q", 0, 2**64 - 1),
    "bit": (11, 1, "<B", 0, 255),
}

# Integer destinations: name -> datatype, struct code, min, max.
INTS = {
    "i1": (6, "<B", 0, 255),
    "i2": (7, "<h", -2**15, 2**15 - 1),
    "i4": (8, "<i", -2**31, 2**31 - 1),
    "i8": (30, "<q", -2**63, 2**63 - 1),
    "ui2": (31, "<H", 0, 2**16 - 1),
    "ui4": (32, "<I", 0, 2**32 - 1),
    "ui8": (33, "<Q", 0, 2**64 - 1),
}

# The code of a value below the range, pair by pair, as the member tables
# give it; every other pair that can fall below gives -101.
BELOW_102 = {("i8", "i1"), ("i8", "i2"), ("i2", "ui2"), ("i2", "ui4"), ("i2", "ui8"), ("i4", "ui2"),
             ("i4", "ui4"), ("i4", "ui8"), ("i8", "ui2"), ("i8", "ui4"), ("i8", "ui8")}
# The i8 members that accept the second 8-byte code 20 as their source.
ACCEPTS_20 = {"i4", "i8", "num", "ui2", "ui4", "ui8"}

CHAR_TYPES = [0, 2, 4, 21, 22, 34]
BIN_TYPES = [1, 3, 5]
NULLTERM, PADZERO, PADBLANK = 1, 2, 4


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


def to_float(src, v, bits):
    """The float value of a source integer, with the fixed tops of i8 and ui8."""
    flt4 = bits == 24
    if src == "i8":
        if flt4 and v >= 9223370000000000000:
            return struct.unpack("<f", struct.pack("<I", 0x5EFFFFFC))[0]
        if not flt4 and v >= 9223372036854769700:
            return struct.unpack("<d", struct.pack("<Q", 0x43DFFFFFFFFFFFFA))[0]
    if src == "ui8" and v > 2**63 - 1:
        if flt4 and v >= 18446700000000000000:
            return struct.unpack("<f", struct.pack("<I", 0x5F7FFFD8))[0]
        if not flt4 and v >= 18446744073709500000:
            return struct.unpack("<d", struct.pack("<Q", 0x43EFFFFFFFFFFFE7))[0]
        # Rounded once, to the nearest value (ties to even).
        return float(round_bits(v, bits))
    return float(round_bits(v, bits))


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
        top = max(self.b)
        out = []
        for i in range(top + 1):
            if i not in self.b:
                out.append("ee")
            elif self.b[i] is None:
                out.append("??")
            else:
                out.append("%02x" % self.b[i])
        return "".join(out)


def finish(dest, length, m, flags, rl):
    """The character finisher: returns (code, result length)."""
    term = flags & NULLTERM
    fits = length < m or (length == m and not term)
    if not fits:
        if term and m >= 1:
            dest.put(m - 1, b"\0")
        return -101, rl
    if flags & PADZERO:
        if flags & PADBLANK:
            return -106, rl
        if m > rl:
            dest.put(rl, bytes(m - rl))
            rl = m
        return 1, rl
    if flags & PADBLANK:
        if m > rl:
            dest.put(rl, b" " * (m - rl))
            if term:
                dest.put(m - 1, b"\0")
            rl = m
        return 1, rl
    if term and rl < m:
        dest.put(rl, b"\0")
        rl += 1
    return 1, rl


def model(src, v, raw, dkind, dtype, m, flags, p, s):
    """(pattern, result length, code) of one call."""
    d = Dest()
    if src == "bit" and v > 1:
        return "", UNTOUCHED, -107
    if dkind in INTS or dkind == "bit":
        if dkind == "bit":
            d.put(0, bytes([1 if v != 0 else 0]))
            return d.pattern(), 1, 1
        _, code, lo, hi = INTS[dkind]
        size = struct.calcsize(code)
        if v > hi:
            d.put(0, struct.pack(code, hi))
            return d.pattern(), size, -101
        if v < lo:
            d.put(0, struct.pack(code, lo))
            return d.pattern(), size, -102 if (src, dkind) in BELOW_102 else -101
        d.put(0, struct.pack(code, v))
        return d.pattern(), size, 1
    if dkind in ("flt4", "flt8"):
        bits, code = (24, "<f") if dkind == "flt4" else (53, "<d")
        d.put(0, struct.pack(code, to_float(src, v, bits)))
        return d.pattern(), struct.calcsize(code), 1
    if dkind == "num":
        honour = src in ("i8", "ui8")
        if honour and p == -2562:
            if s > 77 or (s < 0 and s != -2562):
                return "", 35, -104
            p, s = 21, 0
        else:
            if p < 1 or p > 77:
                return "", 35, -103
            if honour and s == -2562:
                s = 0
            if s < 0 or s > 77:
                return "", 35, -104
        d.put(0, bytes([p, s]))
        n = num_len(p)
        mag = abs(v) * 10**s
        if mag >= 10**p:
            d.open(2, n)
            return d.pattern(), 35, -101
        d.put(2, bytes([1 if v < 0 else 0]) + mag.to_bytes(n - 1, "big"))
        return d.pattern(), 35, 1
    if dkind == "mny4":
        c = v * 10000
        code = 1
        if c > 2**31 - 1:
            c, code = 2**31 - 1, -101
        elif c < -2**31:
            c, code = -2**31, -101
        d.put(0, struct.pack("<i", c))
        return d.pattern(), 4, code
    if dkind == "money":
        c = v * 10000
        code = 1
        if c > 2**63 - 1:
            c, code = 2**63 - 1, -101
        elif c < -2**63:
            c, code = -2**63, -101
        d.put(0, struct.pack("<iI", c >> 32, c & 0xFFFFFFFF))
        return d.pattern(), 8, code
    text = str(v).encode()
    n = len(text)
    if dkind == "char":
        rl = max(0, min(n, m))
        if src == "bit":
            if m < n:
                return d.pattern(), rl, -101
            d.put(0, text)
            code, rl = finish(d, n, m, flags, rl)
            return d.pattern(), rl, code
        if m > n or (m == n and not flags & NULLTERM):
            d.put(0, text)
            code, rl = finish(d, n, m, flags, rl)
            return d.pattern(), rl, code
        if m < 2:
            return d.pattern(), rl, -101
        d.put(0, b"*\0")
        _, rl = finish(d, 1, m, flags, 1)
        code = -101
        return d.pattern(), rl, code
    if dkind == "varchar":
        d.put(0, struct.pack("<h", n) + text + (b"" if src == "bit" else b"\0"))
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


LIMITS = [0, 1, 2, 9, 10, 99, 100, 127, 128, 255, 256, 999, 1000, 32767, 32768, 65535, 65536, 99999, 100000,
          214748, 214749, 16777216, 16777217, 16777219, 2**31 - 1, 2**31, 2**32 - 1, 2**32, 2**53, 2**53 + 1,
          922337203685477, 922337203685478, 10**18, 9223369999999999999, 9223370000000000000,
          9223372036854769699, 9223372036854769700, 2**63 - 1, 2**63, 2**63 + 1, 10**19,
          18446699999999999999, 18446700000000000000, 18446744073709499999, 18446744073709500000, 2**64 - 1]


def values_of(src, rng):
    lo, hi = SOURCES[src][3], SOURCES[src][4]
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


DEST_ORDER = ["bit", "i1", "i2", "i4", "i8", "flt4", "flt8", "num", "mny4", "money", "char", "bin", "varchar",
              "varbin", "ui2", "ui4", "ui8"]
DEST_TYPE = {"bit": 11, "flt4": 9, "flt8": 10, "num": 16, "mny4": 15, "money": 14, "varchar": 18, "varbin": 19,
             **{k: t[0] for k, t in INTS.items()}}
NUM_FULL = [(1, 0), (3, 0), (3, 1), (5, 2), (10, 0), (19, 0), (20, 0), (21, 0), (38, 10), (77, 0), (77, 57),
            (0, 0), (78, 0), (-1, 0), (10, 78), (10, -1), (-2562, 0), (-2562, 2), (-2562, 78), (-2562, -2562),
            (10, -2562), (-2562, -5)]
NUM_BRIEF = [(5, 2), (21, 0), (-2562, 2)]


def formats(src, dkind, v, full):
    """(destination datatype, room, flags, precision, scale) of the calls."""
    t = DEST_TYPE.get(dkind)
    if dkind == "i8":
        yield (20, 0, 0, 0, 0)
        yield (30, 0, 0, 0, 0)
    elif dkind == "num":
        for p, s in NUM_FULL if full else NUM_BRIEF:
            yield (17 if p == 3 else 16, 0, 0, p, s)
    elif dkind == "char":
        n = len(str(v))
        rooms = sorted({-1, 0, 1, 2, n - 1, n, n + 1, n + 2, 25}) if full else [n - 1, n]
        flag_sets = [0, NULLTERM, PADZERO, PADBLANK, PADBLANK | NULLTERM, PADZERO | PADBLANK] if full else [NULLTERM]
        names = CHAR_TYPES if src not in ("ui2", "ui4", "ui8") else [0, 2, 4]
        for i, room in enumerate(rooms):
            for f in flag_sets:
                yield (names[(i + f) % len(names)], room, f, 0, 0)
    elif dkind == "bin":
        size = SOURCES[src][1]
        for i, room in enumerate(sorted({0, size - 1, size, size + 3}) if full else [size + 3]):
            if room < 0:
                continue
            for f in (0, PADZERO) if full else (PADZERO,):
                yield (BIN_TYPES[(i + f) % 3], room, f, 0, 0)
    else:
        yield (t, 0, 0, 0, 0)


# ---- Binary and varbinary sources -------------------------------------------------

BIN_FIXED = {"i1": (6, 1), "i2": (7, 2), "i4": (8, 4), "i8": (30, 8), "flt4": (9, 4), "flt8": (10, 8),
             "mny4": (15, 4), "money": (14, 8), "date4": (13, 4), "datetime": (12, 8), "bigdatetime": (35, 8),
             "bigtime": (36, 8), "datea": (27, 4), "timea": (28, 4), "ui2": (31, 2), "ui4": (32, 4),
             "ui8": (33, 8)}
RANGES = {"datea": (-693595, 2958463), "timea": (0, 25919999)}


def model_bin(var, data, dkind, m, flags, p, s):
    """(pattern, result length, code) of a binary (var False) or varbinary source."""
    d = Dest()
    n = len(data)
    cut = -101 if var else -113
    if dkind in BIN_FIXED:
        size = BIN_FIXED[dkind][1]
        c = min(n, size)
        d.put(0, data[:c])
        code = 1 if n == size else cut if n > size else -102
        if dkind in RANGES and not var:
            lo, hi = RANGES[dkind]
            image = bytearray(b"\xee" * 4)
            image[:c] = data[:c]
            value = struct.unpack("<i", bytes(image))[0]
            if not lo <= value <= hi:
                return d.pattern(), 0, -107
        return d.pattern(), c, code
    if dkind == "num":
        if p < 1 or p > 77:
            return "", UNTOUCHED, -103
        if s < 0 or s > 77:
            return "", UNTOUCHED, -104
        d.put(0, bytes([p, s]) + data[:33])
        return d.pattern(), 35, 1 if n == 33 else cut if n > 33 else -102
    if dkind == "bit":
        d.put(0, bytes([1 if n > 0 and data[0] != 0 else 0]))
        return d.pattern(), 1, 1
    text = data.hex().encode()
    if dkind == "char":
        w = min(m, len(text))
        d.put(0, text[:w])
        if w < len(text):
            return d.pattern(), w, cut
        code, rl = finish(d, len(text), m, flags, w)
        return d.pattern(), rl, code
    if dkind == "varchar":
        w = min(len(text), 256)
        d.put(0, struct.pack("<h", w) + text[:w])
        return d.pattern(), 258, 1 if w == len(text) else cut
    if dkind == "bin":
        w = min(n, m)
        d.put(0, data[:w])
        if w < n:
            return d.pattern(), w, cut
        if flags & PADZERO and m > n:
            d.put(n, bytes(m - n))
            return d.pattern(), m, 1
        return d.pattern(), n, 1
    if dkind == "varbin":
        w = min(n, 256)
        d.put(0, struct.pack("<h", w) + data[:w])
        return d.pattern(), 258, 1 if w == n else -113
    raise ValueError(dkind)


def bin_rows(rng):
    rows = []
    specials = [struct.pack("<i", v) for v in (-693596, -693595, 2958463, 2958464, -1, 0, 25919999, 25920000)]
    for var, lengths in ((False, [1, 2, 3, 4, 6, 8, 9, 33, 34, 128, 129, 256, 300]),
                         (True, [0, 1, 2, 4, 5, 8, 33, 40, 128, 129, 256])):
        sources = [bytes(rng.randrange(256) for _ in range(k)) for k in lengths] + specials
        sources.append(b"\0\1")
        sources.append(b"\2\0")
        prefix = "keln_varbin" if var else "keln_bin"
        stype = [19] if var else [1, 3, 5]
        for i, data in enumerate(sources):
            st = stype[i % len(stype)]
            n = len(data)
            calls = [(k, t, 0, 0, 0, 0) for k, (t, _) in BIN_FIXED.items()]
            calls += [("i8", 20, 0, 0, 0, 0)]
            calls += [("num", 16 + i % 2, 0, 0, p, s) for p, s in ((10, 2), (0, 0), (78, 1), (10, 78), (10, -1))]
            calls += [("bit", 11, 0, 0, 0, 0), ("varchar", 18, 0, 0, 0, 0), ("varbin", 19, 0, 0, 0, 0)]
            for j, room in enumerate(sorted({0, 1, 2 * n - 1, 2 * n, 2 * n + 1, 2 * n + 4} - {-1})):
                for f in (0, NULLTERM, PADBLANK, PADZERO | PADBLANK):
                    calls.append(("char", CHAR_TYPES[(j + f) % 6], room, f, 0, 0))
            for j, room in enumerate(sorted({0, max(0, n - 1), n, n + 4})):
                for f in (0, PADZERO):
                    calls.append(("bin", BIN_TYPES[(j + f) % 3], room, f, 0, 0))
            for dkind, dtype, m, flags, p, s in calls:
                pat, rl, rc = model_bin(var, data, dkind, m, flags, p, s)
                src_hex = (struct.pack("<h", n) + data).hex() if var else data.hex()
                rows.append(f'    {{"{prefix}to{dkind}", {st}, "{src_hex}", {n}, {dtype}, {m}, {flags}, {p}, {s}, '
                            f'"{pat}", {rl}, {rc}}},')
    return rows


def main():
    rng = random.Random(13)
    rows = []
    for src, (stype, size, code, lo, hi) in SOURCES.items():
        vals = values_of(src, rng)
        full = set(vals[:: max(1, len(vals) // 4)]) | {lo, hi, 0}
        for v in vals:
            raw = struct.pack(code, v)
            for dkind in DEST_ORDER:
                if src == "bit" and dkind in ("mny4", "money"):
                    continue
                member = f"keln_{src}to{dkind}"
                for dtype, m, flags, p, s in formats(src, dkind, v if src != "bit" else min(v, 1), v in full):
                    pat, rl, rc = model(src, v, raw, dkind, dtype, m, flags, p, s)
                    types = [stype]
                    if src == "i8" and dkind in ACCEPTS_20:
                        types.append(20)
                    for st in types:
                        rows.append(f'    {{"{member}", {st}, "{raw.hex()}", {dtype}, {m}, {flags}, {p}, {s}, '
                                    f'"{pat}", {rl}, {rc}}},')
    check = sys.argv[1] == "--check"
    path = sys.argv[-1]
    out = io.StringIO()
    out.write("// generated by tools/mkintconv_cases.py, do not edit\n")
    out.write("// member, source datatype, source bytes, destination datatype, room, flags,\n")
    out.write("// precision, scale, expected bytes (?? open), result length, code\n")
    out.write("#pragma once\n#include \"intconv_case.h\"\n\n")
    out.write("static const IntCase kIntCases[] = {\n")
    out.write("\n".join(rows))
    out.write("\n};\n\n")
    out.write("// member, source datatype, source bytes (a varbinary's with its length\n")
    out.write("// word), source length, destination datatype, room, flags, precision,\n")
    out.write("// scale, expected bytes, result length, code\n")
    out.write("static const BinCase kBinCases[] = {\n")
    brows = bin_rows(random.Random(150))
    out.write("\n".join(brows))
    out.write("\n};\n")
    if check:
        with open(path, encoding="utf-8") as f:
            if f.read() != out.getvalue():
                sys.exit(f"{path} is not what tools/mkintconv_cases.py writes")
        return
    with open(path, "w", encoding="utf-8") as f:
        f.write(out.getvalue())
    print(len(rows), "+", len(brows), "cases")


if __name__ == "__main__":
    main()
