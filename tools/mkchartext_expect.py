#!/usr/bin/env python3
"""Writes tests/conv/chartext_expect.h: character-to-character conversions
between latin-1 (iso_1), UTF-8 and Shift-JIS, with the bytes, codes and
result lengths that Python's codecs give for each room and flag set.

The model of a conversion, as the library's users see it:
  1. the text is encoded in the destination set; when it does not fit the
     room it is cut after the last whole character that fits (code -113);
  2. with flag 0x20 every single quote of that text is doubled, character
     by character, while the doubled text fits the room (else -113);
  3. with flag 0x1 a NUL follows the text when a byte of the room is left;
     when the text fills the room, the NUL takes the place of its last
     character (-113) and the result length stays the room; a doubled
     quote gives its place whole, both of its bytes zero, so that no lone
     quote is left in front of the NUL.
Run: tools/mkchartext_expect.py
"""
import os
import sys

QUOTE = 0x27
NULLTERM = 0x1
QUOTES = 0x20

# (case name, source set, destination set, text, room, flags)
CASES = [
    # latin-1 to UTF-8: quotes and accented letters.
    ("latin1_quotes_fit", "iso_1", "utf8", "l'\u00e9t\u00e9 d'Ana\u00efs", 40, QUOTES | NULLTERM),
    ("latin1_quotes_exact", "iso_1", "utf8", "l'\u00e9t\u00e9 d'Ana\u00efs", 19, QUOTES),
    ("latin1_quotes_cut_by_doubling", "iso_1", "utf8", "l'\u00e9t\u00e9 d'Ana\u00efs", 10, QUOTES),
    ("latin1_quotes_cut_terminated", "iso_1", "utf8", "l'\u00e9t\u00e9 d'Ana\u00efs", 10, QUOTES | NULLTERM),
    ("latin1_cut_inside_accent", "iso_1", "utf8", "caf\u00e9 cr\u00e8me", 4, 0),
    ("latin1_cut_inside_accent_terminated", "iso_1", "utf8", "caf\u00e9 cr\u00e8me", 5, NULLTERM),
    ("latin1_fill_terminated", "iso_1", "utf8", "caf\u00e9", 5, NULLTERM),
    ("latin1_plain_fit", "iso_1", "utf8", "\u00c4rger \u00fcber \u00d6l", 30, NULLTERM),
    # UTF-8 to Shift-JIS, cut at a double-byte character.
    ("sjis_cut_double_byte", "utf8", "sjis", "a\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8", 6, 0),
    ("sjis_cut_double_byte_terminated", "utf8", "sjis", "a\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8", 6,
     NULLTERM),
    ("sjis_fill_terminated", "utf8", "sjis", "a\u65e5\u672c", 5, NULLTERM),
    ("sjis_fit_terminated", "utf8", "sjis", "a\u65e5\u672c", 6, NULLTERM),
    ("sjis_quotes", "utf8", "sjis", "\u65e5'\u672c", 10, QUOTES | NULLTERM),
    # Shift-JIS to UTF-8.
    ("sjis_to_utf8_cut", "sjis", "utf8", "\u3042\u3044\u3046 ABC", 7, 0),
    ("sjis_to_utf8_cut_terminated", "sjis", "utf8", "\u3042\u3044\u3046 ABC", 7, NULLTERM),
    # One set on both sides: the member's own copy, cut after whole characters.
    ("sjis_copy_cut", "sjis", "sjis", "\u65e5\u672cX\u8a9e", 4, 0),
    ("sjis_copy_cut_odd", "sjis", "sjis", "\u65e5\u672cX\u8a9e", 6, 0),
    ("sjis_copy_cut_terminated", "sjis", "sjis", "\u65e5\u672cX\u8a9e", 6, NULLTERM),
    ("sjis_copy_quotes_cut", "sjis", "sjis", "\u65e5'\u672c", 5, QUOTES),
]
# A doubled quote at the end of the room, terminated: every room around the
# pair, in one single-byte set, in one multibyte set and between two sets.
for _name, _src, _dst, _text, _rooms in [
        ("latin1_copy_pair", "iso_1", "iso_1", "it's", range(1, 7)),
        ("latin1_copy_pair_at_end", "iso_1", "iso_1", "it'", range(2, 6)),
        ("latin1_copy_two_pairs", "iso_1", "iso_1", "''", range(1, 6)),
        ("sjis_copy_pair", "sjis", "sjis", "\u65e5'\u672c", range(2, 8)),
        ("latin1_to_utf8_pair", "iso_1", "utf8", "\u00e9'a", range(2, 7)),
]:
    CASES += [("%s_room_%d" % (_name, r), _src, _dst, _text, r, QUOTES | NULLTERM) for r in _rooms]

CODECS = {"iso_1": "latin-1", "utf8": "utf-8", "sjis": "shift_jis"}


def model(src, dst, text, room, flags):
    chars = [c.encode(CODECS[dst]) for c in text]
    code = 1
    out = []  # whole characters, each its bytes
    used = 0
    for c in chars:
        if used + len(c) > room:
            code = -113
            break
        out.append(c)
        used += len(c)
    if flags & QUOTES:
        doubled = []
        used = 0
        for c in out:
            cost = 2 * len(c) if c == bytes([QUOTE]) else len(c)
            if used + cost > room:
                code = -113
                break
            doubled.append(c * 2 if cost != len(c) else c)
            used += cost
        out = doubled
    data = b"".join(out)
    length = len(data)
    if flags & NULLTERM:
        if length < room:
            data += b"\0"
            length += 1
        else:
            start = length - len(out[-1])  # the last character gives its place
            width = 2 if out[-1] == bytes([QUOTE]) * 2 else 1
            data = data[:start] + b"\0" * width + data[start + width:]
            code = -113
    return text.encode(CODECS[src]), code, length, data


def c_bytes(b):
    return '"' + "".join("\\x%02x" % x for x in b) + '"sv'


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out_path = os.path.join(root, "tests", "conv", "chartext_expect.h")
    lines = [
        "// generated by tools/mkchartext_expect.py, do not edit",
        "//",
        "// Character-to-character conversions between latin-1, UTF-8 and",
        "// Shift-JIS, encoded by Python %d.%d's codecs; see the generator for"
        % sys.version_info[:2],
        "// the model of cuts, quote doubling and termination.",
        "#ifndef KEL_TEST_CHARTEXT_EXPECT_H",
        "#define KEL_TEST_CHARTEXT_EXPECT_H",
        "",
        "#include <cstdint>",
        "#include <string_view>",
        "",
        "namespace kel_test {",
        "",
        "struct CharTextCase {",
        "    const char *name;",
        "    const char *from;  // the engine's name of the source set",
        "    const char *to;    // and of the destination set",
        "    std::string_view source;",
        "    int32_t room;",
        "    uint32_t flags;",
        "    int32_t code;",
        "    int32_t result_len;",
        "    std::string_view bytes;  // the first result_len bytes of the destination",
        "};",
        "",
        "using namespace std::string_view_literals;",
        "",
        "inline constexpr CharTextCase kCharTextCases[] = {",
    ]
    for name, src, dst, text, room, flags in CASES:
        source, code, length, data = model(src, dst, text, room, flags)
        lines.append('    {"%s", "%s", "%s", %s, %d, 0x%x, %d, %d, %s},'
                     % (name, src, dst, c_bytes(source), room, flags, code, length, c_bytes(data)))
    lines += ["};", "", "}  // namespace kel_test", "", "#endif  // KEL_TEST_CHARTEXT_EXPECT_H", ""]
    with open(out_path, "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
