#!/usr/bin/env python3
"""Writes tests/legacy/nbtext_cases.h: the cases of the no-bounds members
whose source is text (char, varchar) or binary, one table per destination
rule, with the expected bytes, length and code from models of the rules in
Python integers, floats (C doubles), Decimal and datetime.

The models are written from the rules, not from the library: integer text
by a small grammar, floats by float() and struct, exact numerics and money
by Decimal with ROUND_HALF_UP, dates by datetime's proleptic calendar.

Usage: mknbtext_cases.py OUTPUT           (writes OUTPUT)
       mknbtext_cases.py --check OUTPUT   (exit 1 when OUTPUT is not current)
"""

import datetime as dt
import io
import math
import sys
import re
import struct
from decimal import ROUND_DOWN, ROUND_HALF_UP, Decimal

OPEN = None  # bytes the rule leaves unspecified
UNTOUCHED = 12345  # the length the test sets before the call

rows = []


def hexs(b):
    return b.hex()


def add(member, src, *, room=0, flags=0, prec=0, scale=0, options=0, style=0, expect=b"", open_bytes=0,
        length=UNTOUCHED, code=1):
    """expect: destination bytes from 0; open_bytes: that many '??' bytes
    (unspecified) in their place; None: nothing asserted but untouched."""
    if isinstance(src, str):
        src = src.encode("latin-1")
    pattern = "??" * open_bytes if open_bytes else hexs(expect)
    rows.append((member, hexs(src), len(src), room, flags, prec, scale, options, style, pattern, length, code))


# ---- Integers ---------------------------------------------------------------

INT_TYPES = {  # destination: (bytes, signed, struct code)
    "i1": (1, False, "<B"), "i2": (2, True, "<h"), "i4": (4, True, "<i"), "i8": (8, True, "<q"),
    "ui2": (2, False, "<H"), "ui4": (4, False, "<I"), "ui8": (8, False, "<Q"),
}

INT_RE = re.compile(r"^ *([+-]?) *([0-9]*) *$")


def read_int(text, signed):
    """The integer grammar: blanks, one sign, blanks, digits, blanks.
    Returns ('syntax', None) or ('value', v); no digits reads 0."""
    m = INT_RE.match(text)
    if not m:
        return "syntax", None
    sign, digits = m.groups()
    if sign == "-" and not signed:
        return "syntax", None
    v = int(digits) if digits else 0
    return "value", -v if sign == "-" else v


def limits(nbytes, signed):
    if signed:
        return -(1 << (8 * nbytes - 1)), (1 << (8 * nbytes - 1)) - 1
    return 0, (1 << (8 * nbytes)) - 1


INT_TEXTS = ["0", "1", "-1", "  -12  ", "12a", "", "   ", "+", "-", "+7", "- 5", "1 2", "007", "\t1", "1\t",
             "++1", "+-1", "1.0", "255", "256", "300", "-32768", "32767", "32768", "-32769", "65535", "65536",
             "2147483647", "2147483648", "-2147483648", "-2147483649", "4294967295", "4294967296",
             "9223372036854775807", "9223372036854775808", "-9223372036854775808", "-9223372036854775809",
             "18446744073709551615", "18446744073709551616", "99999999999999999999999"]


def int_cases():
    for src in ("char", "varchar"):
        for dst, (n, signed, code) in INT_TYPES.items():
            member = f"kelnb_{src}to{dst}"
            narrow = dst in ("i1", "i2", "ui2")
            for text in INT_TEXTS:
                if narrow:
                    # Read at 32 bits: signed for i1 and i2, unsigned for ui2.
                    wsigned = dst != "ui2"
                    kind, v = read_int(text, wsigned)
                    lo32, hi32 = limits(4, wsigned)
                    lo, hi = limits(n, signed)
                    if kind == "syntax":
                        if src == "char":
                            add(member, text, expect=b"", open_bytes=n, length=n, code=-105)
                        else:
                            add(member, text, length=n, code=-105)
                    elif not lo32 <= v <= hi32:
                        if src == "char":
                            add(member, text, expect=bytes(n), length=n, code=-101)
                        else:
                            add(member, text, length=n, code=-101)
                    elif not lo <= v <= hi:
                        if src == "char":
                            low = v & ((1 << (8 * n)) - 1)
                            add(member, text, expect=low.to_bytes(n, "little"), length=n, code=-101)
                        else:
                            add(member, text, length=n, code=-101)
                    else:
                        add(member, text, expect=struct.pack(code, v), length=n)
                else:
                    kind, v = read_int(text, signed)
                    lo, hi = limits(n, signed)
                    if kind == "syntax":
                        add(member, text, open_bytes=n, length=n, code=-105)
                    elif not lo <= v <= hi:
                        if dst == "i4":
                            add(member, text, open_bytes=n, length=n, code=-101)  # the partial value
                        else:
                            add(member, text, expect=struct.pack(code, lo if v < 0 else hi), length=n, code=-101)
                    else:
                        add(member, text, expect=struct.pack(code, v), length=n)


# ---- Bit ------------------------------------------------------------------------

BIT_RE = re.compile(r"^([ +-]*)([0-9]*) *$")


def bit_cases():
    texts = ["0", "1", "-5", "+ 0", "+-1", "1.0", "", "   ", "007", "000", " 00 ", "99999999999999999999", "--1",
             "1 2", "a", "1a", "\t1", "+", " - 3  "]
    for src in ("char", "varchar"):
        for text in texts:
            m = BIT_RE.match(text)
            ok = m is not None and m.group(1).count("+") + m.group(1).count("-") <= 1
            if ok:
                add(f"kelnb_{src}tobit", text, expect=bytes([1 if m.group(2).strip("0") else 0]), length=1)
            else:
                add(f"kelnb_{src}tobit", text, length=1, code=-105)


# ---- Floats ------------------------------------------------------------------------

SPACE = " \t\n\v\f\r"
TRAIL_SPACE = SPACE + "\x0e\x0f"
FLOAT_RE = re.compile(r"^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?$")
LEAD_RE = re.compile(r"^[" + re.escape(SPACE) + r"]*([+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?)")
FLT_MAX = struct.unpack("<f", bytes.fromhex("ffff7f7f"))[0]
DBL_MAX = 1.7976931348623157e308


def f4(v):
    return struct.pack("<f", v)


def f8(v):
    return struct.pack("<d", v)


def float_cases():
    texts = ["1.5", "-2.25", "  3  ", "0", "-0", "", "   ", "1e999", "-1e999", "1e-999", "1.5x", "x", "inf",
             "-inf", "nan", "0x10", "1e39", "-1e39", "3.4028234663852886e38", "3.4028235e38", "1e-46", "1e-40",
             "0.1", ".5", "5.", ".", "+.5e1", "1e", "1e+", "+", "-", "1,5", "1\x002", " \t12.75\x0e\x0f",
             "123456789012345678901234567890", "2.2250738585072014e-308", "4.9e-324", "1e-320",
             "0.000000000000000000000000000000000000000000001"]
    for src in ("char", "varchar"):
        for size in (4, 8):
            member = f"kelnb_{src}toflt{size}"
            zero_len = src == "char" and size == 4
            fail_len = 0 if zero_len else size
            for text in texts:
                t = text.split("\x00", 1)[0].rstrip(TRAIL_SPACE).lstrip(SPACE)
                if t == "":
                    add(member, text, expect=(f4 if size == 4 else f8)(0.0), length=size)
                    continue
                if not FLOAT_RE.match(t):
                    if size == 8:
                        m = LEAD_RE.match(text.split("\x00", 1)[0])
                        add(member, text, expect=f8(float(m.group(1)) if m else 0.0), length=fail_len, code=-105)
                    else:
                        add(member, text, length=fail_len, code=-105)
                    continue
                v = float(t)
                nonzero = Decimal(t) != 0
                if math.isinf(v):
                    top = FLT_MAX if size == 4 else DBL_MAX
                    add(member, text, expect=(f4 if size == 4 else f8)(math.copysign(top, v)), length=fail_len,
                        code=-101)
                elif v == 0 and nonzero:
                    add(member, text, expect=(f4 if size == 4 else f8)(0.0), length=fail_len, code=-102)
                elif size == 8:
                    add(member, text, expect=f8(v), length=8)
                elif abs(v) > FLT_MAX:
                    add(member, text, expect=f4(math.copysign(FLT_MAX, v)), length=fail_len, code=-101)
                else:
                    f = struct.unpack("<f", f4(v))[0]
                    if f == 0 and v != 0:
                        add(member, text, expect=f4(0.0), length=fail_len, code=-102)
                    else:
                        add(member, text, expect=f4(v), length=4)
        # Text of 1024 bytes or more is refused before it is read.
        for n in (1023, 1024):
            text = "0" * (n - 1) + "1"
            zero_len = src == "char"
            if n == 1023:
                add(f"kelnb_{src}toflt8", text, expect=f8(1.0), length=8)
            else:
                add(f"kelnb_{src}toflt8", text, length=8, code=-105)
                add(f"kelnb_{src}toflt4", text, length=0 if zero_len else 4, code=-105)


# ---- Exact numerics ------------------------------------------------------------------


def num_len(p):
    return 1 + ((10**p - 1).bit_length() + 7) // 8


def num_bytes(v, p):
    n = num_len(p)
    return bytes([1 if v < 0 else 0]) + abs(v).to_bytes(n - 1, "big")


NUM_RE = re.compile(r"^ *[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)? *$")


def num_cases():
    texts = ["1.25", "-1.25", "12", "  12  ", "1e2", "1.5E-1", "abc", "0.001", "99999", "-0.05", "12.345",
             "123.5", "+7", "0.0005", "99.95", "-99.95"]
    shapes = [(3, 1), (5, 2), (10, 4), (1, 0), (38, 10), (77, 0)]
    for src in ("char", "varchar"):
        member = f"kelnb_{src}tonum"
        for text in texts:
            for p, s in shapes:
                need = num_len(p)
                for options in (0, 1):
                    if not NUM_RE.match(text):
                        add(member, text, room=need, prec=p, scale=s, options=options, open_bytes=need, length=need,
                            code=-105)
                        continue
                    d = Decimal(text.strip())
                    q = Decimal(1).scaleb(-s)
                    cut = d.quantize(q, rounding=ROUND_DOWN)
                    if options == 0 and abs(int(cut.scaleb(s))) >= 10**p:
                        # The digits that stay do not fit: that comes first.
                        add(member, text, room=need, prec=p, scale=s, options=options, open_bytes=need,
                            length=need, code=-101)
                        continue
                    if cut != d and options == 0:
                        add(member, text, room=need, prec=p, scale=s, options=options, open_bytes=need,
                            length=need, code=-113)
                        continue
                    r = d.quantize(q, rounding=ROUND_HALF_UP)
                    count = int(r.scaleb(s))
                    if abs(count) >= 10**p:
                        add(member, text, room=need, prec=p, scale=s, options=options, open_bytes=need,
                            length=need, code=-101)
                    else:
                        add(member, text, room=need, prec=p, scale=s, options=options,
                            expect=num_bytes(count, p), length=need)
        # The destination checks come first, the length set before them.
        add(member, "1", room=2, prec=0, scale=0, length=2, code=-103)
        add(member, "1", room=2, prec=78, scale=0, length=2, code=-103)
        add(member, "1", room=6, prec=10, scale=78, length=6, code=-104)
        add(member, "1", room=5, prec=10, scale=0, length=5, code=-101)
        add(member, "0" * 1023 + "1", room=6, prec=10, scale=0, length=6, code=-105)


# ---- Money ------------------------------------------------------------------------------


def money_count(text):
    """The money grammar used here: a sign, digits with grouping commas and
    one point; four decimals kept, the fifth rounding half away from zero,
    later ones ignored.  None for text outside it."""
    m = re.match(r"^ *([+-]?)([0-9]{1,3}(,[0-9]{3})*|[0-9]*)(\.([0-9]*))? *$", text)
    if not m or (m.group(2) == "" and not (m.group(5) or "")):
        return None if text.strip() != "" else 0
    sign, whole, _, _, frac = m.groups()
    frac = frac or ""
    kept = Decimal((whole.replace(",", "") or "0") + "." + (frac[:5] or "0"))
    count = int(kept.quantize(Decimal("0.0001"), rounding=ROUND_HALF_UP).scaleb(4))
    return -count if sign == "-" else count


def money_cases():
    texts = ["1", "1.5", "-2.25", "1,000.50", "214748.3647", "214748.3648", "-214748.3648", "-214748.3649",
             "abc", "", "  ", "0.00005", "0.000049", "922337203685477.5807", "922337203685477.5808",
             "-922337203685477.5808", "12.3456789", "1.2.3"]
    for src in ("char", "varchar"):
        for dst, n in (("mny4", 4), ("money", 8)):
            member = f"kelnb_{src}to{dst}"
            lo, hi = limits(n, True)
            for text in texts:
                c = money_count(text)
                if c is None:
                    if dst == "mny4":
                        add(member, text, length=n, code=-105)
                    else:
                        add(member, text, open_bytes=n, length=n, code=-105)
                elif not -(2**63) <= c < 2**63:
                    # Beyond the 8-byte range the reader stores nothing in a
                    # 4-byte destination.
                    add(member, text, expect=b"" if dst == "mny4" else b"", open_bytes=0 if dst == "mny4" else n,
                        length=n, code=-101)
                elif not lo <= c <= hi:
                    if dst == "mny4":
                        add(member, text, expect=struct.pack("<i", lo if c < 0 else hi), length=n, code=-101)
                    elif dst == "money":
                        add(member, text, open_bytes=n, length=n, code=-101)
                else:
                    if dst == "mny4":
                        add(member, text, expect=struct.pack("<i", c), length=n)
                    else:
                        add(member, text, expect=struct.pack("<iI", c >> 32, c & 0xFFFFFFFF), length=n)


# ---- Dates ----------------------------------------------------------------------------------

EPOCH = dt.datetime(1900, 1, 1)
YEAR0_DAYS = 366  # 0000-01-01 to 0001-01-01 in the proleptic calendar


def dt_parts(v):
    days = (v.date() - EPOCH.date()).days
    micro = v.hour * 3600_000_000 + v.minute * 60_000_000 + v.second * 1_000_000 + v.microsecond
    return days, micro


def ticks_of(micro):
    # 1/300 s, half up (the texts below hold whole milliseconds at most).
    return (micro * 3 + 5000) // 10000


def date_cases():
    dates = [("2000-01-05 10:20:30", dt.datetime(2000, 1, 5, 10, 20, 30)),
             ("Jan 5 2000 10:20PM", dt.datetime(2000, 1, 5, 22, 20)),
             ("1/5/2000", dt.datetime(2000, 1, 5)),
             ("20000105", dt.datetime(2000, 1, 5)),
             ("10:20:30", dt.datetime(1900, 1, 1, 10, 20, 30)),
             ("1753-01-01", dt.datetime(1753, 1, 1)),
             ("9999-12-31 23:59:59", dt.datetime(9999, 12, 31, 23, 59, 59)),
             ("1700-01-01", dt.datetime(1700, 1, 1)),
             ("0001-01-01", dt.datetime(1, 1, 1)),
             ("2079-06-06 23:59", dt.datetime(2079, 6, 6, 23, 59)),
             ("1899-12-31", dt.datetime(1899, 12, 31)),
             ("2000-01-05 10:20:30.125", dt.datetime(2000, 1, 5, 10, 20, 30, 125000))]
    bad = ["hello", "2000-01-05 xyz"]
    forms = [("date4", 4), ("datetime", 8), ("datea", 4), ("timea", 4), ("bigdatetime", 8), ("bigtime", 8)]
    for src in ("char", "varchar"):
        for form, n in forms:
            if src == "varchar" and form not in ("date4", "datetime"):
                continue
            member = f"kelnb_{src}to{form}"
            for text, v in dates:
                days, micro = dt_parts(v)
                if form == "date4":
                    if v < EPOCH or v > dt.datetime(2079, 6, 6, 23, 59):
                        add(member, text, open_bytes=n, length=n, code=-101)
                    else:
                        # To the nearest minute, 30 seconds rounding up.
                        add(member, text, expect=struct.pack("<HH", days, (micro + 30_000_000) // 60_000_000),
                            length=n)
                elif form == "datetime":
                    if v.year < 1753:
                        add(member, text, open_bytes=n, length=n, code=-101)
                    else:
                        add(member, text, expect=struct.pack("<iI", days, ticks_of(micro)), length=n)
                elif form == "datea":
                    add(member, text, expect=struct.pack("<i", days), length=n)
                elif form == "timea":
                    add(member, text, expect=struct.pack("<i", ticks_of(micro)), length=n)
                elif form == "bigdatetime":
                    if text == "10:20:30":
                        v = v.replace(year=1)  # a time alone stands on the first day of the form
                    total = (v.date().toordinal() - 1 + YEAR0_DAYS) * 86400_000_000 + micro
                    add(member, text, expect=struct.pack("<Q", total), length=n)
                else:
                    add(member, text, expect=struct.pack("<Q", micro), length=n)
            for text in bad:
                add(member, text, open_bytes=n, length=n, code=-105)


# ---- Text copies ------------------------------------------------------------------------------


def finish(text, room, flags):
    """The char finisher: (bytes, length, code) after the copy of text."""
    n, m = len(text), room
    term, zero, blank, right = flags & 1, flags & 2, flags & 4, flags & 8
    if m < n or (term and m == n):
        return text, n, -113
    if zero:
        if blank:
            return text, n, -106
        return text + bytes(m - n), m, 1
    if blank:
        if right and term:
            # The text was moved to the end of the room before the refusal.
            out = bytearray(b"\xee" * m)
            out[0:n] = text
            out[m - n:m] = text
            return bytes(out), n, -106
        if m == n:
            return text, n, 1
        out = (b" " * (m - n) + text) if right else (text + b" " * (m - n))
        if term:
            out = out[:-1] + b"\0"
        return out, m, 1
    if term:
        return text + b"\0", n + 1, 1
    return text, n, 1


def copy_cases():
    texts = [b"", b"abc", b"hello", b"a\0b"]
    rooms = [0, 2, 3, 5, 8]
    flagsets = [0, 1, 2, 4, 5, 6, 12, 13]
    for src in ("char", "varchar"):
        for dst in ("char", "varchar"):
            member = f"kelnb_{src}to{dst}"
            for text in texts:
                for room in rooms:
                    for flags in flagsets if dst == "char" else [0, 1, 4]:
                        n = min(len(text), room)
                        if n < len(text):
                            add(member, text, room=room, flags=flags, expect=text[:n], length=n, code=-113)
                        elif dst == "varchar":
                            add(member, text, room=room, flags=flags, expect=text, length=n)
                        else:
                            out, length, code = finish(text, room, flags)
                            add(member, text, room=room, flags=flags, expect=out, length=length, code=code)


# ---- Binary ------------------------------------------------------------------------------------


def bin_cases():
    for b in [b"", b"\0", b"\0\0\0", b"\0\0\x01", b"\x80", b"\0" * 40 + b"\x01"]:
        add("kelnb_bintobit", b, expect=bytes([1 if any(b) else 0]), length=1)
    # Exact-numeric images.
    for p, s in ((1, 0), (5, 2), (10, 0), (38, 4), (77, 0)):
        need = num_len(p)
        for v in (0, 1, -1, 9, 10, 10**p - 1, 10**p, -(10**p - 1)):
            img = num_bytes(v, 77)  # 33 bytes
            img = bytes([img[0]]) + img[1:].lstrip(b"\0")  # shortest image
            if len(img) == 1:
                img += b"\0"
            for room in (need, 33):
                n = min(len(img), room)
                cut = img[:n]
                mag = int.from_bytes(cut[1:], "big")
                if mag >= 10**p:
                    add("kelnb_bintonum", img, room=room, prec=p, scale=s, code=-101)
                else:
                    add("kelnb_bintonum", img, room=room, prec=p, scale=s, expect=cut, length=n,
                        code=-113 if n < len(img) else 1)
    add("kelnb_bintonum", b"\x02\x01", room=2, prec=1, code=-107)
    add("kelnb_bintonum", b"", room=2, prec=1, code=-107)
    add("kelnb_bintonum", b"\0\x01", room=2, prec=0, code=-103)
    add("kelnb_bintonum", b"\0\x01", room=2, prec=1, scale=78, code=-104)
    add("kelnb_bintonum", b"\0\x01", room=1, prec=1, code=-101)
    add("kelnb_bintonum", b"\0\x01", room=34, prec=1, code=-101)
    add("kelnb_bintonum", b"\0\0\x01", room=2, prec=1, expect=b"\0\0", length=2, code=-113)
    add("kelnb_bintonum", b"\0\x01\0", room=2, prec=1, scale=0, expect=b"\0\x01", length=2, code=-113)
    add("kelnb_bintonum", b"\0\x01\0", room=3, prec=2, scale=0, code=-101)  # 256 needs three digits

    def day_of(d):
        return (d - EPOCH.date()).days

    # The date and time images: at most the form's size, checked.
    forms = {
        "datea": ("<i", [day_of(dt.date(1, 1, 1)), day_of(dt.date(9999, 12, 31)), 0, -1],
                  [day_of(dt.date(1, 1, 1)) - 1, day_of(dt.date(9999, 12, 31)) + 1]),
        "timea": ("<i", [0, 25919999, 150], [-1, 25920000]),
        "bigdatetime": ("<Q", [YEAR0_DAYS * 86400_000_000, (dt.date(9999, 12, 31).toordinal() + YEAR0_DAYS) *
                               86400_000_000 - 1], [YEAR0_DAYS * 86400_000_000 - 1,
                                                    (dt.date(9999, 12, 31).toordinal() + YEAR0_DAYS) *
                                                    86400_000_000]),
        "bigtime": ("<Q", [0, 86399999999], [86400000000, 2**64 - 1]),
    }
    for form, (code, good, bad) in forms.items():
        size = struct.calcsize(code)
        member = f"kelnb_binto{form}"
        for v in good:
            b = struct.pack(code, v)
            add(member, b, expect=b, length=size)
            add(member, b + b"\x07", expect=b + b"\xee", length=size, code=-113)
            add(member, b[:-1], expect=b[:-1], length=0, code=-107)
        for v in bad:
            b = struct.pack(code, v)
            add(member, b, expect=b, length=0, code=-107)
    # Dates: a datetime of years 1 to 9999 with its ticks within the day.
    for days, ticks, ok in ((0, 0, True), (day_of(dt.date(1, 1, 1)), 0, True),
                            (day_of(dt.date(9999, 12, 31)), 25919999, True),
                            (day_of(dt.date(1, 1, 1)) - 1, 0, False),
                            (day_of(dt.date(9999, 12, 31)) + 1, 0, False),
                            (0, 25920000, False)):
        b = struct.pack("<iI", days, ticks)
        add("kelnb_bintodate", b, expect=b, length=8 if ok else 0, code=1 if ok else -107)
    add("kelnb_bintodate", b"\0" * 4, expect=b"\0" * 4, length=0, code=-107)
    add("kelnb_bintodate", b"\0" * 9, expect=b"\0" * 8 + b"\xee", length=8, code=-113)


def main():
    check = len(sys.argv) > 2 and sys.argv[1] == "--check"
    path = sys.argv[-1]
    int_cases()
    bit_cases()
    float_cases()
    num_cases()
    money_cases()
    date_cases()
    copy_cases()
    bin_cases()
    out = io.StringIO()
    out.write("// generated by tools/mknbtext_cases.py, do not edit\n")
    out.write("// member, source bytes, source length, maximum length, flags,\n")
    out.write("// precision, scale, options, style, expected bytes (?? open),\n")
    out.write("// length (12345 untouched), code\n")
    out.write("#pragma once\n#include \"nbtext_case.h\"\n\n")
    out.write("static const NbTextCase kNbTextCases[] = {\n")
    for r in rows:
        m, src, n, room, flags, p, s, opt, style, pattern, length, code = r
        out.write(f'    {{"{m}", "{src}", {n}, {room}, {flags}, {p}, {s}, {opt}, {style}, "{pattern}", {length}, '
                  f'{code}}},\n')
    out.write("};\n")
    if check:
        with open(path, encoding="utf-8") as f:
            if f.read() != out.getvalue():
                sys.exit(f"{path} is not what tools/mknbtext_cases.py writes")
        return
    with open(path, "w", encoding="utf-8") as f:
        f.write(out.getvalue())
    print(len(rows), "cases")


if __name__ == "__main__":
    main()
