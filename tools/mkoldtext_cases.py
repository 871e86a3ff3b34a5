#!/usr/bin/env python3
"""Writes tests/legacy/oldtext_cases.h: the expected results of the older
conversions to the four text forms (char, string, ntbstring, varychar),
from a model written here with Python's str, '%.17g', Decimal and
binascii.hexlify.

usage: mkoldtext_cases.py OUTPUT
       mkoldtext_cases.py --check OUTPUT   (exit 1 when OUTPUT is not current)

Every case runs one member on a source image into a destination of
kDstBytes bytes filled with the guard byte 0xA5; the expected image is the
whole destination afterwards.  Each source value runs at the room
boundaries of every form: dstlen below -1, -2, -1, 0, 1, 2, one short of
the text, exact, one over, and a large room.

Table kOldTextCases: member, source bytes, srclen, dstlen, nopoint,
expected result, expected destination image.
"""
import binascii
import io
import math
import struct
import sys
from decimal import ROUND_HALF_UP, Decimal

import casegen
from casegen import c_bytes

DST_BYTES = 64
GUARD = 0xA5
FORMS = ["char", "string", "ntbstring", "varychar"]


# ---- Texts, from the Python models ------------------------------------------

def float_text(v, form, nopoint):
    if math.isnan(v):
        return "nan"
    if math.isinf(v):
        return "-inf" if v < 0 else "inf"
    t = "%.17g" % v
    if t.startswith("0."):
        t = t[1:]
    if nopoint:
        return t
    if "." not in t and "e" not in t:
        return t + ".0"
    if form in ("string", "ntbstring") and "." not in t:
        i = t.index("e")
        return t[:i] + ".0" + t[i:]
    return t


def money_text(count):
    q = (abs(Decimal(count)) / Decimal(10000)).quantize(Decimal("0.01"), rounding=ROUND_HALF_UP)
    return ("-" if count < 0 else "") + "%s" % q


# ---- Destination writers ----------------------------------------------------

class Dst:
    def __init__(self):
        self.b = bytearray([GUARD] * DST_BYTES)

    def put(self, at, data):
        self.b[at:at + len(data)] = data

    def blanks(self, at, end):
        if end > at:
            self.put(at, b" " * (end - at))

    def word(self, n):
        self.put(0, struct.pack("<h", n))


def int_member(text, form, dstlen, star_only):
    """Decimal text of an integer or a bit; "*" when it does not fit."""
    t = text.encode()
    d = Dst()
    n = len(t)
    if form == "char" or form == "varychar":
        unbounded = dstlen == -1
        room = dstlen
    else:
        unbounded = dstlen < 1
        room = dstlen - 1
    if unbounded or n <= room:
        if form == "char":
            d.put(0, t)
            if not unbounded:
                d.blanks(n, dstlen)
        elif form == "string":
            d.put(0, t)
            if unbounded:
                d.put(n, b"\0")
            else:
                d.blanks(n, dstlen - 1)
                d.put(dstlen - 1, b"\0")
        elif form == "ntbstring":
            d.put(0, t + b"\0")
        else:
            d.word(n)
            d.put(2, t)
        return n, d.b
    if room < 1:
        if form in ("string", "ntbstring") and room == 0:
            d.put(0, b"\0")
        return -1, d.b
    if form == "varychar":
        d.word(1)
        d.put(2, b"*")
    elif star_only:
        d.put(0, b"*")
    elif form == "char":
        d.put(0, b"*")
        d.blanks(1, dstlen)
    elif form == "string":
        d.put(0, b"*")
        d.blanks(1, dstlen - 1)
        d.put(dstlen - 1, b"\0")
    else:
        d.put(0, b"*\0")
    return -1, d.b


def float_member(v, form, dstlen, nopoint):
    t = float_text(v, form, nopoint).encode()
    n = len(t)
    d = Dst()
    if form == "char":
        if dstlen == -1:
            d.put(0, t)
            return n, d.b
        if 0 <= dstlen and n <= dstlen:
            d.put(0, t)
            d.blanks(n, dstlen)
            return n, d.b
        if dstlen >= 1:
            d.put(0, b"*")
            d.blanks(1, dstlen)
        return -1, d.b
    if form in ("string", "ntbstring"):
        if dstlen < -2:
            return -3, d.b
        if dstlen <= 0:
            d.put(0, t + b"\0")
            return n, d.b
        if n <= dstlen - 1:
            d.put(0, t)
            if form == "string":
                d.blanks(n, dstlen - 1)
                d.put(dstlen - 1, b"\0")
            else:
                d.put(n, b"\0")
            return n, d.b
        if dstlen == 1:
            d.put(0, b"\0")
        elif form == "string":
            d.put(0, b"*")
            d.blanks(1, dstlen - 1)
            d.put(dstlen - 1, b"\0")
        else:
            d.put(0, b"*\0")
        return -1, d.b
    if dstlen <= 0 or n <= dstlen:
        d.word(n)
        d.put(2, t)
        return n, d.b
    d.word(1)
    d.put(2, b"*")
    return -1, d.b


def money_member(count, form, dstlen):
    t = money_text(count).encode()
    n = len(t)
    d = Dst()
    if form in ("char", "varychar"):
        ok = dstlen == -1 or (dstlen >= 0 and n <= dstlen)
    else:
        ok = dstlen <= 0 or n <= dstlen - 1
    if not ok:
        return -1, d.b
    if form == "char":
        d.put(0, t)
        if dstlen != -1:
            d.blanks(n, dstlen)
    elif form == "string":
        d.put(0, t)
        if dstlen <= 0:
            d.put(n, b"\0")
        else:
            d.blanks(n, dstlen - 1)
            d.put(dstlen - 1, b"\0")
    elif form == "ntbstring":
        d.put(0, t + b"\0")
    else:
        d.word(n)
        d.put(2, t)
    return n, d.b


def hex_member(data, form, dstlen):
    digits = binascii.hexlify(data)
    d = Dst()
    unbounded = dstlen in (0, -1)
    if not unbounded and dstlen < -1:
        return -1, d.b
    if unbounded:
        pairs = len(data)
    else:
        room = dstlen if form in ("char", "varychar") else dstlen - 1
        pairs = min(len(data), room // 2)
    k = 2 * pairs
    whole = pairs == len(data)
    if form == "char":
        d.put(0, digits[:k])
        if whole and not unbounded:
            d.blanks(k, dstlen)
    elif form == "string":
        d.put(0, digits[:k])
        if unbounded:
            d.put(k, b"\0")
        else:
            d.blanks(k, dstlen - 1)
            d.put(dstlen - 1, b"\0")
    elif form == "ntbstring":
        d.put(0, digits[:k] + b"\0")
    else:
        d.word(k)
        d.put(2, digits[:k])
    return (k if whole else -1), d.b


def text_member(t, form, dstlen, vary_to_vary):
    d = Dst()
    n = len(t)
    if form == "char":
        if dstlen == -1:
            d.put(0, t)
            return n, d.b
        if dstlen < -1:
            return -1, d.b
        k = min(n, dstlen)
        d.put(0, t[:k])
        if k < n:
            return -1, d.b
        d.blanks(n, dstlen)
        return n, d.b
    if form == "string":
        if dstlen < 1:
            d.put(0, t + b"\0")
            return n, d.b
        k = min(n, dstlen - 1)
        d.put(0, t[:k])
        d.blanks(k, dstlen - 1)
        d.put(dstlen - 1, b"\0")
        return (k if k == n else -1), d.b
    if form == "ntbstring":
        t = t.rstrip(b" ")
        n = len(t)
        if dstlen < 1:
            d.put(0, t + b"\0")
            return n, d.b
        k = min(n, dstlen - 1)
        d.put(0, t[:k] + b"\0")
        return (k if k == n else -1), d.b
    if vary_to_vary:
        if dstlen >= 1 and dstlen < n:
            return -1, d.b
        d.word(n)
        d.put(2, t)
        return n, d.b
    if dstlen < -1:
        return -1, d.b
    k = n if dstlen == -1 else min(n, dstlen)
    d.word(k)
    d.put(2, t[:k])
    return (k if k == n else -1), d.b


# ---- Sources ----------------------------------------------------------------

def vary(word, body):
    return struct.pack("<h", word) + body


def sources():
    """(source name, image, srclen, model(form, dstlen, nopoint), unbounded text length)"""
    out = []
    for v in (0, 7, 200, 255):
        out.append(("i1", bytes([v]), 1, lambda f, n, p, v=v: int_member(str(v), f, n, False), len(str(v))))
    for v in (0, 1, 200):
        out.append(("bit", bytes([v]), 1, lambda f, n, p, v=v: int_member(str(v), f, n, True), len(str(v))))
    for v in (-32768, -123, 32767):
        out.append(("i2", struct.pack("<h", v), 2, lambda f, n, p, v=v: int_member(str(v), f, n, False), len(str(v))))
    for v in (-2147483648, -123, 0, 2147483647):
        out.append(("i4", struct.pack("<i", v), 4, lambda f, n, p, v=v: int_member(str(v), f, n, False), len(str(v))))
    flt8 = [0.5, -0.5, 3.0, 1e20, 123.25, 0.1, -0.0, 0.0, 1e-5, 1.5e300, -2.5e-300, 1e17, 99999999999999984.0,
            float("inf"), float("-inf"), float("nan")]
    for v in flt8:
        out.append(("flt8", struct.pack("<d", v), 8, lambda f, n, p, v=v: float_member(v, f, n, p),
                    len(float_text(v, "string", False))))
    flt4 = [0.1, -1.5, 3.0, 1e20, 3.4028234663852886e38, 1e-3]
    for v in flt4:
        w = struct.unpack("<f", struct.pack("<f", v))[0]
        out.append(("flt4", struct.pack("<f", v), 4, lambda f, n, p, w=w: float_member(w, f, n, p),
                    len(float_text(w, "string", False))))
    for c in (12345678, -50, 0, 10000, -1, 2**63 - 1, -2**63, 5, -49):
        hi, lo = c >> 32, c & 0xFFFFFFFF
        out.append(("money", struct.pack("<iI", hi, lo), 8, lambda f, n, p, c=c: money_member(c, f, n),
                    len(money_text(c))))
    for c in (2147483647, -2147483648, -50, 10000, 12345):
        out.append(("mny4", struct.pack("<i", c), 4, lambda f, n, p, c=c: money_member(c, f, n),
                    len(money_text(c))))
    for b in (b"\xab\x01", b"\x00", bytes(range(0, 256, 17)), b"\xff\x10\x7f"):
        out.append(("bin", b, len(b), lambda f, n, p, b=b: hex_member(b, f, n), 2 * len(b)))
    # varybin: (length word, bytes, srclen)
    for w, body, sl in ((2, b"\xab\x01", 2), (3, b"\x01\x02\x03", 2), (3, b"\x01\x02\x03", 40), (16, bytes(range(16)), 16)):
        data = body[:min(w, sl)]
        out.append(("varybin", vary(w, body), sl, lambda f, n, p, data=data: hex_member(data, f, n), 2 * len(data)))
    for t in (b"ab  ", b"hello", b"x", b"   ", b" lead"):
        out.append(("char", t, len(t), lambda f, n, p, t=t: text_member(t, f, n, False), len(t)))
    for w, body, sl in ((5, b"hello", 5), (5, b"hello", 3), (2, b"hello", 5), (4, b"ab  ", 4)):
        t = body[:min(w, sl)]
        out.append(("varychar", vary(w, body), sl,
                    lambda f, n, p, t=t: text_member(t, f, n, f == "varychar"), len(t)))
    return out


def refused():
    """Sources that give a code before any text: (source, image, srclen, result)."""
    return [("varybin", vary(-1, b"\x01\x02"), 2, -6), ("varybin", vary(-32768, b""), 4, -6),
            ("varychar", vary(-3, b"abc"), 3, -6), ("varybin", vary(0, b"\x01"), 3, 0),
            ("varychar", vary(0, b"a"), 1, 0)]


def dstlens(text_len):
    base = {-7, -3, -2, -1, 0, 1, 2, 3, text_len - 1, text_len, text_len + 1, text_len + 2, 40}
    return sorted(x for x in base if x <= 40)


def main(argv):
    check = argv[1:2] == ["--check"]
    out_path = argv[-1]
    o = io.StringIO()
    o.write("// generated by tools/mkoldtext_cases.py, do not edit\n")
    o.write("#pragma once\n#include <cstdint>\n\n")
    o.write("constexpr int kOldTextDstBytes = %d;\nconstexpr unsigned char kOldTextGuard = 0x%02X;\n\n" % (DST_BYTES, GUARD))
    o.write("struct OldTextCase {\n    const char *member;\n    const char *src;\n    int32_t src_bytes;\n"
            "    int32_t srclen;\n    int32_t dstlen;\n    int32_t nopoint;\n    int32_t result;\n"
            "    const char *image;  // kOldTextDstBytes bytes\n};\n\n")
    o.write("inline constexpr OldTextCase kOldTextCases[] = {\n")
    count = 0
    for name, image, srclen, model, tlen in sources():
        for form in FORMS:
            member = "kel_%sto%s" % (name, form)
            for nopoint in ((0, 1) if name.startswith("flt") else (0,)):
                for dl in dstlens(tlen):
                    result, dst = model(form, dl, nopoint)
                    o.write("    {\"%s\", %s, %d, %d, %d, %d, %d,\n     %s},\n" % (
                        member, c_bytes(image), len(image), srclen, dl, nopoint, result, c_bytes(dst)))
                    count += 1
    for name, image, srclen, result in refused():
        for form in FORMS:
            for dl in (-1, 0, 10):
                o.write("    {\"kel_%sto%s\", %s, %d, %d, %d, 0, %d,\n     %s},\n" % (
                    name, form, c_bytes(image), len(image), srclen, dl, result, c_bytes(bytes([GUARD] * DST_BYTES))))
    o.write("};\n")
    text = o.getvalue()
    return casegen.finish(text, out_path, check, __file__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
