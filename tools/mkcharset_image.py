#!/usr/bin/env python3
"""Build a kind-1002 character-attribute image for a real double-byte
character set from Python's codecs, and write it as a C++ header for the
tests and fuzz targets.

The image describes Shift-JIS as Windows code page 932 ("cp932" codec):

  length table   single bytes 1 byte / 1 column, lead bytes 0x81-0x9F and
                 0xE0-0xFC 2 bytes / 2 columns; no four-byte rule.
  to-ASCII map   ASCII bytes map to themselves; each double-byte character
                 whose compatibility form (NFKC) is one printable ASCII
                 character maps to it (full-width digits, signs, letters,
                 the ideographic space to ' ').  Only lead bytes that have
                 such characters get a page.
  typemap        page 0 for single bytes (lead rows name their page in bytes
                 0 and 1); one page per lead byte, identical pages shared.
                 Case forms are given where the other case has the same lead
                 byte (full-width Latin, Greek, Cyrillic).
  soundex map    the ASCII letters only.

Usage: tools/mkcharset_image.py [OUTPUT]
(default tests/fixtures/charsets/sjis_image.h)
"""

import os
import struct
import sys
import unicodedata

CODEC = "cp932"
LEADS = list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD))
TRAILS = list(range(0x40, 0x7F)) + list(range(0x80, 0xFD))

# build_image() and the helpers below describe the codec of a Layout; the
# Shift-JIS header of main() uses the layout above, tools/mkshare.py others.


class Layout:
    """Byte layout of a multibyte codec: codec name, lead bytes of two-byte
    characters, the trail bytes tried, the length of every first byte, and
    whether the four-byte rule (lead, digit, ...) is in force."""

    def __init__(self, codec, leads, trails, lengths=None, four_byte=False):
        self.codec = codec
        self.leads = list(leads)
        self.trails = list(trails)
        self.lengths = lengths or {}
        self.four_byte = four_byte


SJIS = Layout(CODEC, LEADS, TRAILS)

LEX_IDENT, LEX_DIGIT, LEX_SPACE, LEX_QUOTE, LEX_OTHER, LEX_CURRENCY = 0x01, 0x02, 0x08, 0x10, 0x20, 0x40
TM_UPPER, TM_LOWER, TM_DIGIT, TM_SPACE, TM_XDIGIT, TM_PUNCT, TM_GRAPH, TM_LEAD = (
    0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80)

SOUNDEX = "01230120022455012623010202"

# The digits a number reader accepts, ASCII and their full-width forms, and
# with the letters a-f and A-F (also full-width) the hexadecimal digits.
# Other characters whose compatibility form is a digit or such a letter
# (superscripts, subscripts, circled numbers, the ordinal indicators) are
# neither.
DIGITS = "0123456789" + "".join(chr(0xFF10 + i) for i in range(10))
XDIGITS = DIGITS + "abcdefABCDEF" + "".join(chr(0xFF21 + i) for i in range(6)) + \
    "".join(chr(0xFF41 + i) for i in range(6))

# Text samples the tests use, encoded by the same codec.
SAMPLES = [
    ("fw_minus_123", "－１２３"),
    ("fw_plus_7", "＋７"),
    ("fw_blank_42_blank", "\u3000４２\u3000"),
    ("fw_int64_max", "９２２３３７２０３６８５４７７５８０７"),
    ("fw_int64_min", "－９２２３３７２０３６８５４７７５８０８"),
    ("fw_uint32_over", "４２９４９６７２９６"),
    ("fw_mixed_digits", "１2３"),
    ("fw_letters", "ａｂｃＡＢＣ"),
    ("kanji_digits", "数字"),
    ("kanji_table_backslash", "表\\"),  # 0x95 0x5C then a real backslash
    ("katakana_so_eq", "ソ="),           # 0x83 0x5C then '='
]


def ascii_equivalent(ch):
    if ch == "\u3000":
        return ord(" ")
    folded = unicodedata.normalize("NFKC", ch)
    if len(folded) == 1 and 0x20 <= ord(folded) < 0x7F:
        return ord(folded)
    return 0


def classify(ch):
    """Lexical class and flags of one character."""
    folded = unicodedata.normalize("NFKC", ch)
    cat = unicodedata.category(ch)
    flags = 0
    if ch.isspace() or ch == "\u3000":
        return LEX_SPACE, TM_SPACE
    if cat == "Lu":
        flags |= TM_UPPER
    elif cat == "Ll":
        flags |= TM_LOWER
    if ch in DIGITS:
        flags |= TM_DIGIT
    if ch in XDIGITS:
        flags |= TM_XDIGIT
    if cat[0] in "PS":
        flags |= TM_PUNCT
    if cat[0] not in "CZ":
        flags |= TM_GRAPH
    if flags & TM_DIGIT:
        lex = LEX_DIGIT
    elif cat[0] in "LN" or ch == "_":
        lex = LEX_IDENT
    elif folded in ("'", '"'):
        lex = LEX_QUOTE
    elif cat == "Sc":
        lex = LEX_CURRENCY
    elif cat[0] == "C":
        lex = LEX_OTHER if ch != "\0" else LEX_SPACE
    else:
        lex = LEX_OTHER
    return lex, flags


def decode_one(codec, seq):
    """The one character the bytes seq stand for in codec, or None."""
    try:
        s = bytes(seq).decode(codec)
    except UnicodeDecodeError:
        return None
    return s if len(s) == 1 else None


def encode_in(codec, ch):
    """The bytes codec writes ch as, or None."""
    try:
        return ch.encode(codec)
    except UnicodeEncodeError:
        return None


def byte_of(codec, ch):
    """The one byte codec writes the one character ch as, or None."""
    e = encode_in(codec, ch) if len(ch) == 1 else None
    return e[0] if e is not None and len(e) == 1 else None


def encode2(ch, L=SJIS):
    b = encode_in(L.codec, ch)
    return b if b is not None and len(b) == 2 else None


def decode2(lead, trail, L=SJIS):
    return decode_one(L.codec, [lead, trail])


def single_byte_row(b, L=SJIS):
    if b in L.leads:
        return None  # filled with the page later
    if b < 0x80:
        # What the codec reads the byte as: in a set that holds ASCII the
        # byte's own value (tools/mkshare.py's converters undo the swap of
        # 0x1A, 0x1C and 0x7F in IBM's tables, as the library does).
        ch = decode_one(L.codec, [b])
        if ch is None:
            return [b, b, LEX_OTHER, 0]
        lex, flags = classify(ch)
        up = byte_of(L.codec, ch.upper()) if ch.upper() != ch else None
        low = byte_of(L.codec, ch.lower()) if ch.lower() != ch else None
        return [up if up is not None and up < 0x80 else b, low if low is not None and low < 0x80 else b, lex, flags]
    if L.lengths.get(b, 1) > 2:  # first byte of a longer character
        return [b, b, LEX_IDENT, TM_GRAPH]
    try:
        ch = bytes([b]).decode(L.codec)
    except UnicodeDecodeError:
        return [b, b, LEX_OTHER, 0]
    if len(ch) == 1 and (L is not SJIS or 0xA1 <= b <= 0xDF):  # half-width katakana and punctuation
        lex, flags = classify(ch)
        return [b, b, lex, flags]
    return [b, b, LEX_OTHER, 0]


def double_byte_page(lead, L=SJIS):
    page = bytearray(1024)
    for trail in range(256):
        ch = decode2(lead, trail, L) if trail in L.trails else None
        if ch is None:
            continue
        lex, flags = classify(ch)
        up = low = trail
        # Case forms only between characters that the set writes as the
        # bytes they are read from: a pair read one-way keeps itself.
        round_trips = encode2(ch, L) == bytes([lead, trail])
        for other, slot in ((ch.upper(), 0), (ch.lower(), 1)):
            enc = encode2(other, L) if round_trips and len(other) == 1 and other != ch else None
            if enc is not None and enc[0] == lead:
                if slot == 0:
                    up = enc[1]
                else:
                    low = enc[1]
        page[trail * 4:trail * 4 + 4] = bytes([up, low, lex, flags])
    return bytes(page)


def display_width(b, L=SJIS):
    """Columns of a character that starts with byte b: 1 for a single byte;
    for a lead byte of two-byte characters 1 when all of them are half-width
    or narrow by Unicode's East Asian width (EUC-JP's 8E, half-width
    katakana), else 2; 2 for the first byte of a longer character."""
    n = L.lengths.get(b, 2 if b in L.leads else 1)
    if n == 1:
        return 1
    if n == 2:
        chars = [c for c in (decode2(b, t, L) for t in L.trails) if c is not None]
        if chars and all(unicodedata.east_asian_width(c) in ("H", "Na") for c in chars):
            return 1
    return 2


def max_length(L=SJIS):
    """The most bytes of one character: 4 under the four-byte rule, else the
    longest first-byte length (2 for the lead bytes)."""
    if L.four_byte:
        return 4
    return max([2] + list(L.lengths.values()))


def build_image(L=SJIS):
    lentable = bytearray(256)
    for b in range(256):
        n = L.lengths.get(b, 2 if b in L.leads else 1)
        lentable[b] = (display_width(b, L) << 4) | n
    if L.four_byte:
        lentable[255] = 0xF0 | (lentable[255] & 0x0F)

    # Typemap: page 0, then one page per distinct lead page.
    pages = [None]
    page_of_lead = {}
    for lead in L.leads:
        page = double_byte_page(lead, L)
        if page in pages:
            page_of_lead[lead] = pages.index(page)
        else:
            page_of_lead[lead] = len(pages)
            pages.append(page)
    assert len(pages) < 256
    page0 = bytearray(1024)
    for b in range(256):
        row = single_byte_row(b, L)
        if row is None:
            p = page_of_lead[b]
            row = [p, p, LEX_IDENT, TM_LEAD]
        page0[b * 4:b * 4 + 4] = bytes(row)
    pages[0] = bytes(page0)
    typemap = b"".join(pages)

    # To-ASCII map: page 0 by single byte or lead; a page per lead that has
    # equivalents.
    toascii_pages = [bytearray(256)]
    for b in range(1, 0x80):
        ch = decode_one(L.codec, [b])
        toascii_pages[0][b] = ord(ch) if ch is not None and ch.isascii() else 0
    for lead in L.leads:
        page = bytearray(256)
        for trail in L.trails:
            ch = decode2(lead, trail, L)
            if ch is not None:
                page[trail] = ascii_equivalent(ch)
        if any(page):
            toascii_pages[0][lead] = len(toascii_pages)
            toascii_pages.append(page)
    toascii = b"".join(bytes(p) for p in toascii_pages)

    soundex = bytearray(256)
    for i, d in enumerate(SOUNDEX):
        soundex[ord("A") + i] = soundex[ord("a") + i] = ord(d)

    tables = [bytes(lentable), toascii, typemap, bytes(soundex)]
    header = bytearray(44)
    header[0:2] = b"\0\0"          # status
    header[2] = 2                   # class: multibyte
    header[3] = max_length(L)       # attribute [0]: bytes per character
    header[4] = 1                   # attribute [1]
    header[5] = len(pages)          # attribute [3]: typemap pages
    header[6] = 0                   # attribute [2]
    header[7] = 1                   # attribute [4]: soundex pages
    offset = 44
    words = []
    for t in tables:
        words += [offset, len(t)]
        offset += len(t)
    header[12:44] = struct.pack(">8I", *words)
    return bytes(header) + b"".join(tables), len(pages), len(toascii_pages)


def c_bytes(data, indent="    "):
    lines = []
    for i in range(0, len(data), 16):
        lines.append(indent + ", ".join("0x%02x" % b for b in data[i:i + 16]) + ",")
    return "\n".join(lines)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures", "charsets", "sjis_image.h")
    image, typemap_pages, toascii_pages = build_image()
    text = []
    text.append("// generated by tools/mkcharset_image.py, do not edit.")
    text.append("//")
    text.append("// A kind-1002 character-attribute image of Shift-JIS (code page 932,")
    text.append("// Python codec \"%s\"): %d typemap pages, %d to-ASCII pages, %d bytes;" %
                (CODEC, typemap_pages, toascii_pages, len(image)))
    text.append("// and sample texts in that encoding.  Copy the image before building a")
    text.append("// descriptor from it: the build rewrites its header.")
    text.append("#ifndef KEL_FIXTURE_SJIS_IMAGE_H")
    text.append("#define KEL_FIXTURE_SJIS_IMAGE_H")
    text.append("")
    text.append("namespace kel_fixture {")
    text.append("")
    text.append("inline constexpr unsigned char kSjisImage[%d] = {" % len(image))
    text.append(c_bytes(image))
    text.append("};")
    text.append("inline constexpr unsigned kSjisTypemapPages = %d;" % typemap_pages)
    text.append("")
    for name, s in SAMPLES:
        enc = s.encode(CODEC)
        escaped = "".join("\\x%02x" % b for b in enc)
        text.append("// %s (as Python writes it)" % s.encode("unicode_escape").decode("ascii"))
        text.append("inline constexpr char kSjis_%s[] = \"%s\";" % (name, escaped))
    text.append("")
    text.append("}  // namespace kel_fixture")
    text.append("")
    text.append("#endif  // KEL_FIXTURE_SJIS_IMAGE_H")
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    with open(out, "w", encoding="ascii") as f:
        f.write("\n".join(text) + "\n")


if __name__ == "__main__":
    main()
