#!/usr/bin/env python3
"""Writes tests/legacy/olddate_cases.h: the expected results of the older
date conversions and date interface, from a model written here with
Python's datetime (the calendar, the weekday, the ISO calendar) and the
text layouts of date styles 0 and 9.

usage: mkolddate_cases.py OUTPUT
       mkolddate_cases.py --check OUTPUT   (exit 1 when OUTPUT is not current)

Tables:
  kToTextCases    member, source bytes, dstlen, style, names, result, and the
                  destination's image after the call (a buffer filled with
                  0xEE first; the image ends at the last byte written)
  kFromTextCases  member, text, date order, result, destination bytes
  kCrackCases     day number, ticks, the ten fields of the older record
  kPartCases      part code, day number, ticks, first day, value
  kNameCases      part code, day number, text
  kCmpCases       function, the two operands' bytes and size, result
"""
import datetime as dt
import io
import random
import struct
import sys

import casegen

EPOCH = dt.date(1900, 1, 1)
SHORT = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
FULL = ["January", "February", "March", "April", "May", "June", "July", "August", "September",
        "October", "November", "December"]
WEEKDAYS = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"]
MAXLEN = 35          # the longest text of any style: an unbounded room
FILL = 0xEE


def c_bytes(b):
    """A C string literal of the bytes: printable ASCII as it is, anything
    else as a hexadecimal escape closed by a literal break, so that a digit
    after it is never read as part of the escape."""
    out = '"'
    for x in b:
        if 0x20 <= x < 0x7F and chr(x) not in '"\\?':
            out += chr(x)
        else:
            out += '\\x%02x""' % x
    out += '"'
    return out.replace('""""', '""').replace('"""', '"')


def c_text(s):
    return '"' + "".join(ch if 0x20 <= ord(ch) < 0x7F and ch not in '"\\' else "\\x%02x" % ord(ch)
                         for ch in s) + '"'


# ---- values ---------------------------------------------------------------

def date_of(days):
    return EPOCH + dt.timedelta(days=days)


def split_ticks(ticks):
    t = ticks & 0x1FFFFFF
    return t // 1080000, t // 18000 % 60, t // 300 % 60, t % 300 * 10 // 3


def style_text(days, ticks, style, names):
    """Styles 0 (Mon _d yyyy hh:miAM) and 9 (... hh:mi:ss:mmmAM)."""
    d = date_of(days)
    h, mi, s, ms = split_ticks(ticks)
    h12 = 12 if h % 12 == 0 else h % 12
    ampm = "AM" if h < 12 else "PM"
    head = "%s %2d %04d %2d:%02d" % (names[d.month - 1][:9], d.day, d.year, h12, mi)
    if style == 9:
        head += ":%02d:%03d" % (s, ms)
    return head + ampm


def datetime_bytes(days, ticks):
    return struct.pack("<iI", days, ticks)


def date4_bytes(days, minutes):
    return struct.pack("<HH", days, minutes)


def ms_to_ticks(ms):
    return 299 if ms == 999 else (3 * ms + 5) // 10


def to_date4(days, ticks):
    """The day must lie in 0 to 65535; then the time is rounded to the
    nearest minute and a whole day carried, which may not pass 65535."""
    if not 0 <= days <= 65535:
        return None
    minutes = ((ticks & 0x1FFFFFF) + 9000) // 18000
    if minutes >= 1440:
        days, minutes = days + 1, minutes - 1440
    if days > 65535:
        return None
    return days, minutes


# ---- the text forms ------------------------------------------------------

def form_image(form, text, dstlen, bad_style=False):
    """(result, image): the destination after the call, None for a byte the
    call does not write."""
    text = text.encode("latin-1")
    img = {}

    def put(off, data):
        for i, b in enumerate(data):
            img[off + i] = b

    if form == "char":
        if dstlen < -1 or bad_style:
            return -1, img
        room = MAXLEN if dstlen == -1 else dstlen
        if len(text) > room:
            put(0, text[:room])
            return -1, img
        put(0, text + b" " * max(dstlen - len(text), 0))
        return len(text), img
    room = MAXLEN if dstlen < 1 else dstlen - 1
    if form == "varychar":
        if bad_style:
            put(0, b"\0\0")
            return -1, img
        if len(text) > room:
            put(0, b"\0\0")
            put(2, text[:room])
            return -1, img
        put(0, struct.pack("<h", len(text)))
        put(2, text)
        return len(text), img
    if bad_style:
        return -1, img
    if len(text) > room:
        put(0, text[:room] + b"\0")
        return -1, img
    if form == "string" and dstlen >= 1:
        put(0, text + b" " * (dstlen - 1 - len(text)) + b"\0")
    else:
        put(0, text + b"\0")
    return len(text), img


def image_bytes(img):
    if not img:
        return b""
    return bytes(img.get(i, FILL) for i in range(max(img) + 1))


TEXT_MEMBERS = [  # name, source, form, fixed style (None: given)
    ("kel_date2char", "datetime", "char", 9), ("kel_date2char_ex", "datetime", "char", None),
    ("kel_datetostring", "datetime", "string", 9), ("kel_datetostring_ex", "datetime", "string", None),
    ("kel_datetontbstring", "datetime", "ntbstring", 9),
    ("kel_datetontbstring_ex", "datetime", "ntbstring", None),
    ("kel_datetovarychar", "datetime", "varychar", 9), ("kel_datetovarychar_ex", "datetime", "varychar", None),
    ("kel_date4tochar", "date4", "char", 0), ("kel_date4tostring", "date4", "string", 0),
    ("kel_date4tontbstring", "date4", "ntbstring", 0), ("kel_date4tovarychar", "date4", "varychar", 0),
]


def to_text_cases(rng):
    values = [(0, 0), (45354, 13 * 1080000 + 7 * 18000 + 9 * 300 + 299), (-53690, 0),
              (2958463, 25919999), (36525, 12 * 1080000), (100, 1080000 * 23 + 18000 * 59 + 300 * 59 + 150)]
    values += [(rng.randrange(-53690, 2958464), rng.randrange(25920000)) for _ in range(3)]
    d4values = [(0, 0), (65535, 1439), (45000, 720), (9, 61)]
    d4values += [(rng.randrange(65536), rng.randrange(1440)) for _ in range(2)]
    rows = []
    for name, source, form, fixed in TEXT_MEMBERS:
        styles = [fixed] if fixed is not None else [0, 9, 24, -1, 141]
        vals = values if source == "datetime" else d4values
        for vi, (days, q) in enumerate(vals):
            for names in (0, 1):
                if names == 1 and vi % 3 != 1:
                    continue
                for style in styles:
                    bad = style not in (0, 9)
                    if source == "datetime":
                        src = datetime_bytes(days, q)
                        text = "" if bad else style_text(days, q, style, FULL if names else SHORT)
                    else:
                        src = date4_bytes(days, q)
                        text = style_text(days, q * 18000, 0, FULL if names else SHORT)
                    n = len(text)
                    if bad:
                        lens = [64, -1, 0]
                    elif form == "char":
                        lens = sorted({-3, -2, -1, 0, 1, n - 1, n, n + 1, n + 4})
                    else:
                        lens = sorted({-1, 0, 1, 2, n - 1, n, n + 1, n + 2, n + 5})
                    for dstlen in lens:
                        result, img = form_image(form, text, dstlen, bad)
                        rows.append((name, src, dstlen, style if fixed is None else fixed, names, result,
                                     image_bytes(img)))
    return rows


# ---- text to dates ---------------------------------------------------------

FROM_MEMBERS = [("kel_chartodatetime", "char", "datetime"), ("kel_chartodate4", "char", "date4"),
                ("kel_varychartodatetime", "varychar", "datetime"), ("kel_varychartodate4", "varychar", "date4"),
                ("kel_mb_chartodatetime", "char", "datetime"), ("kel_mb_chartodate4", "char", "date4"),
                ("kel_mb_varychartodatetime", "varychar", "datetime"),
                ("kel_mb_varychartodate4", "varychar", "date4")]


def day_number(y, m, d):
    return (dt.date(y, m, d) - EPOCH).days


def from_text_cases(rng):
    """(text, order, expected datetime as (days, ticks) or a code)."""
    cases = []

    def good(text, order, y, m, d, h=0, mi=0, s=0, ms=0):
        cases.append((text, order, (day_number(y, m, d), h * 1080000 + mi * 18000 + s * 300 + ms_to_ticks(ms))))

    good("Jan  1 1900 12:00AM", -1, 1900, 1, 1)
    good("Mar  5 2024  1:07:09:996PM", -1, 2024, 3, 5, 13, 7, 9, 996)
    good("Dec 31 9999 11:59:59:999PM", -1, 9999, 12, 31, 23, 59, 59, 999)
    good("Jan 1 1753", -1, 1753, 1, 1)
    good("June 6 2079 11:59PM", -1, 2079, 6, 6, 23, 59)
    good("03/05/2024 13:07:09", 1, 2024, 3, 5, 13, 7, 9)
    good("05/03/2024 13:07", 2, 2024, 3, 5, 13, 7)
    good("2024/03/05", 3, 2024, 3, 5)
    good("20240305", -1, 2024, 3, 5)
    good("  Feb 29 2000 12:30PM  ", -1, 2000, 2, 29, 12, 30)
    good("13:07:09:500", -1, 1900, 1, 1, 13, 7, 9, 500)
    good("Jun  6 2079 11:59:29PM", -1, 2079, 6, 6, 23, 59, 29)
    good("Jun  6 2079 11:59:30PM", -1, 2079, 6, 6, 23, 59, 30)
    good("Dec 31 1899 11:59:30PM", -1, 1899, 12, 31, 23, 59, 30)
    for _ in range(12):
        days = rng.randrange(-53690, 2958464)
        ticks = rng.randrange(25920000)
        h, mi, s, ms = split_ticks(ticks)
        text = style_text(days, ticks, 9, SHORT if rng.random() < 0.5 else FULL)
        cases.append((text, -1, (days, h * 1080000 + mi * 18000 + s * 300 + ms_to_ticks(ms))))
    for text in ["not a date", "Jan 1 1900 12:00XM", "Jan Feb 2001"]:
        cases.append((text, -1, -3))
    for text in ["Feb 30 2001", "Feb 29 1900", "Jan  1 1752", "Dec 31 1752 11:59PM", "25:00", "12:60"]:
        cases.append((text, -1, -1))
    rows = []
    for name, source, dest in FROM_MEMBERS:
        for text, order, want in cases:
            if isinstance(want, int):
                rows.append((name, source, text, order, want, b""))
                continue
            days, ticks = want
            if dest == "datetime":
                if days < -53690:
                    rows.append((name, source, text, order, -1, b""))
                else:
                    rows.append((name, source, text, order, 8, datetime_bytes(days, ticks)))
            else:
                d4 = to_date4(days, ticks)
                if d4 is None:
                    rows.append((name, source, text, order, -1, b""))
                else:
                    rows.append((name, source, text, order, 4, date4_bytes(*d4)))
    return rows


# ---- crack, part, name, compare ------------------------------------------

def crack(days, ticks):
    d = date_of(days)
    h, mi, s, ms = split_ticks(ticks)
    return (d.year, d.month - 1, d.day, d.timetuple().tm_yday, d.isoweekday() % 7, h, mi, s, ms)


def part_value(part, days, ticks, first_day):
    d = date_of(days)
    h, mi, s, ms = split_ticks(ticks)
    wday = d.isoweekday() % 7                       # 0 = Sunday
    jan1 = dt.date(d.year, 1, 1).isoweekday() % 7
    yday = d.timetuple().tm_yday
    fd = 7 if first_day == 0 else first_day
    return {0: d.year, 1: (d.month - 1) // 3 + 1, 2: d.month, 3: (wday - fd) % 7 + 1 if fd else 0,
            4: d.day, 5: yday, 6: h, 7: mi, 8: s, 9: ms, 10: (yday + jan1 + 6) // 7,
            11: d.isocalendar()[0], 12: d.isocalendar()[1], 13: d.isoweekday(), 14: 0}.get(part, 0)


def name_text(part, days, ticks):
    d = date_of(days)
    if part == 2:
        return FULL[d.month - 1]
    if part in (3, 13):
        return WEEKDAYS[d.isoweekday() % 7]
    if not 0 <= part <= 14:
        return ""
    t = str(part_value(part, days, ticks, 7))
    return "*" if len(t) > (6 if part == 14 else 4) else t


def sign(a, b):
    return (a > b) - (a < b)


def cmp_cases(rng):
    rows = []
    dtv = [(0, 0), (0, 1), (-1, 25919999), (1, 0), (0, 0x80000000), (5, 0xFFFFFFFF), (-53690, 3)]
    dtv += [(rng.randrange(-100, 100), rng.randrange(3)) for _ in range(4)]
    for a in dtv:
        for b in dtv:
            ta = a[1] - (1 << 32) if a[1] >= 1 << 31 else a[1]
            tb = b[1] - (1 << 32) if b[1] >= 1 << 31 else b[1]
            rows.append(("kel_datecmp", datetime_bytes(*a), datetime_bytes(*b), sign((a[0], ta), (b[0], tb))))
    d4 = [(0, 0), (0, 1439), (40000, 0), (65535, 1), (32768, 5), (32767, 65535)]
    for a in d4:
        for b in d4:
            rows.append(("kel_date4cmp", date4_bytes(*a), date4_bytes(*b), sign(a, b)))
    for fn in ("kel_dateacmp", "kel_timeacmp"):
        vals = [0, 1, -1, 2**31 - 1, -2**31, 25919999]
        for a in vals:
            for b in vals:
                rows.append((fn, struct.pack("<i", a), struct.pack("<i", b), sign(a, b)))
    big = [0, 1, 2**63, 2**64 - 1, 31622400000000, 315569519999999999]
    for a in big:
        for b in big:
            rows.append(("kel_bigdatetimecmp", struct.pack("<Q", a), struct.pack("<Q", b), sign(a, b)))
    return rows


def main(argv):
    check = argv[1:2] == ["--check"]
    out_path = argv[-1]
    rng = random.Random(24124)
    o = io.StringIO()
    o.write("// generated by tools/mkolddate_cases.py, do not edit\n")
    o.write("#ifndef OLDDATE_CASES_H\n#define OLDDATE_CASES_H\n\n#include <cstdint>\n\n")
    o.write("namespace olddate {\n\n")

    o.write("// names: 0 null (the built-in short names), 1 the full English names.\n")
    o.write("struct ToTextCase { const char *member; const char *src; int32_t srclen; int32_t dstlen; "
            "int32_t style; int32_t names; int32_t result; const char *image; int32_t image_len; };\n")
    o.write("inline constexpr ToTextCase kToTextCases[] = {\n")
    for name, src, dstlen, style, names, result, img in to_text_cases(rng):
        o.write("    {\"%s\", %s, %d, %d, %d, %d, %d, %s, %d},\n"
                % (name, c_bytes(src), len(src), dstlen, style, names, result, c_bytes(img), len(img)))
    o.write("};\n\n")

    o.write("// value: the destination's bytes on success, else empty.\n")
    o.write("struct FromTextCase { const char *member; bool vary; const char *text; int32_t order; "
            "int32_t result; const char *value; int32_t value_len; };\n")
    o.write("inline constexpr FromTextCase kFromTextCases[] = {\n")
    for name, source, text, order, code, value in from_text_cases(rng):
        o.write("    {\"%s\", %s, %s, %d, %d, %s, %d},\n"
                % (name, "true" if source == "varychar" else "false", c_text(text), order, code,
                   c_bytes(value), len(value)))
    o.write("};\n\n")

    crack_vals = [(0, 0), (-53690, 0), (2958463, 25919999), (45354, 299), (-1, 1080000 * 13),
                  (36584, 0x2000000 + 18000 * 61), (59, 0), (60, 0)]
    crack_vals += [(rng.randrange(-693595, 2958464), rng.randrange(25920000)) for _ in range(16)]
    o.write("struct CrackCase { int32_t days; uint32_t ticks; int32_t f[9]; };\n")
    o.write("inline constexpr CrackCase kCrackCases[] = {\n")
    for days, ticks in crack_vals:
        o.write("    {%d, %uu, {%s}},\n" % (days, ticks, ", ".join(str(x) for x in crack(days, ticks))))
    o.write("};\n\n")

    o.write("struct PartCase { int32_t part; int32_t days; uint32_t ticks; int32_t first_day; int32_t value; };\n")
    o.write("inline constexpr PartCase kPartCases[] = {\n")
    part_vals = [(0, 0), (45354, 299 + 1080000 * 13), (-53690, 0), (2958463, 25919999), (36524, 0),
                 (38717, 0), (39082, 0), (42734, 0)]
    part_vals += [(rng.randrange(-53690, 2958464), rng.randrange(25920000)) for _ in range(8)]
    for days, ticks in part_vals:
        for part in list(range(0, 15)) + [-1, 15, 1000, -2147483648]:
            fds = [0, 1, 3, 7] if part == 3 else [7]
            for fd in fds:
                o.write("    {%d, %d, %uu, %d, %d},\n" % (part, days, ticks, fd, part_value(part, days, ticks, fd)))
    o.write("};\n\n")

    o.write("// Month names January to December, weekday names Sunday to Saturday.\n")
    o.write("struct NameCase { int32_t part; int32_t days; uint32_t ticks; const char *text; };\n")
    o.write("inline constexpr NameCase kNameCases[] = {\n")
    for days, ticks in part_vals[:6]:
        for part in list(range(0, 15)) + [-1, 15]:
            o.write("    {%d, %d, %uu, %s},\n" % (part, days, ticks, c_text(name_text(part, days, ticks))))
    o.write("};\n\n")

    o.write("struct CmpCase { const char *fn; const char *a; const char *b; int32_t len; int32_t result; };\n")
    o.write("inline constexpr CmpCase kCmpCases[] = {\n")
    for fn, a, b, r in cmp_cases(rng):
        o.write("    {\"%s\", %s, %s, %d, %d},\n" % (fn, c_bytes(a), c_bytes(b), len(a), r))
    o.write("};\n\n")

    o.write("}  // namespace olddate\n\n#endif  // OLDDATE_CASES_H\n")
    text = o.getvalue()
    return casegen.finish(text, out_path, check, __file__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
