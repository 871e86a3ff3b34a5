#!/usr/bin/env python3
"""Writes tests/legacy/oldfromtext_cases.h: the expected results of the older
conversions from text, from models written here with Python's int(),
float(), struct, decimal.Decimal (money, rounded half away from zero on the
fifth decimal) and bytes.fromhex.

usage: mkoldfromtext_cases.py OUTPUT
       mkoldfromtext_cases.py --check OUTPUT   (exit 1 when OUTPUT is not current)

Tables:
  kOldFromTextCases  destination, forms, text, dstlen, expected destination
                     bytes ("??" a byte not checked; bytes past the string
                     untouched), expected result
  kFloatSyntaxCases  text, expected result of the float syntax check
"""
import io
import math
import random
import re
import struct
import sys
from decimal import Decimal, ROUND_DOWN

import casegen

BLANK_TRAIL = set(range(0x09, 0x10)) | {0x20}  # the library's white space
C_SPACE = set(range(0x09, 0x0E)) | {0x20}       # C isspace in the C locale
FLT_MAX = struct.unpack("<f", b"\xff\xff\x7f\x7f")[0]
DBL_MAX = sys.float_info.max

SYNTAX, OVERFLOW, UNDERFLOW = -3, -1, -2


def hexs(b):
    return b.hex()


# ---- Integers ----------------------------------------------------------------

def read_int32(text):
    """The 32-bit reader: (kind, value).  Blanks (' ') around a sign and the
    digits, one sign, digits, trailing blanks; the first of an overflowing
    digit or a syntax error decides."""
    m = re.match(r" *([+-]?) *([0-9]*)", text)
    sign, digits = m.group(1), m.group(2)
    rest = text[m.end():]
    value = int(digits) if digits else 0
    if sign == "-":
        value = -value
    if not (-2**31 <= value < 2**31):
        return "range", None
    if rest.strip(" ") != "":
        return "syntax", None
    return "ok", value


def int_case(dest, text):
    kind, v = read_int32(text)
    size, lo, hi, fmt = {"i1": (1, 0, 255, "<B"), "i2": (2, -32768, 32767, "<h"), "i4": (4, -2**31, 2**31 - 1, "<i")}[dest]
    if kind == "syntax":
        # The narrow readers store 0; the 32-bit one what it had read.
        return ("00" * size if size < 4 else "??" * 4), SYNTAX
    if kind == "range":
        return ("00" * size if size < 4 else "??" * 4), OVERFLOW
    low = v & ((1 << (8 * size)) - 1)
    out = low.to_bytes(size, "little").hex()
    return out, (size if lo <= v <= hi else OVERFLOW)


# ---- Bit ----------------------------------------------------------------------------

def bit_case(text):
    i = len(text)
    while i > 0 and text[i - 1] == " ":
        i -= 1
    bit = 0
    while i > 0 and text[i - 1].isdigit() and text[i - 1] in "0123456789":
        if text[i - 1] != "0":
            bit = 1
        i -= 1
    return "%02x" % bit, (1 if i == 0 else SYNTAX)


# ---- Floats --------------------------------------------------------------------------

NUMBER = re.compile(r"[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?")


def read_decimal(text):
    """(outcome, value, leading value): the C-locale decimal reader, a NUL
    ending the text."""
    if "\0" in text:
        full = read_decimal_whole(text)
        if full[0] != "syntax":
            return full
        text = text[:text.index("\0")]
    return read_decimal_whole(text)


def read_decimal_whole(text):
    b = text
    while b and ord(b[-1]) in BLANK_TRAIL:
        b = b[:-1]
    i = 0
    while i < len(b) and ord(b[i]) in C_SPACE:
        i += 1
    if i == len(b):
        return "value", 0.0, 0.0
    m = NUMBER.match(b, i)
    if m is None:
        return "syntax", None, 0.0
    v = float(m.group(0))
    nonzero = re.search(r"[1-9]", m.group(0).split("e")[0].split("E")[0]) is not None
    if math.isinf(v):
        return "overflow", v, v
    if v == 0.0 and nonzero:
        return "underflow", 0.0, 0.0
    if m.end() != len(b):
        return "syntax", None, v
    return "value", v, v


def pack(dest, v):
    if dest == "flt4":
        try:
            return struct.pack("<f", v).hex()
        except OverflowError:  # rounds beyond the largest single: an infinity
            return struct.pack("<f", math.copysign(math.inf, v)).hex()
    return struct.pack("<d", v).hex()


def clamp(dest, v):
    mx = FLT_MAX if dest == "flt4" else DBL_MAX
    return pack(dest, -mx if v < 0 else mx)


def beyond(dest, v):
    return abs(v) > (FLT_MAX if dest == "flt4" else DBL_MAX)


def float_plain_case(dest, text):
    out, v, lead = read_decimal(text)
    if out == "underflow":
        return pack(dest, 0.0), UNDERFLOW
    if out == "overflow":
        return clamp(dest, v), OVERFLOW
    if out == "syntax":
        return (pack(dest, lead) if dest == "flt8" else ""), SYNTAX
    if beyond(dest, v):
        return clamp(dest, v), OVERFLOW
    return pack(dest, v), (4 if dest == "flt4" else 8)


def float_syntax(text):
    """The float syntax check, walked once with its flags."""
    sign = digit = point = exp = exp_sign = exp_digit = tail = False
    for c in text:
        blank = c in " \t"
        if tail:
            if not blank:
                return 1
            continue
        if c in "0123456789":
            digit = True
            if exp:
                exp_digit = True
        elif c in "+-":
            if not (sign or digit or point or exp):
                sign = True
            elif exp and not exp_sign and not exp_digit:
                exp_sign = True
            else:
                return 1
        elif c in "eE":
            if exp or not digit:
                return 1
            exp = True
        elif c == ".":
            if point:
                return 1
            point = True
        elif blank:
            if digit or point:
                tail = True
        else:
            return 1
    return 1 if (not digit or (exp_sign and not exp_digit)) else 0


def float_mb_case(dest, text):
    if "\0" in text:
        text = text[:text.index("\0")]
    while text and ord(text[-1]) in BLANK_TRAIL:
        text = text[:-1]
    if text and float_syntax(text):
        return "", SYNTAX
    out, v, lead = read_decimal_whole(text)
    if out == "underflow":
        return pack(dest, 0.0), UNDERFLOW
    # the value read is written as it is, never clamped: the infinity of an
    # overflow, a single rounded from a value beyond the largest one
    if out == "overflow":
        return pack(dest, v), OVERFLOW
    val = lead if out == "syntax" else v
    if beyond(dest, val):
        return pack(dest, val), OVERFLOW
    return pack(dest, val), (SYNTAX if out == "syntax" else (4 if dest == "flt4" else 8))


# ---- Money ------------------------------------------------------------------------

MNY_MIN, MNY_MAX = -2**63, 2**63 - 1
MNY4_MIN, MNY4_MAX = -2**31, 2**31 - 1
MONEY_TEXT = re.compile(r" *([+-]?)([0-9]{1,3}(?:,[0-9]{3})+|[0-9]*)(?:\.([0-9]*))? *$")


def money_count(text):
    """(kind, count of ten-thousandths): four decimals kept, the fifth rounds
    half away from zero, later ones ignored."""
    m = MONEY_TEXT.match(text)
    if m is None:
        return "syntax", None
    sign, whole, frac = m.group(1), m.group(2).replace(",", ""), m.group(3) or ""
    count = Decimal(whole or "0") * 10000 + Decimal((frac[:4] or "0").ljust(4, "0"))
    if len(frac) >= 5 and frac[4] >= "5":
        count += 1
    count = int(count.to_integral_value(ROUND_DOWN))
    if sign == "-":
        count = -count
    if not (MNY_MIN <= count <= MNY_MAX):
        return "range", None
    return "ok", count


def money_case(dest, text):
    kind, c = money_count(text)
    if kind == "syntax":
        return ("??" * 8 if dest == "money" else ""), SYNTAX
    if kind == "range":
        return ("??" * 8 if dest == "money" else ""), OVERFLOW
    if dest == "money":
        return struct.pack("<iI", c >> 32, c & 0xFFFFFFFF).hex(), 8
    if c > MNY4_MAX:
        return struct.pack("<i", MNY4_MAX).hex(), OVERFLOW
    if c < MNY4_MIN:
        return struct.pack("<i", MNY4_MIN).hex(), OVERFLOW
    return struct.pack("<i", c).hex(), 4


# ---- Hexadecimal ----------------------------------------------------------------------

def hex_trim(text):
    b = text
    while b and ord(b[-1]) in BLANK_TRAIL:
        b = b[:-1]
    while b and ord(b[0]) in BLANK_TRAIL:
        b = b[1:]
    if b[:2] in ("0x", "0X"):
        b = b[2:]
    return b


def hex_core(digits, limit, fill):
    """Bytes from the left, an odd count giving the first byte one digit;
    limit None is unbounded.  Returns (bytes written, result)."""
    need = (len(digits) + 1) // 2
    pairs = ([digits[0]] if len(digits) % 2 else []) + [digits[k:k + 2] for k in range(len(digits) % 2, len(digits), 2)]
    out = b""
    for pair in pairs:
        if limit is not None and len(out) >= limit:
            break
        bad = [k for k, ch in enumerate(pair) if ch not in "0123456789abcdefABCDEF"]
        if bad:
            return out, SYNTAX
        out += bytes.fromhex(pair.rjust(2, "0"))
    if len(out) < need:
        return out, OVERFLOW
    return out + b"\0" * max(0, fill - len(out)), len(out)


def binary_case(text, dstlen):
    digits = hex_trim(text)
    out, r = hex_core(digits, dstlen if dstlen >= 1 else None, dstlen)
    return out.hex(), r


def varybin_case(text, dstlen):
    digits = hex_trim(text)
    limit = 0 if dstlen < 1 else min(dstlen, 32767)
    out, r = hex_core(digits, limit, dstlen)
    word = r if r > 0 else 0
    return struct.pack("<h", word).hex() + out.hex(), r


# ---- Cases --------------------------------------------------------------------------

def c_str(s):
    out = '"'
    for ch in s:
        o = ord(ch)
        if ch == '"' or ch == "\\":
            out += "\\" + ch
        elif 0x20 <= o < 0x7F:
            out += ch
        else:
            out += '\\x%02x""' % o
    return out + '"'


def main(argv):
    check = argv[1:2] == ["--check"]
    out_path = argv[-1]
    rng = random.Random(25123)

    rows = []  # (dest, forms, text, dstlen, expect, code)

    int_texts = ["0", "1", "-1", "+7", "  42  ", "- 5", "+ 5", "   ", "+", "-", "255", "256", "-0", "32767", "32768",
                 "-32768", "-32769", "40000", "65535", "65536", "2147483647", "2147483648", "-2147483648",
                 "-2147483649", "99999999999", "99999999999x", "12a", "1 2", "--1", "+-1", "1-", "x", "\t1",
                 "007", "1e3", "1.0", " 1 ", "00000000000000000255"]
    for _ in range(40):
        t = "".join(rng.choice("0123456789  +-x") for _ in range(rng.randrange(1, 12)))
        int_texts.append(t)
    for dest in ("i1", "i2", "i4"):
        for t in int_texts:
            e, c = int_case(dest, t)
            rows.append((dest, "both", t, 0, e, c))

    for t in ["0", "0  ", "10", "1", "00000", "000001", "9", " 1", "+1", "-0", "1x1", "x", "   ", "12 3",
              "1\t", "123456789012345678901234567890", "0 0"]:
        e, c = bit_case(t)
        rows.append(("bit", "plain", t, 0, e, c))

    flt_texts = ["2.5", "0", "-0.0", "1e400", "-1e400", "1e-400", "-1e-400", "12abc", "1e39", "-1e39",
                 "3.4028234663852886e38", "3.4028235e38", "1e-50", "1e-310", "1.7976931348623157e308",
                 "1.7976931348623159e308", "  7  ", "   ", "\t\n3.25\r\n", "nan", "inf", "-inf", "infinity",
                 "0x1p3", "0x10", "1e", "1e+", "1.5e+3", "1.5E-3", ".5", "5.", ".", "+.5", "-.5e1", "+", "-",
                 "+-1", "+ 1", "- 1", "1 2", "1e5.5", "1e5e", "1.2.3", "e5", "1,5", "1.5\x00zz", "1\x00e400",
                 "1.5  \x00", "\x00", "1e39.", "1e400.", "00000000000000000000000000001.25",
                 "0.1", "123456789012345678901234567890", "4e-324", "2e-324", "1e+05", "1.e5", "1d5", "1\x0b",
                 "3.4028236e38", "-3.4028236e38", "1e308"]
    for _ in range(40):
        t = "".join(rng.choice("0123456789.eE+- ") for _ in range(rng.randrange(1, 14)))
        flt_texts.append(t)
    for dest in ("flt4", "flt8"):
        for t in flt_texts:
            e, c = float_plain_case(dest, t)
            rows.append((dest, "plain", t, 0, e, c))
            e, c = float_mb_case(dest, t)
            rows.append((dest, "mb", t, 0, e, c))

    mny_texts = ["0", "1", "-1", "1.5", "1.00005", "-1.00005", "1.000049", "1.99995", "0.0001", "  12.34  ",
                 "   ", "1,000.25", "12,345,678.9", "922337203685477.5807", "922337203685477.5808",
                 "-922337203685477.5808", "-922337203685477.5809", "214748.3647", "214748.3648", "-214748.3648",
                 "-214748.3649", "1x", "1.2.3", "abc", "1e5", "+3.25", "1.123456789"]
    for dest in ("money", "mny4"):
        for t in mny_texts:
            e, c = money_case(dest, t)
            rows.append((dest, "both", t, 0, e, c))

    hex_cases = [("0x1", 0), ("abc", 4), ("abcd", 1), ("zz", 4), ("0x1", 4), ("  0xABcd  ", 2), ("abcd", 2),
                 ("abcd", 0), ("abcd", -1), ("", 3), ("   ", 3), ("0x", 3), ("12zz", 4), ("1z", 4), ("z1", 4),
                 ("0x0x12", 4), ("1 2", 4), ("\t0Xff\n", 1), ("0123456789abcdef", 8), ("0123456789abcdef", 7),
                 ("123", 2), ("123", 1), ("x12", 4)]
    for t, n in hex_cases:
        e, c = binary_case(t, n)
        rows.append(("binary", "plain", t, n, e, c))
        e, c = varybin_case(t, n)
        rows.append(("varybin", "plain", t, n, e, c))

    syntax_texts = ["1", "+1", "-1.5", " 1", "  +  1", "1 ", "1 x", "1e", "1e+", "1e+5", "1e-5", "1e5e", "e5",
                    ".", ".5", "5.", "1.2.3", "+-1", "1+", "1e++5", "1e5+", "--", "", "  ", "+", "\t-\t2\t",
                    "1\t2", "1e 5", "1e.+5", "1E-", "1x", "0x1", "nan", "1e5.5", ". 5", "- .", "1,5"]

    o = io.StringIO()
    o.write("// generated by tools/mkoldfromtext_cases.py, do not edit\n")
    o.write("#ifndef OLDFROMTEXT_CASES_H\n#define OLDFROMTEXT_CASES_H\n\n#include <cstdint>\n\n")
    o.write("// forms: \"plain\" the kel_charto and kel_varycharto members; \"mb\" the\n")
    o.write("// kel_mb_ members; \"both\" all four.\n")
    o.write("struct OldFromTextCase { const char *dest; const char *forms; const char *text; int32_t len;\n")
    o.write("                         int32_t dstlen; const char *expect; int32_t code; };\n")
    o.write("inline constexpr OldFromTextCase kOldFromTextCases[] = {\n")
    for dest, forms, t, n, e, c in rows:
        if t == "":
            e, c = "", 0  # a srclen of 0 is a null value: nothing written
        o.write("    {\"%s\", \"%s\", %s, %d, %d, \"%s\", %d},\n" % (dest, forms, c_str(t), len(t), n, e, c))
    o.write("};\n\n")
    o.write("struct FloatSyntaxCase { const char *text; int32_t len; int32_t result; };\n")
    o.write("inline constexpr FloatSyntaxCase kFloatSyntaxCases[] = {\n")
    for t in syntax_texts:
        o.write("    {%s, %d, %d},\n" % (c_str(t), len(t), float_syntax(t)))
    o.write("};\n\n#endif  // OLDFROMTEXT_CASES_H\n")
    text = o.getvalue()
    return casegen.finish(text, out_path, check, __file__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
