#!/usr/bin/env python3
"""Differential test of the configuration scanner.

An independent model of the scanner's rules (longest match, the earlier
rule on a tie, the line-start anchor of comments, the string condition, a
last line without LF closed by a newline of no bytes) is run on random byte
strings and compared with what scan_dump prints for the same strings.

The strings are read with the built-in single-byte character set, where
every byte is one character; a byte of 0x80 and above, and NUL, has no
ASCII image of its own class and is an "other" character.

usage: scan_model.py SCAN_DUMP [COUNT] [SEED]
"""
import os
import random
import subprocess
import sys
import tempfile

INCLUDE, CONT, EQ, ESC, IDENT, LB, NL, RB, STR, SEND, SSTART, STRAY, VALUE, BLANK = range(257, 271)

BLANKS = b" \t\f"
PUNCT = set(b"!#$%&'()*+,./:<>?_`{|}~@-;^")
LETTERS = set(range(ord("A"), ord("Z") + 1)) | set(range(ord("a"), ord("z") + 1))
DIGITS = set(range(ord("0"), ord("9") + 1))
IDENT_TAIL = LETTERS | DIGITS | PUNCT | {ord('"'), ord("\\")}
NOT_VALUE = set(b" \t\f\n\r\"=[]\\")
LF, CR, BSL, DQ = 10, 13, 92, 34


def m_comment(s, i, bol):
    if not bol:
        return 0
    j = i
    while j < len(s) and s[j] in BLANKS:
        j += 1
    if j >= len(s) or s[j] != ord(";"):
        return 0
    j += 1
    while j < len(s) and s[j] != LF:
        j += 1
    return j - i


def m_blanks(s, i):
    j = i
    while j < len(s) and s[j] in BLANKS:
        j += 1
    return j - i


def m_include(s, i):
    word = bytes(s[i:i + 7]).lower()
    return 7 if word == b"include" else 0


def m_newline(s, i):
    j = i
    while j < len(s) and s[j] in BLANKS:
        j += 1
    if j < len(s) and s[j] == CR:
        j += 1
    return j + 1 - i if j < len(s) and s[j] == LF else 0


def m_strtext(s, i):
    j = i
    while j < len(s):
        if s[j] not in (DQ, BSL):
            j += 1
        elif s[j] == BSL and j + 1 < len(s) and s[j + 1] != LF:
            j += 2
        else:
            break
    return j - i


def m_cont(s, i):
    if i >= len(s) or s[i] != BSL:
        return 0
    j = i + 1
    if j < len(s) and s[j] == CR:
        j += 1
    return j + 1 - i if j < len(s) and s[j] == LF else 0


def m_ident(s, i):
    if i >= len(s) or s[i] not in LETTERS:
        return 0
    j = i + 1
    while j < len(s) and s[j] in IDENT_TAIL:
        j += 1
    return j - i


def m_value(s, i):
    j = i
    while j < len(s):
        if s[j] not in NOT_VALUE:
            j += 1
        elif s[j] == BSL and j + 1 < len(s) and s[j + 1] not in (LF, CR):
            j += 2
        else:
            break
    return j - i


def m_char(s, i, c):
    return 1 if i < len(s) and s[i] == c else 0


def scan(data):
    """Tokens (code, bytes) of a file's bytes."""
    s = list(data)
    nbytes = len(s)
    if s and s[-1] != LF:
        s.append(LF)  # the closing newline, of no bytes
    tokens = []
    i, string, bol = 0, False, True
    while i < len(s):
        if not string:
            rules = [
                (m_comment(s, i, bol), BLANK),
                (m_blanks(s, i), BLANK),
                (m_include(s, i), INCLUDE),
                (m_newline(s, i), NL),
                (m_char(s, i, DQ), SSTART),
                (m_cont(s, i), CONT),
                (m_ident(s, i), IDENT),
                (m_value(s, i), VALUE),
                (m_char(s, i, ord("[")), LB),
                (m_char(s, i, ord("]")), RB),
                (m_char(s, i, ord("=")), EQ),
                (1, STRAY),
            ]
        else:
            rules = [
                (m_strtext(s, i), STR),
                (m_cont(s, i), CONT),
                (2 if m_char(s, i, DQ) and m_char(s, i + 1, DQ) else 0, ESC),
                (m_char(s, i, DQ), SEND),
                (1, STRAY),
            ]
        length, code = max(rules, key=lambda r: r[0])  # max keeps the first of equals
        if code == SSTART:
            string = True
        elif code == SEND:
            string = False
        tokens.append((code, bytes(data[i:min(i + length, nbytes)])))
        bol = s[i + length - 1] == LF
        i += length
    return tokens


ALPHABET = (list(b"abcxyzABCZ0129") * 3 + list(b" \t\f") * 4 + list(b"\n") * 4 + list(b"\r") * 2 +
            list(b"\"=[]\\") * 3 + list(b";!#-^_~@") + [0x00, 0x01, 0x7F, 0x80, 0xE9, 0xF1, 0xFF])
CHUNKS = [b"include", b"InClUdE", b"\\\r\n", b"\\\n", b'""', b"  ;", b"\r\n"]


def random_input(rng):
    out = bytearray()
    for _ in range(rng.randrange(0, 40)):
        if rng.random() < 0.1:
            out += rng.choice(CHUNKS)
        else:
            out.append(rng.choice(ALPHABET))
    return bytes(out)


def fmt(tokens):
    return " ".join("%d:%s" % (code, text.hex()) for code, text in tokens)


def main():
    tool = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 3000
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 17
    rng = random.Random(seed)
    inputs = [random_input(rng) for _ in range(count)]
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "inputs")
        with open(path, "w") as f:
            for data in inputs:
                f.write(data.hex() + "\n")
        got = subprocess.run([tool, path], check=True, capture_output=True, text=True).stdout.split("\n")
    bad = 0
    for n, data in enumerate(inputs):
        want = fmt(scan(data))
        if got[n] != want:
            bad += 1
            if bad <= 5:
                print("input %r\n  scanner %s\n  model   %s" % (data, got[n], want))
    print("%d of %d inputs differ" % (bad, count))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
