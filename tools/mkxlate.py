#!/usr/bin/env python3
"""Write the translation tables of the built-in translator
(src/intl/kel_xlate_tables.h) and the test vectors that check them
(tests/intl/xlate_expect.h).

Every table comes from Python's codecs: a source byte maps to the byte of
the same character in the destination set, and to 0 when the destination
lacks it, with the exceptions listed in EXCEPTIONS.  The sets: IBM code
page 437 (codec cp437), IBM code page 850 (cp850), ISO 8859-1 (latin_1), HP
Roman-8 (hp_roman8) and Macintosh Roman (mac_roman) restricted to its
positions 128 to 216.

Where PyICU is present (Debian's /usr/bin/python3), each set is also
decoded byte by byte with ICU's converter of the same set, and the code
points on which the two disagree are written into the generated header;
Python's codecs decide.

The test vectors are built the other way round, by translating whole texts
with codecs' encode and decode (errors="replace"), not from the tables.
For the Japanese routines they hold every JIS X 0208 character that
Python's euc_jp codec decodes, with its shift_jis bytes.

Usage: /usr/bin/python3 tools/mkxlate.py
"""

import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
TABLES = os.path.join(ROOT, "src", "intl", "kel_xlate_tables.h")
EXPECT = os.path.join(ROOT, "tests", "intl", "xlate_expect.h")

CODEC = {"cp437": "cp437", "cp850": "cp850", "iso_1": "latin_1", "roman8": "hp_roman8", "mac": "mac_roman"}
ICU_NAME = {"cp437": "ibm-437", "cp850": "ibm-850", "iso_1": "ISO-8859-1", "roman8": "ibm-1051",
            "mac": "macintosh"}

# (source, destination, first table byte t, bytes 128 to t - 1: "copy",
# "none" (t is 128) or "replace").
ROUTINES = [
    ("cp437", "cp850", 155, "copy"),
    ("cp850", "cp437", 155, "copy"),
    ("cp437", "iso_1", 128, "none"),
    ("cp437", "roman8", 128, "none"),
    ("cp437", "mac", 128, "none"),
    ("cp850", "iso_1", 128, "none"),
    ("cp850", "roman8", 128, "none"),
    ("cp850", "mac", 128, "none"),
    ("iso_1", "cp437", 160, "replace"),
    ("iso_1", "cp850", 160, "replace"),
    ("iso_1", "roman8", 160, "replace"),
    ("iso_1", "mac", 160, "replace"),
    ("roman8", "cp437", 176, "replace"),
    ("roman8", "iso_1", 160, "replace"),
    ("roman8", "cp850", 160, "replace"),
    ("roman8", "mac", 160, "replace"),
    ("mac", "iso_1", 128, "none"),
    ("mac", "cp850", 128, "none"),
    ("mac", "cp437", 128, "none"),
    ("mac", "roman8", 128, "none"),
]

MAC_LAST = 216  # no table maps from or into mac positions above this

# (source, destination, source byte) -> destination byte (0: none), where the
# tables depart from the rule of the same character.
EXCEPTIONS = {
    # The micro sign of cp437 is the Greek mu of its Greek block: no
    # counterpart in cp850 or iso_1, nor theirs in cp437.
    ("cp437", "cp850", 230): 0,
    ("cp437", "iso_1", 230): 0,
    ("cp850", "cp437", 230): 0,
    ("iso_1", "cp437", 181): 0,
    # Capital sigma of cp437 and the n-ary summation of mac.
    ("cp437", "mac", 228): 183,
    ("mac", "cp437", 183): 228,
    # The soft hyphen travels as mac's en dash.
    ("iso_1", "mac", 173): 208,
    ("cp850", "mac", 240): 208,
    ("mac", "iso_1", 208): 173,
    ("mac", "cp850", 208): 240,
    # No florin between cp850 and mac.
    ("cp850", "mac", 159): 0,
    ("mac", "cp850", 196): 0,
    # The no-break space of roman8 is shared with iso_1 only.
    ("cp437", "roman8", 255): 0,
    ("cp850", "roman8", 255): 0,
    ("mac", "roman8", 202): 0,
    ("roman8", "cp850", 160): 0,
    ("roman8", "cp437", 160): 0,
    ("roman8", "mac", 160): 0,
}


def decode_byte(b, cs):
    try:
        s = bytes([b]).decode(CODEC[cs])
    except UnicodeDecodeError:
        return None
    return s if len(s) == 1 else None


def encode_char(ch, cs):
    try:
        e = ch.encode(CODEC[cs])
    except UnicodeEncodeError:
        return None
    return e[0] if len(e) == 1 else None


def table_last(src):
    return MAC_LAST if src == "mac" else 255


def table(src, dst, t):
    out = []
    for b in range(t, table_last(src) + 1):
        key = (src, dst, b)
        if key in EXCEPTIONS:
            out.append(EXCEPTIONS[key])
            continue
        ch = decode_byte(b, src)
        e = encode_char(ch, dst) if ch is not None else None
        if e is None or e < 128 or (dst == "mac" and e > MAC_LAST):
            e = 0
        out.append(e)
    return out


def icu_disagreements():
    try:
        import icu
    except ImportError:
        return ["PyICU not found: no comparison with ICU was made."]
    lines = []
    for cs in ["cp437", "cp850", "iso_1", "roman8", "mac"]:
        diffs = []
        for b in range(128, table_last(cs) + 1):
            py = decode_byte(b, cs)
            try:
                iu = str(icu.UnicodeString(bytes([b]), ICU_NAME[cs]))
            except (icu.ICUError, ValueError):
                iu = None
            if iu is not None and (len(iu) != 1 or iu == "\x1a" or iu == "\ufffd"):
                iu = None
            if py != iu:
                fmt = lambda c: "none" if c is None else "U+%04X" % ord(c)
                diffs.append("0x%02X Python %s, ICU %s" % (b, fmt(py), fmt(iu)))
        if diffs:
            lines.append("%s (%s against ICU %s): %s" % (cs, CODEC[cs], ICU_NAME[cs], "; ".join(diffs)))
        else:
            lines.append("%s (%s against ICU %s): no difference" % (cs, CODEC[cs], ICU_NAME[cs]))
    return lines


def c_bytes(values, indent="    "):
    rows = []
    for i in range(0, len(values), 12):
        rows.append(indent + ", ".join("%3d" % v for v in values[i:i + 12]) + ",")
    return "\n".join(rows)


def c_string(bs):
    return '"' + "".join("\\x%02X" % b for b in bs) + '"'


def write_tables():
    out = []
    out.append("// kel_xlate_tables.h - translation tables of the built-in translator.")
    out.append("// generated by tools/mkxlate.py, do not edit")
    out.append("//")
    out.append("// Entry i of a table is the destination byte for source byte (first + i); 0")
    out.append("// means the character has no counterpart in the destination set.  Sources:")
    for cs in ["cp437", "cp850", "iso_1", "roman8", "mac"]:
        out.append("//   %-7s Python codec %s" % (cs, CODEC[cs]))
    out.append("// Python's codecs and ICU's converters disagree on these positions; the")
    out.append("// tables follow Python:")
    for line in icu_disagreements():
        words, cur = line.split(" "), "//   "
        for w in words:
            if len(cur) + len(w) > 78:
                out.append(cur.rstrip())
                cur = "//     "
            cur += w + " "
        out.append(cur.rstrip())
    out.append("// Departures from the rule of the same character:")
    for (s, d, b), v in EXCEPTIONS.items():
        out.append("//   %s %d -> %s %s" % (s, b, d, v if v else "none"))
    out.append("#ifndef KEL_XLATE_TABLES_H")
    out.append("#define KEL_XLATE_TABLES_H")
    out.append("")
    out.append("#include <cstdint>")
    out.append("")
    out.append("namespace kel_xlate_tables {")
    for src, dst, t, _ in ROUTINES:
        vals = table(src, dst, t)
        out.append("")
        out.append("// %s bytes %d to %d into %s." % (src, t, table_last(src), dst))
        out.append("inline constexpr uint8_t k_%s_to_%s[%d] = {" % (src, dst, len(vals)))
        out.append(c_bytes(vals))
        out.append("};")
    out.append("")
    out.append("}  // namespace kel_xlate_tables")
    out.append("")
    out.append("#endif  // KEL_XLATE_TABLES_H")
    with open(TABLES, "w") as f:
        f.write("\n".join(out) + "\n")


def expected_translation(src, dst, t, low):
    """The 256 bytes into which the routine turns bytes 0 to 255, found by
    translating the whole text through codecs."""
    text = bytes(range(256))
    result = bytearray()
    for b in text:
        if b < 128 or (low == "copy" and b < t):
            result.append(b)
            continue
        if b < t or b > table_last(src):
            result.append(ord("?"))
            continue
        if (src, dst, b) in EXCEPTIONS:
            v = EXCEPTIONS[(src, dst, b)]
            result.append(v if v else ord("?"))
            continue
        ch = text[b:b + 1].decode(CODEC[src], errors="replace")
        e = ch.encode(CODEC[dst], errors="replace") if ch != "\ufffd" else b"?"
        if len(e) != 1 or e[0] < 128 or (dst == "mac" and e[0] > MAC_LAST):
            e = b"?"
        result.append(e[0])
    return bytes(result)


def jis_pairs():
    pairs = []
    for c1 in range(0xA1, 0xFF):
        for c2 in range(0xA1, 0xFF):
            try:
                ch = bytes([c1, c2]).decode("euc_jp")
                s = ch.encode("shift_jis")
            except (UnicodeDecodeError, UnicodeEncodeError):
                continue
            if len(s) == 2:
                pairs.append((c1, c2, s[0], s[1]))
    return pairs


def write_expect():
    out = []
    out.append("// xlate_expect.h - what Python's codecs make of the translator's texts.")
    out.append("// generated by tools/mkxlate.py, do not edit")
    out.append("#ifndef XLATE_EXPECT_H")
    out.append("#define XLATE_EXPECT_H")
    out.append("")
    out.append("#include <cstdint>")
    out.append("")
    out.append("namespace xlate_expect {")
    out.append("")
    out.append("// Bytes 0 to 255 of the source set, translated; \"?\" where the")
    out.append("// destination set lacks the character.")
    out.append("struct SingleByte {")
    out.append("    const char *routine;")
    out.append("    uint32_t src_id, dst_id;")
    out.append("    const char *bytes;  // 256 bytes")
    out.append("};")
    ids = {"iso_1": 1, "cp850": 2, "cp437": 3, "roman8": 4, "mac": 5}
    out.append("inline const SingleByte kSingleByte[] = {")
    for src, dst, t, low in ROUTINES:
        exp = expected_translation(src, dst, t, low)
        out.append('    {"kel__xlat_%s_to_%s", %d, %d,' % (src, dst, ids[src], ids[dst]))
        for i in range(0, 256, 32):
            out.append("     " + c_string(exp[i:i + 32]) + ("," if i == 224 else ""))
        out.append("    },")
    out.append("};")
    out.append("")
    pairs = jis_pairs()
    out.append("// Every JIS X 0208 character Python's euc_jp decodes: EUC bytes, then")
    out.append("// its shift_jis bytes; %d characters." % len(pairs))
    out.append("inline constexpr int kJisCount = %d;" % len(pairs))
    out.append("inline const char kJisPairs[] =")
    flat = bytearray()
    for p in pairs:
        flat.extend(p)
    for i in range(0, len(flat), 36):
        out.append("    " + c_string(flat[i:i + 36]))
    out.append("    ;")
    out.append("")
    out.append("}  // namespace xlate_expect")
    out.append("")
    out.append("#endif  // XLATE_EXPECT_H")
    with open(EXPECT, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    write_tables()
    write_expect()
