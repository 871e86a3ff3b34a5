#!/usr/bin/env python3
"""Writes tests/conv/dateconv_expect.h: the expected results of the date and
time members, from a model written here with Python's datetime and codecs.

usage: mkdateconv_expect.py SHARE_DIR OUTPUT
       mkdateconv_expect.py --check SHARE_DIR OUTPUT   (exit 1 when OUTPUT is not current)

Two tables:
- kDateTextCases: a value of every date form written in every date style
  in each locale of the default tree (the short month names and character
  set read from SHARE_DIR), as the bytes the destination receives.
- kDateConvCases: seeded random values of every form, in range and around
  the limits, converted to every other date form: the destination bytes and
  the code.

Values are given as the bytes of their stored forms (little-endian).  The
model counts in Python datetime/timedelta and exact fractions; it shares
nothing with the library's engines.
"""
import datetime as pydt
import io
import os
import random
import re
import struct
import sys
from fractions import Fraction

Y1 = 31622400000000          # microseconds from 0000-01-01 to 0001-01-01
DAY_US = 86400000000
EPOCH = pydt.datetime(1900, 1, 1)
ORD1900 = EPOCH.toordinal()  # Python counts 0001-01-01 as day 1

# Locales of the default tree used by the text tests: name, language,
# Python codec of the character set.
LOCALES = [
    ("default", "us_english", "utf-8"),
    ("us_english", "us_english", "latin-1"),
    ("french", "french", "latin-1"),
    ("german", "german", "latin-1"),
    ("spanish", "spanish", "latin-1"),
    ("japanese", "japanese", "shift_jis"),
]

KNOWN_STYLES = (list(range(0, 24)) + list(range(36, 41)) + list(range(100, 119)) + [121, 122] +
                list(range(136, 141)))

# The styles, as their catalogue writes them.  Fields: {Mon} short month
# name, {mm} month, {dd} day, {_d} day blank-padded, {yy} two-digit year,
# {yyyy} four-digit year, {HH} 24-hour hour, {hh} 12-hour hour blank-padded,
# {mi} minute, {ss} second, {mmm} milliseconds, {ffffff} microseconds,
# {AM} AM or PM.
STYLES = {
    0: "{Mon} {_d} {yyyy} {hh}:{mi}{AM}",
    1: "{mm}/{dd}/{yy}",
    2: "{yy}.{mm}.{dd}",
    3: "{dd}/{mm}/{yy}",
    4: "{dd}.{mm}.{yy}",
    5: "{dd}-{mm}-{yy}",
    6: "{dd} {Mon} {yy}",
    7: "{Mon} {dd}, {yy}",
    8: "{HH}:{mi}:{ss}",
    9: "{Mon} {_d} {yyyy} {hh}:{mi}:{ss}:{mmm}{AM}",
    10: "{mm}-{dd}-{yy}",
    11: "{yy}/{mm}/{dd}",
    12: "{yy}{mm}{dd}",
    13: "{yy}/{dd}/{mm}",
    14: "{mm}/{yy}/{dd}",
    15: "{dd}/{yy}/{mm}",
    16: "{Mon} {_d} {yyyy} {HH}:{mi}:{ss}",
    17: "{hh}:{mi}{AM}",
    18: "{HH}:{mi}",
    19: "{hh}:{mi}:{ss}:{mmm}{AM}",
    20: "{HH}:{mi}:{ss}:{mmm}",
    21: "{yy}/{mm}/{dd} {HH}:{mi}:{ss}",
    22: "{yy}/{mm}/{dd} {hh}:{mi}{AM}",
    23: "{yyyy}-{mm}-{dd}T{HH}:{mi}:{ss}",
    36: "{hh}:{mi}:{ss}.{ffffff}{AM}",
    37: "{HH}:{mi}:{ss}.{ffffff}",
    38: "{Mon} {_d} {yy} {hh}:{mi}:{ss}.{ffffff}{AM}",
    39: "{Mon} {_d} {yy} {HH}:{mi}:{ss}.{ffffff}",
    40: "{yy}-{mm}-{dd} {HH}:{mi}:{ss}.{ffffff}",
}
DATE_ONLY = {s for s in list(range(1, 8)) + list(range(10, 16))}


def layout(style):
    """The layout of a known style: 100 and above write four-digit years."""
    if style >= 100:
        return STYLES[style - 100].replace("{yy}", "{yyyy}")
    return STYLES[style]


def short_months(share, language):
    text = open(os.path.join(share, "locales", "message", language, "kelmar.loc"), encoding="utf-8").read()
    section = text[text.index("[datetime]"):]
    line = re.search(r"^shortmonths\s*=\s*(.*)$", section, re.M).group(1)
    return re.findall(r'"([^"]*)"', line)


def name_cut(name, limit=9):
    """A month name of at most `limit` UTF-8 bytes, cut at a character."""
    out = b""
    for ch in name:
        b = ch.encode("utf-8")
        if len(out) + len(b) > limit:
            break
        out += b
    return out.decode("utf-8")


class Moment:
    """A date and time of day: year, month, day, hour, minute, second and
    the sub-second part as milliseconds (tick forms) or microseconds."""

    def __init__(self, when, ms=None, us=None):
        self.when = when
        self.ms = ms
        self.us = us


def text_of(m, style, months):
    w = m.when
    if m.us is not None:
        us = m.us
        ms = min((us + 500) // 1000, 999)
    else:
        ms = m.ms
        us = ms * 1000
    h12 = w.hour % 12 or 12
    fields = {
        "Mon": name_cut(months[w.month - 1]),
        "mm": "%02d" % w.month,
        "dd": "%02d" % w.day,
        "_d": "%2d" % w.day,
        "yy": "%02d" % (w.year % 100),
        "yyyy": "%04d" % w.year,
        "HH": "%02d" % w.hour,
        "hh": "%2d" % h12,
        "mi": "%02d" % w.minute,
        "ss": "%02d" % w.second,
        "mmm": "%03d" % ms,
        "ffffff": "%06d" % us,
        "AM": "AM" if w.hour < 12 else "PM",
    }
    return layout(style).format(**fields)


def ticks_ms(ticks):
    return (ticks % 300) * 10 // 3


def datetime_moment(days, ticks):
    w = EPOCH + pydt.timedelta(days=days, seconds=ticks // 300)
    return Moment(w, ms=ticks_ms(ticks))


def big_moment(v):
    w = pydt.datetime(1, 1, 1) + pydt.timedelta(microseconds=v - Y1)
    return Moment(w.replace(microsecond=0), us=w.microsecond)


# ---- Text of each source form --------------------------------------------------

def text_datetime(v, style, months):
    days, ticks = v
    return text_of(datetime_moment(days, ticks), style, months)


def text_date4(v, style, months):
    days, minutes = v
    if style in (8, 108, 9, 109):
        style = 0
    return text_of(datetime_moment(days, minutes * 18000), style, months)


def text_datea(day, style, months):
    m = datetime_moment(day, 0)
    if style in (0, 9):
        w = m.when
        return "%s %2d %04d" % (name_cut(months[w.month - 1]), w.day, w.year)
    return text_of(m, style, months)


def time_style(style):
    base = style - 100 if style >= 100 else style
    return 8 if base in DATE_ONLY else style


def text_timea(ticks, style, months):
    style = time_style(style)
    m = datetime_moment(0, ticks)
    if style == 0:
        return text_of(m, 17, months)
    if style == 9:
        return text_of(m, 19, months)
    return text_of(m, style, months)


def text_bigdatetime(v, style, months):
    return text_of(big_moment(v), style, months)


def text_bigtime(v, style, months):
    style = time_style(style)
    m = big_moment(Y1 + v)
    if style == 0:
        return text_of(m, 17, months)
    if style == 9:
        return text_of(m, 19, months)
    return text_of(m, style, months)


def pack(kind, v):
    if kind == 12:
        return struct.pack("<iI", *v)
    if kind == 13:
        return struct.pack("<HH", *v)
    if kind in (27, 28):
        return struct.pack("<i", v)
    return struct.pack("<Q", v)


def big_of(y, mo, d, h=0, mi=0, s=0, us=0):
    w = pydt.datetime(y, mo, d, h, mi, s, us)
    return (w.toordinal() - 1) * DAY_US + Y1 + (h * 3600 + mi * 60 + s) * 1000000 + us


def dt_of(y, mo, d, h=0, mi=0, s=0, ticks=0):
    days = pydt.date(y, mo, d).toordinal() - ORD1900
    return (days, (h * 3600 + mi * 60 + s) * 300 + ticks)


TEXT_VALUES = {
    12: [dt_of(2006, 1, 2, 9, 5), dt_of(1999, 12, 31, 23, 59, 59, 299), dt_of(1753, 1, 1, 0, 0, 0, 1)],
    13: [(dt_of(2006, 1, 2)[0], 9 * 60 + 5), (65535, 1439)],
    27: [dt_of(2006, 11, 30)[0], -693595, 2958463],
    28: [9 * 1080000 + 5 * 18000 + 7 * 300 + 123, 25919999, 0],
    35: [big_of(2006, 1, 2, 21, 5, 7, 123456), big_of(1, 1, 1), big_of(9999, 12, 31, 23, 59, 59, 999999)],
    36: [(12 * 3600 + 30 * 60) * 1000000 + 999, 86399999999, 0],
}
TEXT_OF = {12: text_datetime, 13: text_date4, 27: text_datea, 28: text_timea, 35: text_bigdatetime,
           36: text_bigtime}


# ---- Conversions between the forms -------------------------------------------

def round_minutes(days, seconds):
    """A day number and a time in exact seconds rounded to the nearest
    minute (a half minute up), as a date4 or None outside its range."""
    minutes = int(seconds / 60 + Fraction(1, 2))
    if minutes >= 1440:
        days, minutes = days + 1, minutes - 1440
    if days < 0 or days > 65535:
        return None
    return (days, minutes)


def ms_of_day_ticks(ms):
    if ms == 86399999:
        return 25919999
    return (3 * ms + 5) // 10


def second_ticks(ms):
    return 299 if ms == 999 else (3 * ms + 5) // 10


def date4_result(r):
    return (1, pack(13, r)) if r is not None else (-101, None)


def convert(src, v, dst):
    """(code, destination bytes or None for nothing written)."""
    if src == 13:
        days, minutes = v
        w = EPOCH + pydt.timedelta(days=days, minutes=minutes)
        return {13: lambda: (1, pack(13, v)),
                12: lambda: (1, pack(12, (days, minutes * 18000))),
                35: lambda: (1, pack(35, (w.toordinal() - 1) * DAY_US + Y1 + minutes * 60000000)),
                27: lambda: (1, pack(27, days)),
                28: lambda: (1, pack(28, minutes * 18000)),
                36: lambda: (1, pack(36, minutes * 60000000))}[dst]()
    if src == 12:
        days, ticks = v
        if dst == 13:
            # The day is checked before the time is rounded: 1899-12-31
            # 23:59:59.997 has no date4.
            if not 0 <= days <= 65535:
                return (-101, None)
            return date4_result(round_minutes(days, Fraction(ticks, 300)))
        if dst == 12:
            return (1, pack(12, v))
        if dst == 27:
            return (1, pack(27, days))
        if dst == 28:
            return (1, pack(28, ticks))
        tod = (ticks // 300) * 1000000 + ticks_ms(ticks) * 1000
        if dst == 36:
            return (1, pack(36, tod))
        w = EPOCH + pydt.timedelta(days=days)
        return (1, pack(35, (w.toordinal() - 1) * DAY_US + Y1 + tod))
    if src == 27:
        day = v
        if dst == 13:
            return date4_result(round_minutes(day, 0) if day >= 0 else None)
        if dst == 12:
            return (1, pack(12, (day, 0))) if day >= -53690 else (-101, pack(12, (0, 0)))
        if dst == 27:
            return (1, pack(27, day))
        if -693595 <= day <= 2958463:
            w = EPOCH + pydt.timedelta(days=day)
            return (1, pack(35, (w.toordinal() - 1) * DAY_US + Y1))
        return (-101, pack(35, 0))
    if src == 28:
        ticks = v
        if dst == 13:
            return date4_result(round_minutes(0, Fraction(ticks & 0x1FFFFFF, 300)))
        if dst == 12:
            return (1, pack(12, (0, ticks)))
        if dst == 28:
            return (1, pack(28, ticks))
        us = ticks * 1000 // 300 * 1000
        if dst == 36:
            return (1 if us <= DAY_US - 1 else -101, pack(36, us))
        b = Y1 + us
        return (1 if Y1 <= b < Y1 + 3652059 * DAY_US else -101, pack(35, b))
    if src == 35:
        w = pydt.datetime(1, 1, 1) + pydt.timedelta(microseconds=v - Y1)
        days = w.toordinal() - ORD1900
        tod_us = v % DAY_US
        if dst == 13:
            if not 0 <= days <= 65535:
                return (-101, None)
            return date4_result(round_minutes(days, Fraction(tod_us, 1000000)))
        if dst == 35:
            return (1, pack(35, v))
        if dst == 36:
            return (1, pack(36, tod_us))
        if dst == 27:
            return (1, pack(27, days))
        if dst == 28:
            return (1, pack(28, ms_of_day_ticks(tod_us // 1000)))
        ticks = (w.hour * 3600 + w.minute * 60 + w.second) * 300 + second_ticks(w.microsecond // 1000)
        if days < -53690:
            return (-102, None)
        return (1, pack(12, (days, ticks)))
    ticks = ms_of_day_ticks((v % DAY_US) // 1000)
    if dst == 13:
        return date4_result(round_minutes(0, Fraction(ticks, 300)))
    if dst == 12:
        return (1, pack(12, (0, ticks)))
    if dst == 28:
        return (1, pack(28, ticks))
    if dst == 35:
        return (1, pack(35, v + Y1))
    return (1, pack(36, v))


PAIRS = {13: [13, 12, 35, 27, 28, 36], 12: [13, 12, 27, 35, 36, 28], 27: [13, 12, 35, 27],
         28: [13, 12, 35, 36, 28], 35: [13, 35, 36, 12, 28, 27], 36: [13, 12, 28, 35, 36]}


def random_values(rng, kind):
    """Limits and their neighbours, then random values of the form."""
    if kind == 13:
        vals = [(0, 0), (65535, 1439), (65535, 0), (0, 1439)]
        vals += [(rng.randrange(65536), rng.randrange(1440)) for _ in range(40)]
    elif kind == 12:
        vals = [(-53690, 0), (2958463, 25919999), (0, 1439 * 18000 + 8999), (0, 1439 * 18000 + 9000),
                (65535, 1439 * 18000 + 8999), (65535, 1439 * 18000 + 9000), (-1, 25919999), (65536, 0)]
        vals += [(rng.randrange(-53690, 2958464), rng.randrange(25920000)) for _ in range(40)]
        vals += [(rng.randrange(-2, 65538), rng.randrange(25920000)) for _ in range(20)]
    elif kind == 27:
        vals = [-693595, 2958463, -53690, -53691, -1, 0, 65535, 65536, -693596, 2958464]
        vals += [rng.randrange(-693595, 2958464) for _ in range(40)]
    elif kind == 28:
        vals = [0, 1, 299, 300, 25919999, 25920000, 25919999 - 8999, 25919999 - 9000]
        vals += [rng.randrange(25920000) for _ in range(40)]
    elif kind == 35:
        vals = [Y1, big_of(9999, 12, 31, 23, 59, 59, 999999), big_of(1753, 1, 1), big_of(1752, 12, 31, 23, 59, 59),
                big_of(1900, 1, 1, 0, 0, 29, 999999), big_of(1900, 1, 1, 0, 0, 30),
                big_of(1899, 12, 31, 23, 59, 59), big_of(2079, 6, 6, 23, 59, 29, 999999),
                big_of(2079, 6, 6, 23, 59, 30), big_of(2000, 1, 1, 0, 0, 0, 1500), big_of(2000, 1, 1, 0, 0, 0, 999000)]
        vals += [rng.randrange(Y1, Y1 + 3652059 * DAY_US) for _ in range(40)]
        lo, hi = big_of(1900, 1, 1), big_of(2079, 6, 7)
        vals += [rng.randrange(lo, hi) for _ in range(30)]
    else:
        vals = [0, 1000, 4000, 86399999999, 86399999000, 29999999, 30000000, 86369999999, 86370000000]
        vals += [rng.randrange(DAY_US) for _ in range(40)]
    return vals


def c_bytes(b):
    """A C string literal of the bytes: printable ASCII as it stands, every
    other byte as a three-digit octal escape."""
    return '"' + "".join(chr(c) if 0x20 <= c < 0x7F and chr(c) not in '"\\?' else "\\%03o" % c
                         for c in b) + '"'


def generate(share):
    out = io.StringIO()
    out.write("// generated by tools/mkdateconv_expect.py, do not edit.\n")
    out.write("// Expected results of the date and time members (see the script).\n")
    out.write("#ifndef KEL_DATECONV_EXPECT_H\n#define KEL_DATECONV_EXPECT_H\n\n#include <cstdint>\n\n")
    out.write("namespace kel_test {\n\n")
    out.write("struct DateTextCase {\n    const char *locale;\n    int32_t style;\n    int32_t src_type;\n"
              "    const char *src;  // the value's bytes\n    const char *text; // the destination's bytes\n"
              "    int32_t text_len;\n};\n\n")
    out.write("inline const DateTextCase kDateTextCases[] = {\n")
    for loc, lang, codec in LOCALES:
        months = short_months(share, lang)
        for style in KNOWN_STYLES:
            for kind in (12, 13, 27, 28, 35, 36):
                for v in TEXT_VALUES[kind]:
                    text = TEXT_OF[kind](v, style, months).encode(codec)
                    out.write('    {"%s", %d, %d, %s, %s, %d},\n' % (loc, style, kind, c_bytes(pack(kind, v)),
                                                                      c_bytes(text), len(text)))
    out.write("};\n\n")
    out.write("// The locales' default styles, from their date orders.\n")
    out.write("struct DefaultStyleCase {\n    const char *locale;\n    int32_t style;\n};\n")
    out.write("inline const DefaultStyleCase kDefaultStyles[] = {\n")
    order_style = {"mdy": 0, "dmy": 3, "ymd": 11, "ydm": 13, "myd": 14, "dym": 15}
    for loc, lang, _ in LOCALES:
        text = open(os.path.join(share, "locales", "message", lang, "kelmar.loc"), encoding="utf-8").read()
        order = re.search(r"^dateorder\s*=\s*(\w+)", text[text.index("[datetime]"):], re.M).group(1)
        out.write('    {"%s", %d},\n' % (loc, order_style[order]))
    out.write("};\n\n")

    out.write("struct DateConvCase {\n    int32_t src_type;\n    const char *src;\n    int32_t dst_type;\n"
              "    int32_t code;\n    const char *dst;  // null: nothing written\n};\n\n")
    out.write("inline const DateConvCase kDateConvCases[] = {\n")
    rng = random.Random(20061102)
    for src in (13, 12, 27, 28, 35, 36):
        for v in random_values(rng, src):
            for dst in PAIRS[src]:
                code, b = convert(src, v, dst)
                out.write("    {%d, %s, %d, %d, %s},\n" % (src, c_bytes(pack(src, v)), dst, code,
                                                          c_bytes(b) if b is not None else "nullptr"))
    out.write("};\n\n}  // namespace kel_test\n\n#endif  // KEL_DATECONV_EXPECT_H\n")
    return out.getvalue()


def main():
    args = sys.argv[1:]
    check = args and args[0] == "--check"
    if check:
        args = args[1:]
    if len(args) != 2:
        sys.exit(__doc__)
    share, path = args
    text = generate(share)
    if check:
        current = open(path, encoding="utf-8").read() if os.path.exists(path) else ""
        if current != text:
            sys.exit("%s is not current: run tools/mkdateconv_expect.py %s %s" % (path, share, path))
        return
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
