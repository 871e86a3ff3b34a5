#!/usr/bin/env python3
"""Writes tests/intl/iconv_expect.h: every character of the sets that the
Unicode library converts through the C library's iconv tables, with its
bytes in the set and in UTF-8, for the end-to-end checks of those sets
through the conversion engine; and tests/platform/unic_iconv_expect.h:
Python's hp_roman8 byte by byte, for the check of the table reader on a
set that a codec describes.

The characters come from a reader other than the library's own: Python's
codec of the set where one is that set (tis_620, kz1048; cp932 only on the
characters where Windows 932 and IBM 932 agree), glibc's charmap source
files (/usr/share/i18n/charmaps) for the HP sets, and for the characters
of IBM 932 that Windows 932 does not share, iconv asked one character at a
time through ctypes.  Rows hold up to 16 characters of one set, so that
every character is converted both ways in a few hundred calls.

Python's tis_620 decodes 0x80 to 0x9F as C1 controls; TIS-620 and iconv
leave them undefined, so those bytes are left out here and checked as
undefined by the tests.
Run: tools/mkiconv_expect.py
"""
import ctypes
import gzip
import os
import re
import sys

TESTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests")
OUT = os.path.join(TESTS, "intl", "iconv_expect.h")
OUT_ROMAN8 = os.path.join(TESTS, "platform", "unic_iconv_expect.h")
CHARMAPS = "/usr/share/i18n/charmaps"
PER_ROW = 16

_libc = ctypes.CDLL(None, use_errno=True)
_libc.iconv_open.restype = ctypes.c_void_p
_libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
_libc.iconv.restype = ctypes.c_size_t
_libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t),
                        ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t)]
_libc.iconv_close.argtypes = [ctypes.c_void_p]


def iconv_decode(name, data):
    """The text that iconv makes of data in set name, or None."""
    cd = _libc.iconv_open(b"UTF-32LE", name.encode())
    if cd in (None, ctypes.c_void_p(-1).value):
        sys.exit("iconv has no set " + name)
    inb = ctypes.create_string_buffer(data, len(data))
    inp, inl = ctypes.c_char_p(ctypes.addressof(inb)), ctypes.c_size_t(len(data))
    room = 16 * len(data) + 16
    outb = ctypes.create_string_buffer(room)
    outp, outl = ctypes.c_char_p(ctypes.addressof(outb)), ctypes.c_size_t(room)
    rc = _libc.iconv(cd, ctypes.byref(inp), ctypes.byref(inl), ctypes.byref(outp), ctypes.byref(outl))
    _libc.iconv_close(cd)
    if rc == ctypes.c_size_t(-1).value or inl.value:
        return None
    return outb.raw[:room - outl.value].decode("utf-32-le")


def charmap(name):
    """Byte string -> character of glibc's charmap source file of a set."""
    out = {}
    with gzip.open(os.path.join(CHARMAPS, name + ".gz"), "rt", encoding="ascii", errors="replace") as f:
        inside = False
        for line in f:
            if line.startswith("CHARMAP"):
                inside = True
                continue
            if line.startswith("END CHARMAP"):
                break
            m = re.match(r"<U([0-9A-Fa-f]{4,8})>\s+((?:/x[0-9a-fA-F]{2})+)", line) if inside else None
            if m:
                b = bytes(int(h, 16) for h in m.group(2).split("/x")[1:])
                out.setdefault(b, chr(int(m.group(1), 16)))
    return out


def python_single(codec, skip=()):
    out = {}
    for b in range(256):
        if b in skip:
            continue
        try:
            out[bytes([b])] = bytes([b]).decode(codec)
        except UnicodeDecodeError:
            pass
    return out


def cp932_ibm():
    """IBM 932: Python's cp932 where iconv's IBM932 gives the same
    character, iconv (one character a call) where it does not."""
    chars, sources = {}, {}
    seqs = [bytes([b]) for b in range(256)]
    for lead in range(0x81, 0x100):
        if iconv_decode("IBM932", bytes([lead])) is None:
            seqs += [bytes([lead, t]) for t in range(0x40, 0x100)]
    for s in seqs:
        ibm = iconv_decode("IBM932", s)
        if ibm is None or len(ibm) != 1:
            continue
        try:
            win = s.decode("cp932")
        except UnicodeDecodeError:
            win = None
        chars[s] = ibm
        sources[s] = "cp932" if win == ibm else "iconv"
    return chars, sources


# The engine's set name, the source of its characters.
def sets():
    yield "greek8", charmap("HP-GREEK8"), "charmap HP-GREEK8"
    yield "turkish8", charmap("HP-TURKISH8"), "charmap HP-TURKISH8"
    yield "roman9", charmap("HP-ROMAN9"), "charmap HP-ROMAN9"
    yield "tis620", python_single("tis_620", skip=range(0x80, 0xA0)), "tis_620"
    yield "kz1048", python_single("kz1048"), "kz1048"
    chars, sources = cp932_ibm()
    for src in ("cp932", "iconv"):
        yield "cp932", {b: c for b, c in chars.items() if sources[b] == src}, src + (" IBM932" if src == "iconv" else "")


def c_bytes(b):
    return '"' + "".join("\\x%02x" % x for x in b) + '"sv'


def main():
    lines = [
        "// generated by tools/mkiconv_expect.py, do not edit",
        "//",
        "// Every character of the sets converted through iconv's tables, with",
        "// its bytes in the set and in UTF-8, taken from a reader other than",
        "// the library's: Python's codec, glibc's charmap files, or iconv",
        "// asked one character at a time (named on each row).",
        "#ifndef KEL_TEST_ICONV_EXPECT_H",
        "#define KEL_TEST_ICONV_EXPECT_H",
        "",
        "#include <string_view>",
        "",
        "namespace kel_test {",
        "",
        "struct IconvCase {",
        "    const char *set;     // the engine's name of the set",
        "    const char *source;  // where the characters come from",
        "    std::string_view bytes;",
        "    std::string_view utf8;",
        "};",
        "",
        "using namespace std::string_view_literals;",
        "",
        "inline constexpr IconvCase kIconvCases[] = {",
    ]
    for name, chars, source in sets():
        # Controls and ASCII convert by the 7-bit copy; each is still a row
        # of its own set, with the non-ASCII characters in runs.
        items = sorted(chars.items())
        for i in range(0, len(items), PER_ROW):
            run = items[i:i + PER_ROW]
            b = b"".join(k for k, _ in run)
            u = "".join(v for _, v in run).encode("utf-8")
            lines.append('    {"%s", "%s", %s, %s},' % (name, source, c_bytes(b), c_bytes(u)))
    lines += ["};", "", "}  // namespace kel_test", "", "#endif  // KEL_TEST_ICONV_EXPECT_H", ""]
    with open(OUT, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines))

    roman8 = python_single("hp_roman8")
    cps = [ord(roman8[bytes([b])]) if bytes([b]) in roman8 else -1 for b in range(256)]
    lines = [
        "// generated by tools/mkiconv_expect.py, do not edit",
        "//",
        "// HP Roman-8 as Python's hp_roman8 codec reads each byte: its code",
        "// point, or -1 where the codec defines none.",
        "#ifndef KEL_TEST_UNIC_ICONV_EXPECT_H",
        "#define KEL_TEST_UNIC_ICONV_EXPECT_H",
        "",
        "#include <cstdint>",
        "",
        "namespace kel_test {",
        "",
        "inline constexpr int32_t kRoman8[256] = {",
    ]
    for i in range(0, 256, 8):
        lines.append("    " + " ".join("%d," % c for c in cps[i:i + 8]))
    lines += ["};", "", "}  // namespace kel_test", "", "#endif  // KEL_TEST_UNIC_ICONV_EXPECT_H", ""]
    with open(OUT_ROMAN8, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
