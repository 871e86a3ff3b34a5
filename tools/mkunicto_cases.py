#!/usr/bin/env python3
"""Writes tests/conv/unicto_expect.h: the expected results of the members
whose destination is UTF-16 text (unichar, unitext).

The text of each value is the expected text of its character member, read
from the committed case tables of those members (tests/conv/*_cases.h and
dateconv_expect.h, the output of their own models), or, for character
text, Python's codecs.  It is written as UTF-16 by Python's 'utf-16-le'
codec with 'surrogatepass' and finished by the destination's flags by the
model below:

  - the whole characters that fit the room are written (a supplementary
    character takes four bytes, never half of them);
  - a result that was cut, or that leaves fewer than two bytes for the
    terminator that flag 0x1 asks for, gives -113: with 0x1 and a room of
    two bytes or more, U+0000 goes on the room's last whole unit when the
    text has not reached it (result length up to it), else on the text's
    last unit, or on the high half of the pair that unit ends (result
    length the bytes written);
  - otherwise flags 0x2 and 0x4 together give -106; 0x2 zero-fills the
    room; 0x4 fills whole units with U+0020 (the last one U+0000 with
    0x1); 0x1 alone appends U+0000.

Run from the repository's root: python3 tools/mkunicto_cases.py
"""

import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
CONV = ROOT / "tests" / "conv"

ROW = re.compile(r'\{"(keln_\w+tochar)", (\d+), "([0-9a-f]*)", (\d+), (-?\d+), (\d+), (-?\d+), (-?\d+), '
                 r'"([0-9a-f?]*)", (-?\d+), (-?\d+)\}')

UNI_OF = {
    "keln_bittochar": "keln_bittounichar",
    "keln_i1tochar": "keln_i1tounichar",
    "keln_i2tochar": "keln_i2tounichar",
    "keln_i4tochar": "keln_i4tounichar",
    "keln_i8tochar": "keln_i8tounichar",
    "keln_ui2tochar": "keln_ui2tounichar",
    "keln_ui4tochar": "keln_ui4tounichar",
    "keln_ui8tochar": "keln_ui8tounichar",
    "keln_flt4tochar": "keln_flt4tounichar",
    "keln_flt8tochar": "keln_flt8tounichar",
    "keln_numtochar": "keln_numtounichar",
    "keln_mny4tochar": "keln_mny4tounichar",
    "keln_moneytochar": "keln_moneytounichar",
}
MONEY = {"keln_mny4tochar", "keln_moneytochar"}


def characters(u):
    """The UTF-16 bytes as characters: a high surrogate followed by a low
    one is one character of four bytes, every other unit one of two."""
    units = [u[i:i + 2] for i in range(0, len(u), 2)]
    out, i = [], 0
    while i < len(units):
        a = int.from_bytes(units[i], "little")
        if 0xD800 <= a <= 0xDBFF and i + 1 < len(units) and 0xDC00 <= int.from_bytes(units[i + 1], "little") <= 0xDFFF:
            out.append(units[i] + units[i + 1])
            i += 2
        else:
            out.append(units[i])
            i += 1
    return out


def finish(u, room, flags):
    """(code, result length, destination bytes from 0) of UTF-16 text u."""
    term, zero, blank = flags & 1, flags & 2, flags & 4
    out = bytearray()
    cut = False
    for ch in characters(u):
        if len(out) + len(ch) > room:
            cut = True
            break
        out += ch
    w = len(out)
    if cut or (term and room - w < 2):
        rl = w
        if term and room >= 2:
            t = (room - 2) & ~1
            if t >= w:
                out += b"\0\0"
                rl = w + 2
            else:
                t = w - 2
                if t >= 2:
                    last = int.from_bytes(out[t:t + 2], "little")
                    before = int.from_bytes(out[t - 2:t], "little")
                    if 0xDC00 <= last <= 0xDFFF and 0xD800 <= before <= 0xDBFF:
                        t -= 2
                out[t:t + 2] = b"\0\0"
        return -113, rl, bytes(out)
    if zero and blank:
        return -106, w, bytes(out)
    if zero:
        if room > w:
            out += b"\0" * (room - w)
            return 1, room, bytes(out)
        return 1, w, bytes(out)
    if blank:
        units = (room - w) // 2
        out += b" \0" * units
        if units and term:
            out[-2:] = b"\0\0"
        return 1, w + 2 * units, bytes(out)
    if term:
        out += b"\0\0"
        return 1, w + 2, bytes(out)
    return 1, w, bytes(out)


def variants(n, every):
    """Rooms and flags around a UTF-16 text of n bytes."""
    base = [(n + 2, 0), (n, 1)]
    if not every:
        return base
    more = [(n, 0), (n + 1, 1), (n + 2, 1), (n + 3, 1), (n + 6, 4), (n + 6, 5), (n + 5, 2), (n + 4, 6),
            (0, 0), (1, 1), (2, 1)]
    if n >= 2:
        more += [(n - 2, 0), (n - 1, 1)]
    if n >= 4:
        more += [(n - 2, 1), (n - 3, 1)]
    return base + more


def c_hex(b):
    return b.hex()


def unescape_c(s):
    """The bytes of a C string literal's body (octal and simple escapes)."""
    out = bytearray()
    i = 0
    simple = {"n": 10, "t": 9, "r": 13, "\\": 92, '"': 34, "'": 39, "?": 63, "a": 7, "b": 8, "f": 12, "v": 11}
    while i < len(s):
        c = s[i]
        if c != "\\":
            out += c.encode("latin-1")
            i += 1
            continue
        m = re.match(r"[0-7]{1,3}", s[i + 1:])
        if m:
            out.append(int(m.group(0), 8))
            i += 1 + len(m.group(0))
        elif s[i + 1] == "x":
            m = re.match(r"[0-9a-fA-F]+", s[i + 2:])
            out.append(int(m.group(0), 16) & 0xFF)
            i += 2 + len(m.group(0))
        else:
            out.append(simple[s[i + 1]])
            i += 2
    return bytes(out)


def number_cases():
    seen = {}
    for name in ("intconv_cases.h", "fltconv_cases.h", "mnyconv_cases.h", "numconv_cases.h"):
        for m in ROW.finditer((CONV / name).read_text()):
            member, st, src, dt, room, flags, prec, _scale, expect, rl, code = m.groups()
            if member not in UNI_OF or dt != "0" or code != "1" or "?" in expect:
                continue
            text = bytes.fromhex(expect)
            if member == "keln_bittochar" and text:
                text = text[:1]  # the bit's one digit, whatever the flags added
            elif flags != "0" or int(rl) != len(text):
                continue
            key = (member, int(st), src, int(prec) if member in MONEY else 0)
            seen.setdefault(key, text)
    rows = []
    count = {}
    for (member, st, src, prec), text in seen.items():
        u = text.decode("utf-8").encode("utf-16-le", "surrogatepass")
        count[member] = count.get(member, 0) + 1
        for room, flags in variants(len(u), count[member] <= 6):
            code, rl, img = finish(u, room, flags)
            rows.append((UNI_OF[member], st, src, prec, room, flags, c_hex(img), rl, code))
    return rows


# Locales of the default tree and their Python codecs.
CODECS = {"default": "utf-8", "us_english": "latin-1", "french": "latin-1", "german": "latin-1",
          "spanish": "latin-1", "japanese": "shift_jis"}

TEXTS = [
    ("us_english", "caf\u00e9 cr\u00e8me br\u00fbl\u00e9e"),
    ("us_english", "\u00e9"),
    ("us_english", "plain ASCII text, 40 bytes long........"),
    ("german", "\u00c4rger \u00fcber \u00d6l"),
    ("japanese", "\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8 abc"),
    ("japanese", "\uff21\uff22 \u30ab\u30ca"),
    ("default", "a\U0001F600b\u20ac"),
    ("default", "ab\U0001F600"),
    ("default", "\U0001F600\U0001F601\U0001F602"),
    ("default", "\u00e9t\u00e9 \u4e2d\u6587 \U00010348"),
    ("default", "x"),
]


# The sets of the character members' cases and a locale of the tree in each.
LOCALE_OF_SET = {"iso_1": "us_english", "sjis": "japanese", "utf8": "default"}
CHAR_ROW = re.compile(r'\{"(\w+)", "(\w+)", "(\w+)", "((?:[^"\\]|\\.)*)"sv')


def char_member_texts():
    """The source texts of the character members' cases (chartext_expect.h),
    once each, as (locale, text)."""
    out = []
    for m in CHAR_ROW.finditer((CONV / "chartext_expect.h").read_text()):
        _name, frm, _to, src = m.groups()
        if frm not in LOCALE_OF_SET:
            continue
        loc = LOCALE_OF_SET[frm]
        text = unescape_c(src).decode(CODECS[loc])
        if (loc, text) not in out:
            out.append((loc, text))
    return out


def text_cases():
    rows = []
    for loc, text in TEXTS + [t for t in char_member_texts() if t not in TEXTS]:
        src = text.encode(CODECS[loc])
        u = text.encode("utf-16-le", "surrogatepass")
        for room, flags in variants(len(u), True):
            code, rl, img = finish(u, room, flags)
            rows.append((loc, c_hex(src), room, flags, c_hex(img), rl, code))
    return rows


# The default date style of each locale (its date order's).
DEFAULT_STYLE = {"default": 0, "us_english": 0, "french": 3, "german": 3, "spanish": 3, "japanese": 11}

DATE_ROW = re.compile(r'\{"(\w+)", (\d+), (\d+), "((?:[^"\\]|\\.)*)", "((?:[^"\\]|\\.)*)", (\d+)\}')


def date_cases():
    rows = []
    body = (CONV / "dateconv_expect.h").read_text()
    start = body.index("kDateTextCases")
    end = body.index("};", start)
    for m in DATE_ROW.finditer(body[start:end]):
        loc, style, st, src, text, n = m.groups()
        if loc == "us_english" or int(style) != DEFAULT_STYLE[loc]:
            continue  # the language of "default" (its UTF-8 entry is that one); styles the locale does not default to
        t = unescape_c(text)
        assert len(t) == int(n), (loc, text)
        u = t.decode(CODECS[loc]).encode("utf-16-le", "surrogatepass")
        rows.append((loc, int(style), int(st), c_hex(unescape_c(src)), c_hex(u)))
    return rows


def main():
    out = ["// generated by tools/mkunicto_cases.py, do not edit",
           "// Expected results of the members to UTF-16 text (see the script).",
           "#pragma once",
           "#include <cstdint>",
           "",
           "namespace kel_test {",
           "",
           "// A number, bit or money value into UTF-16: member, source datatype and",
           "// bytes, destination precision, room, flags, destination bytes from 0,",
           "// result length, code.",
           "struct UniNumCase {",
           "    const char *member;",
           "    int32_t src_type;",
           "    const char *src_hex;",
           "    int32_t precision;",
           "    int32_t room;",
           "    uint32_t flags;",
           "    const char *expect_hex;",
           "    int32_t result_len;",
           "    int32_t code;",
           "};",
           "",
           "inline const UniNumCase kUniNumCases[] = {"]
    for r in number_cases():
        out.append('    {"%s", %d, "%s", %d, %d, %d, "%s", %d, %d},' % r)
    out += ["};",
            "",
            "// Character text of a locale of the default tree into UTF-16.",
            "struct UniTextCase {",
            "    const char *locale;",
            "    const char *src_hex;",
            "    int32_t room;",
            "    uint32_t flags;",
            "    const char *expect_hex;",
            "    int32_t result_len;",
            "    int32_t code;",
            "};",
            "",
            "inline const UniTextCase kUniTextCases[] = {"]
    for r in text_cases():
        out.append('    {"%s", "%s", %d, %d, "%s", %d, %d},' % r)
    out += ["};",
            "",
            "// A date or time value in the default style of the context's default",
            "// locale, into UTF-16 (room 512, no flags: code 1).",
            "struct UniDateCase {",
            "    const char *locale;",
            "    int32_t style;",
            "    int32_t src_type;",
            "    const char *src_hex;",
            "    const char *expect_hex;",
            "};",
            "",
            "inline const UniDateCase kUniDateCases[] = {"]
    for r in date_cases():
        out.append('    {"%s", %d, %d, "%s", "%s"},' % r)
    out += ["};", "", "}  // namespace kel_test", ""]
    (CONV / "unicto_expect.h").write_text("\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
