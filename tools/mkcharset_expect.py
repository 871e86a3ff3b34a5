#!/usr/bin/env python3
"""Write tests/intl/charset_expect.h: what a codec of each character set
of the installation tree says about its characters, for the tests that
check the descriptions loaded from share/charsets against it.  The codec
is Python's where it reads every byte and pair as the library's converter
of the set does; for HP Greek-8, Turkish-8 and Roman-9 it is built here
from glibc's charmap source files (/usr/share/i18n/charmaps/NAME.gz, lines
"<UXXXX> /xNN name"); for the other sets that the library converts
otherwise than Python reads them (a few characters of IBM's tables, the
user-defined areas of the East Asian sets, IBM 932 and the sets Python
lacks) it is the converter itself, ICU or glibc's iconv asked one
sequence at a time (tools/mkshare.py's Converter).  The converter reads
and writes the bytes 0x00 to 0x7F of a set that holds ASCII as ASCII, as
the library does (mkshare.ascii_moves): IBM's tables of the PC code pages
swap 0x1A, 0x1C and 0x7F, and that swap is undone.  The classes below
come from Python's unicodedata, not from the generator's classifier; the
tests also check every description against the converter with ICU's
character properties.

Per set: the most bytes one character takes.  Per set and byte value: the
character length of a first byte and the display width of the characters
it starts (by Unicode's East Asian width: 1 when every character is
half-width or narrow, else 2), and for a byte that is a character by itself
its upper- and lower-case byte (the byte itself when the other case is not
one byte of the set) and whether it is a cased letter, a digit, a
hexadecimal digit or white space.  Per multibyte set: sample characters
(full-width letters and digits, and a character of each length) with their
bytes, the bytes of their other case and their ASCII equivalent; and every
two-byte character that is a digit or a hexadecimal digit.

A digit is one a number reader accepts: an ASCII digit or its full-width
form (Unicode decomposition <wide>); a hexadecimal digit is a digit or one
of a-f and A-F, also in full-width form.  Superscripts, circled numbers and
the like, whose decompositions are <super>, <circle> ..., are neither.

Usage: tools/mkcharset_expect.py [OUTPUT]
"""

import gzip
import os
import re
import sys
import unicodedata

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mkshare  # noqa: E402  (the lists of sets; needs Debian's python3 for PyICU)

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "intl", "charset_expect.h")
CHARMAPS = "/usr/share/i18n/charmaps"


def register_charmap_codec(name):
    """A Python codec of a single-byte set from glibc's charmap source file
    NAME.gz: one "<UXXXX> /xNN" line a byte; bytes without a line are
    undefined, and a character encodes only to the one byte of its line."""
    cname = "charmap_" + name.lower().replace("-", "_")
    table = {}
    line_re = re.compile(r"<U([0-9A-Fa-f]{4,8})>\s+/x([0-9A-Fa-f]{2})\s")
    with gzip.open(os.path.join(CHARMAPS, name + ".gz"), "rt", encoding="ascii", errors="replace") as f:
        inside = False
        for line in f:
            if line.startswith("CHARMAP"):
                inside = True
            elif line.startswith("END CHARMAP"):
                inside = False
            elif inside and (m := line_re.match(line)):
                b, ch = int(m.group(2), 16), chr(int(m.group(1), 16))
                assert b not in table, (name, b)
                table[b] = ch
    if not table:
        sys.exit("no charmap lines in %s/%s.gz" % (CHARMAPS, name))
    return mkshare.register_table_codec(cname, [table.get(b) for b in range(256)])


def enc(ch, codec):
    try:
        return ch.encode(codec)
    except UnicodeEncodeError:
        return None


def dec(bs, codec):
    try:
        s = bs.decode(codec)
    except UnicodeDecodeError:
        return None
    return s if len(s) == 1 else None


def first_byte_length(b, codec, utf8):
    if utf8:
        return 2 if 0xC2 <= b <= 0xDF else 3 if 0xE0 <= b <= 0xEF else 4 if 0xF0 <= b <= 0xF4 else 1
    if b < 0x80 or dec(bytes([b]), codec) is not None:
        return 1
    for t in range(0x40, 0xFF):
        if dec(bytes([b, t]), codec) is not None:
            return 2
    for t in range(0xA1, 0xFF):
        if dec(bytes([b, t, t]), codec) is not None:
            return 3
    for plane in range(0xA1, 0xB1):  # EUC-TW: 0x8E, a plane byte, then a pair
        if dec(bytes([b, plane, 0xA1, 0xA1]), codec) is not None:
            return 4
    return 1


def plain(ch):
    """The ASCII character ch is or is the full-width form of, else None."""
    if ch.isascii():
        return ch
    d = unicodedata.decomposition(ch).split()
    if len(d) == 2 and d[0] == "<wide>" and int(d[1], 16) < 0x80:
        return chr(int(d[1], 16))
    return None


def is_digit(ch):
    p = plain(ch)
    return p is not None and p in "0123456789"


def is_xdigit(ch):
    p = plain(ch)
    return p is not None and p in "0123456789abcdefABCDEF"


def first_byte_chars(b, codec, length):
    """The two-byte characters that start with b, as (bytes, character)."""
    if length != 2:
        return []
    out = []
    for t in range(256):
        ch = dec(bytes([b, t]), codec)
        if ch is not None:
            out.append((bytes([b, t]), ch))
    return out


def columns(b, codec, length):
    if length == 1:
        return 1
    chars = [ch for _, ch in first_byte_chars(b, codec, length)]
    if chars and all(unicodedata.east_asian_width(ch) in ("H", "Na") for ch in chars):
        return 1
    return 2


def max_length(codec, utf8):
    if utf8:
        return 4
    if dec(b"\x81\x30\x81\x30", codec) is not None:  # GB 18030's four-byte characters
        return 4
    return max(first_byte_length(b, codec, utf8) for b in range(256))


def byte_row(b, codec, length, multi):
    width = columns(b, codec, length) if multi else 1
    if length != 1:
        return (length, width, b, b, 0, 0, 0, 0)
    ch = dec(bytes([b]), codec)
    if ch is None:
        return (1, width, b, b, 0, 0, 0, 0)

    def other(s):
        e = enc(s, codec) if len(s) == 1 and s != ch else None
        return e[0] if e is not None and len(e) == 1 else b

    cased = unicodedata.category(ch) in ("Lu", "Ll")
    return (1, width, other(ch.upper()), other(ch.lower()), int(cased), int(is_digit(ch)),
            int(is_xdigit(ch)), int(ch.isspace() or ch == "\u3000"))


def samples(codec):
    out = []
    chars = [chr(0xFF21 + i) for i in range(26)] + [chr(0xFF41 + i) for i in range(26)] + \
            [chr(0xFF10 + i) for i in range(10)] + ["\u3000", "\u4e00", "\u00e9", "\u00ff"]
    for ch in chars:
        e = enc(ch, codec)
        if e is None or len(e) < 2:
            continue
        up = enc(ch.upper(), codec) or e
        low = enc(ch.lower(), codec) or e
        if len(up) != len(e) or up[0] != e[0]:
            up = e
        if len(low) != len(e) or low[0] != e[0]:
            low = e
        folded = unicodedata.normalize("NFKC", ch) if ch != "\u3000" else " "
        ascii_eq = ord(folded) if len(folded) == 1 and 0x20 <= ord(folded) < 0x7F else 0
        out.append((e, up, low, ascii_eq))
    return out


def c_str(bs):
    return '"' + "".join("\\x%02x" % b for b in bs) + '"'


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else OUT
    charmap = {n: register_charmap_codec(iconv_name) for n, (iconv_name, _) in mkshare.ICONV_SINGLE.items()}
    sets = [(n, charmap.get(n, c), False) for n, (c, _, _) in mkshare.SINGLE.items()]
    for n, (mk, _, _) in mkshare.MULTI.items():
        sets.append((n, mk().codec, n == "utf8"))
    text = ["// generated by tools/mkcharset_expect.py, do not edit.",
            "//",
            "// What a codec of each character set of share/charsets says about it:",
            "// Python's, glibc's charmap source file (greek8, turkish8, roman9), or",
            "// the library's converter asked one sequence at a time (where it reads",
            "// otherwise than Python), as each row's codec names.",
            "#ifndef KEL_CHARSET_EXPECT_H", "#define KEL_CHARSET_EXPECT_H", "",
            "#include <cstdint>", "",
            "namespace kel_expect {", "",
            "// One byte value: length and display width of a character it starts,",
            "// and as a character by itself its upper- and lower-case byte and classes.",
            "struct Byte { uint8_t len, columns, upper, lower, cased, digit, xdigit, space; };",
            "// A sample multibyte character: its bytes, those of its other cases,",
            "// its ASCII equivalent (0 none).",
            "struct Sample { const char *bytes; const char *upper; const char *lower; uint8_t ascii; };",
            "// The two-byte digits and hexadecimal digits of a multibyte set.",
            "struct Digits { const char *const *digits; uint32_t digit_count;",
            "                const char *const *xdigits; uint32_t xdigit_count; };",
            "struct Set { const char *name; const char *codec; bool multibyte; uint8_t max_len;",
            "             Byte bytes[256]; const Sample *samples; uint32_t sample_count; Digits wide; };", ""]
    rows = []
    for name, codec, utf8 in sets:
        multi = name in mkshare.MULTI
        smp = samples(codec) if multi else []
        ident = "k" + "".join(p.capitalize() for p in name.split("_"))
        if smp:
            text.append("inline constexpr Sample %sSamples[] = {" % ident)
            for e, up, low, a in smp:
                text.append("    {%s, %s, %s, %d}," % (c_str(e), c_str(up), c_str(low), a))
            text.append("};")
        bytes_rows, digits, xdigits = [], [], []
        for b in range(256):
            length = first_byte_length(b, codec, utf8)
            r = byte_row(b, codec, length, multi)
            if b == 255 and not utf8 and dec(b"\x81\x30\x81\x30", codec) is not None:
                r = (r[0], 15) + r[2:]  # the width 15 of entry 255 marks the four-byte rule
            bytes_rows.append("{%d,%d,%d,%d,%d,%d,%d,%d}" % r)
            for e, ch in first_byte_chars(b, codec, length) if multi else []:
                if is_digit(ch):
                    digits.append(e)
                if is_xdigit(ch):
                    xdigits.append(e)
        wide = "{nullptr, 0, nullptr, 0}"
        if multi:
            refs = []
            for kind, seqs in (("Digits", digits), ("Xdigits", xdigits)):
                if seqs:
                    text.append("inline constexpr const char *%s%s[] = {%s};" % (
                        ident, kind, ", ".join(c_str(e) for e in seqs)))
                refs += [ident + kind if seqs else "nullptr", str(len(seqs))]
            wide = "{%s}" % ", ".join(refs)
        body = ["        " + ", ".join(bytes_rows[i:i + 8]) + "," for i in range(0, 256, 8)]
        rows.append("    {\"%s\", \"%s\", %s, %d, {\n%s\n    }, %s, %d, %s}," % (
            name, codec, "true" if multi else "false", max_length(codec, utf8), "\n".join(body),
            ident + "Samples" if smp else "nullptr", len(smp), wide))
    text.append("inline constexpr Set kSets[] = {")
    text += rows
    text += ["};", "", "}  // namespace kel_expect", "", "#endif  // KEL_CHARSET_EXPECT_H"]
    with open(out, "w", encoding="ascii") as f:
        f.write("\n".join(text) + "\n")


if __name__ == "__main__":
    main()
