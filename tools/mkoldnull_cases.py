#!/usr/bin/env python3
"""Writes tests/legacy/oldnull_cases.h: the expected results of the older
interface's null setters, from a model of each destination form written
here over Python byte strings.

usage: mkoldnull_cases.py OUTPUT
       mkoldnull_cases.py --check OUTPUT   (exit 1 when OUTPUT is not current)

Tables:
  kNullSetCases   setter, dstlen, substitute (bytes, or none), substitute
                  length, expected result, expected image of the
                  destination (every byte from the destination's start up
                  to the last byte written; -1 marks a byte left alone)
  kNullBigCases   varying setters with substitutes around the 32767 bytes
                  a length word counts: dstlen, substitute length, expected
                  result and length word (the substitute's byte i is i % 251)

The model, form by form:
  fixed      size bytes from the substitute, or zero bytes; result the size
  char       the substitute blank-padded to dstlen (no padding for -1);
             a longer one: its first max(dstlen, 0) bytes, -5; without a
             substitute: blanks across dstlen, 0
  string     room dstlen - 1 (unbounded below 1); a longer substitute:
             room bytes and a NUL, -5; else the substitute, a NUL, and up
             to its first NUL the text is kept, blanks to dstlen - 1 and a
             NUL at the end; without one: the empty text so padded
  ntbstring  the same without padding
  binary     unbounded below 1; a longer substitute: dstlen bytes, -5; else
             the substitute zero-filled to dstlen
  varying    room after the length word: dstlen, -1 unbounded, other
             values below 1 none, never above 32767; the bytes placed are
             counted by the length word; -5 when not all were placed
  Length words are little-endian, the byte order of the machines built for.
  A negative substitute length: -5 with nothing of it copied (string and
  ntbstring still write their NUL, the varying forms a length word of 0).
"""
import io
import sys

import casegen
from casegen import c_bytes

GUARD = 0x5A
MAXLEN = 32767
NULLSUBST = -5

FIXED = {
    "kel_setbitnull": 1, "kel_seti1null": 1, "kel_seti2null": 2, "kel_seti4null": 4,
    "kel_setflt4null": 4, "kel_setflt8null": 8, "kel_setmny4null": 4, "kel_setmoneynull": 8,
    "kel_setdatetimenull": 8, "kel_setdatetime4null": 4,
}
TEXT = ["kel_setcharnull", "kel_setstringnull", "kel_setntbstringnull", "kel_setbinarynull",
        "kel_setvarycharnull", "kel_setvarybinnull"]


class Image:
    """The destination's bytes as the setter leaves them; None is untouched."""

    def __init__(self):
        self.b = {}

    def put(self, off, data):
        for i, x in enumerate(data):
            self.b[off + i] = x

    def out(self):
        if not self.b:
            return []
        return [self.b.get(i) for i in range(max(self.b) + 1)]


def model(setter, dstlen, subst, substlen):
    img = Image()
    given = subst is not None and substlen != 0
    if setter in FIXED:
        size = FIXED[setter]
        img.put(0, subst[:size] if given else bytes(size))
        return size, img
    if not given:
        if setter == "kel_setcharnull":
            img.put(0, b" " * max(dstlen, 0))
        elif setter == "kel_setstringnull":
            img.put(0, b" " * (dstlen - 1) + b"\0" if dstlen >= 1 else b"\0")
        elif setter == "kel_setntbstringnull":
            img.put(0, b"\0")
        elif setter == "kel_setbinarynull":
            img.put(0, bytes(max(dstlen, 0)))
        else:
            img.put(0, (0).to_bytes(2, "little", signed=True))
        return 0, img
    if substlen < 0:
        if setter in ("kel_setstringnull", "kel_setntbstringnull"):
            img.put(0, b"\0")
        elif setter in ("kel_setvarycharnull", "kel_setvarybinnull"):
            img.put(0, (0).to_bytes(2, "little", signed=True))
        return NULLSUBST, img
    s = subst[:substlen]
    if setter == "kel_setcharnull":
        if dstlen == -1:
            img.put(0, s)
            return len(s), img
        room = max(dstlen, 0)
        if len(s) > room:
            img.put(0, s[:room])
            return NULLSUBST, img
        img.put(0, s + b" " * (room - len(s)))
        return len(s), img
    if setter in ("kel_setstringnull", "kel_setntbstringnull"):
        pad = setter == "kel_setstringnull"
        if dstlen >= 1 and len(s) > dstlen - 1:
            img.put(0, s[:dstlen - 1] + b"\0")
            return NULLSUBST, img
        img.put(0, s + b"\0")
        text = s.split(b"\0")[0]
        if pad and dstlen >= 1:
            img.put(len(text), b" " * (dstlen - 1 - len(text)) + b"\0")
        elif pad:
            img.put(len(text), b"\0")
        return len(text), img
    if setter == "kel_setbinarynull":
        if dstlen >= 1 and len(s) > dstlen:
            img.put(0, s[:dstlen])
            return NULLSUBST, img
        img.put(0, s + bytes(max(dstlen - len(s), 0)))
        return len(s), img
    # varychar, varybin
    room = MAXLEN if dstlen == -1 else min(max(dstlen, 0), MAXLEN)
    placed = s[:room]
    img.put(0, len(placed).to_bytes(2, "little", signed=True) + placed)
    return (len(placed) if len(placed) == len(s) else NULLSUBST), img


def c_image(img):
    return "{" + ", ".join("-1" if x is None else "0x%02x" % x for x in img) + "}"


SUBSTS = [
    # (label, bytes or None, length)
    ("none", None, 5),
    ("empty length", b"abcdefgh", 0),
    ("one byte", b"Q\x01\x02\x03\x04\x05\x06\x07", 1),
    ("six bytes", b"subst6\x91\x92", 6),
    ("inner NUL", b"ab\0cd\xee\xef\xf0", 5),
    ("negative length", b"abcdefgh", -1),
    ("most negative", b"abcdefgh", -2147483648),
]


def dstlens_for(setter, n):
    """The boundaries: -2, -1, 0, 1, exact, one short, one over, and more."""
    exact = n + 1 if setter in ("kel_setstringnull", "kel_setntbstringnull") else n
    vals = {-3, -2, -1, 0, 1, 2, exact - 1, exact, exact + 1, exact + 4}
    return sorted(v for v in vals if v <= 16)


def main(argv):
    check = argv[1:2] == ["--check"]
    out_path = argv[-1]
    o = io.StringIO()
    o.write("// generated by tools/mkoldnull_cases.py, do not edit\n")
    o.write("#ifndef OLDNULL_CASES_H\n#define OLDNULL_CASES_H\n\n#include <cstdint>\n\n")
    o.write("struct NullSetCase {\n    const char *setter;\n    int32_t dstlen;\n"
            "    const char *subst;  // null: no substitute pointer\n    int32_t substlen;\n"
            "    int32_t result;\n    int16_t image[24];  // -1: a byte left alone\n    int32_t image_len;\n};\n\n")
    o.write("inline constexpr NullSetCase kNullSetCases[] = {\n")
    count = 0
    for setter in list(FIXED) + TEXT:
        for label, subst, substlen in SUBSTS:
            n = max(substlen, 0) if subst is not None else 0
            lens = [-2, 0, 7] if setter in FIXED else dstlens_for(setter, n)
            for dstlen in lens:
                result, img = model(setter, dstlen, subst, substlen)
                image = img.out()
                assert len(image) <= 24, (setter, dstlen, label)
                sub = "nullptr" if subst is None else c_bytes(subst)
                o.write("    {\"%s\", %d, %s, %d, %d, %s, %d},  // %s\n"
                        % (setter, dstlen, sub, substlen, result, c_image(image), len(image), label))
                count += 1
    o.write("};\n\n")

    o.write("struct NullBigCase { const char *setter; int32_t dstlen; int32_t substlen; "
            "int32_t result; int16_t len_word; };\n")
    o.write("inline constexpr NullBigCase kNullBigCases[] = {\n")
    for setter in ("kel_setvarycharnull", "kel_setvarybinnull"):
        for dstlen, substlen in [(-1, MAXLEN), (-1, MAXLEN + 1), (-1, 65535), (-1, 65536), (-1, 100000),
                                 (MAXLEN, MAXLEN), (MAXLEN + 1, MAXLEN + 1), (100000, MAXLEN),
                                 (40000, 40000), (MAXLEN - 1, MAXLEN), (2147483647, 70000)]:
            subst = bytes(i % 251 for i in range(substlen))
            result, img = model(setter, dstlen, subst, substlen)
            image = img.out()
            word = int.from_bytes(bytes(image[:2]), "little", signed=True)
            assert bytes(image[2:]) == subst[:word]
            o.write("    {\"%s\", %d, %d, %d, %d},\n" % (setter, dstlen, substlen, result, word))
    o.write("};\n\n#endif  // OLDNULL_CASES_H\n")

    text = o.getvalue()
    return casegen.finish(text, out_path, check, __file__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
