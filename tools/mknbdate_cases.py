#!/usr/bin/env python3
"""Generates tests/legacy/nbdate_cases.h: calls of the no-bounds members
whose source is a date or a time, with what each must give, computed from
a model of the rules in Python's datetime and integers (not from the
library).

The model: a datetime is a day number from 1900-01-01 and 1/300-second
ticks; a date4 a day number and minutes; a datea a day number; a timea
ticks; a bigdatetime microseconds from 0000-01-01 (0001-01-01 is
31622400000000); a bigtime microseconds since midnight.  Dates go through
datetime.date and timedelta, ticks to milliseconds truncate (ms = ticks x
10 / 3 within the second), milliseconds to ticks round half up with 999 ms
kept as the last tick of its second where the date and time fields are
rebuilt (bigdatetime to datetime), and counted over the whole day
elsewhere (999 ms then rolls into the next second but at the day's end);
minutes round half up from 30 seconds.
Text is each date style's layout filled from the value's fields with the
short month names the context hands in; the char results are finished by
the format flags.

Usage: mknbdate_cases.py OUT.h, or --check OUT.h (exit 1 when stale).
"""
import datetime as pydt
import random
import struct
import sys

Y1 = 31622400000000           # 0000-01-01 to 0001-01-01 in microseconds
DAY_US = 86400000000
DAY_TICKS = 25920000
EPOCH = pydt.date(1900, 1, 1)
YEAR1 = pydt.date(1, 1, 1)
DAY1753 = (pydt.date(1753, 1, 1) - EPOCH).days
DAYMIN = (YEAR1 - EPOCH).days
DAYMAX = (pydt.date(9999, 12, 31) - EPOCH).days
M64 = (1 << 64) - 1

UNTOUCHED = 12345

NAMES = {
    1: ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"],
    2: ["janv", "f\u00e9vr", "mars", "avr", "mai", "juin", "juil", "ao\u00fbt", "sept", "oct", "nov",
        "d\u00e9c"],
}

# ---- values ------------------------------------------------------------------


def s32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v >= 1 << 31 else v


def pack(form, v):
    if form == "date4":
        return struct.pack("<HH", *v)
    if form == "datetime":
        return struct.pack("<iI", *v)
    if form == "datea":
        return struct.pack("<i", v)
    if form == "timea":
        return struct.pack("<i", v)
    return struct.pack("<Q", v & M64)


SIZE = {"date4": 4, "datetime": 8, "datea": 4, "timea": 4, "bigdatetime": 8, "bigtime": 8}


def date_of(day):
    return EPOCH + pydt.timedelta(days=day)


def ticks_ms(ticks):
    """(h, m, s, ms) of a tick count within the day."""
    sec, rest = divmod(ticks, 300)
    return sec // 3600, sec // 60 % 60, sec % 60, rest * 10 // 3


def ms_ticks(ms_of_day):
    sec, ms = divmod(ms_of_day, 1000)
    return sec * 300 + (299 if ms == 999 else (3 * ms + 5) // 10)


def usec_ticks(us_of_day):
    """Ticks of the microseconds of a day (timea, and the time of a bigtime
    as a datetime): the day's milliseconds x 3 / 10 rounded half up, the
    last millisecond of the day the last tick; whether microseconds were
    dropped."""
    ms = us_of_day // 1000
    return (25919999 if ms == 86399999 else (3 * ms + 5) // 10), us_of_day % 1000 != 0


# ---- fixed destinations ------------------------------------------------------
# Each returns (value or None when nothing is written, code).


def to_date4_from_dt(day, ticks):
    t = ticks & 0x1FFFFFF
    minutes = (t + 9000) // 18000
    if day < 0 or day > 65535:
        return None, -101
    if minutes >= 1440:
        if day == 65535:
            return None, -101
        day, minutes = day + 1, minutes - 1440
    return (day, minutes), 1


def dt_of_big(v):
    """The datetime stored for a bigdatetime and the code: outside years 1
    to 9999 day 0 at midnight and -101; before 1753-01-01 the value and
    -102."""
    days, us = divmod(v - Y1, DAY_US)
    if v < Y1 or days > (pydt.date(9999, 12, 31) - YEAR1).days:
        return (0, 0), -101
    day = days - (EPOCH - YEAR1).days
    ticks, dropped = ms_ticks(us // 1000), us % 1000 != 0
    if day < DAY1753:
        return (day, ticks), -102
    return (day, ticks), -113 if dropped else 1


def big_of_dt(day, ticks):
    h, m, s, ms = ticks_ms(ticks & 0x1FFFFFF)
    time_us = ((h * 60 + m) * 60 + s) * 1000000 + ms * 1000 if h < 24 else 0
    date_us = (day - DAYMIN) * DAY_US + Y1 if DAYMIN <= day <= DAYMAX else 0
    return date_us + time_us


def fixed(member, v):
    src, dst = member
    if src == dst:
        return v, 1
    if src == "datetime":
        day, ticks = v
        return {
            "date4": lambda: to_date4_from_dt(day, ticks),
            "bigdatetime": lambda: (big_of_dt(day, ticks), 1),
            "bigtime": lambda: (big_of_dt(DAYMIN - 1, ticks), 1),
            "datea": lambda: (day, 1),
            "timea": lambda: (s32(ticks), 1),
        }[dst]()
    if src == "date4":
        day, minutes = v
        return {
            "datetime": lambda: ((day, minutes * 18000), 1),
            "bigdatetime": lambda: ((day - DAYMIN) * DAY_US + minutes * 60000000 + Y1, 1),
            "datea": lambda: (day, 1),
            "timea": lambda: (minutes * 18000, 1),
            "bigtime": lambda: (big_of_dt(DAYMIN - 1, minutes * 18000), 1),
        }[dst]()
    if src == "datea":
        if dst == "datetime":
            return ((0, 0), -101) if v < DAY1753 else ((v, 0), 1)
        if dst == "bigdatetime":
            return (0, -101) if not DAYMIN <= v <= DAYMAX else ((v - DAYMIN) * DAY_US + Y1, 1)
        if dst == "date4":
            return (None, -101) if v < DAY1753 else to_date4_from_dt(v, 0)
    if src == "timea":
        # Whole milliseconds of the ticks, truncated toward zero.
        usec = (v * 1000 // 300) * 1000 if v >= 0 else -((-v * 1000 // 300) * 1000)
        if dst == "datetime":
            return (0, v & 0xFFFFFFFF), 1
        if dst == "bigdatetime":
            b = (usec + Y1) & M64
            return b, 1 if Y1 <= b < 315569520000000000 else -101
        if dst == "bigtime":
            b = usec & M64
            return b, 1 if b < DAY_US else -101
        if dst == "date4":
            return to_date4_from_dt(0, v & 0xFFFFFFFF)
    if src == "bigdatetime":
        if dst == "datetime":
            dt, code = dt_of_big(v)
            return dt, code
        if dst == "bigtime":
            return v % DAY_US, 1
        if dst == "datea":
            return s32(((v - Y1) & M64) // DAY_US - (EPOCH - YEAR1).days), 1
        if dst == "timea":
            t, dropped = usec_ticks(v % DAY_US)
            return t, -113 if dropped else 1
        if dst == "date4":
            if v < Y1:
                return None, -101
            d = (v - Y1) // DAY_US - (EPOCH - YEAR1).days
            if not 0 <= d <= 65535:
                return None, -101
            minutes = (v % DAY_US + 30000000) // 60000000
            if minutes >= 1440:
                if d == 65535:
                    return None, -101
                d, minutes = d + 1, minutes - 1440
            return (d, minutes), 1
    if src == "bigtime":
        t, dropped = usec_ticks(v % DAY_US)
        if dst == "bigdatetime":
            return (v + Y1) & M64, 1
        if dst == "datetime":
            return (0, t), -113 if dropped else 1
        if dst == "timea":
            return t, -113 if dropped else 1
        if dst == "date4":
            return to_date4_from_dt(0, t)
    raise KeyError(member)


# ---- text ----------------------------------------------------------------------

# The styles: mm month, dd day, _d day blank-padded, yy year mod 100, yyyy
# the year, hh 12-hour hour blank-padded, HH 24-hour hour, mi minute, ss
# second, mmm milliseconds, ffffff microseconds, Mon the short month name.
STYLES = {
    0: "Mon _d yyyy hh:miAM", 1: "mm/dd/yy", 2: "yy.mm.dd", 3: "dd/mm/yy", 4: "dd.mm.yy", 5: "dd-mm-yy",
    6: "dd Mon yy", 7: "Mon dd, yy", 8: "HH:mi:ss", 9: "Mon _d yyyy hh:mi:ss:mmmAM", 10: "mm-dd-yy",
    11: "yy/mm/dd", 12: "yymmdd", 13: "yy/dd/mm", 14: "mm/yy/dd", 15: "dd/yy/mm", 16: "Mon _d yyyy HH:mi:ss",
    17: "hh:miAM", 18: "HH:mi", 19: "hh:mi:ss:mmmAM", 20: "HH:mi:ss:mmm", 21: "yy/mm/dd HH:mi:ss",
    22: "yy/mm/dd hh:miAM", 23: "yyyy-mm-ddTHH:mi:ss", 36: "hh:mi:ss.ffffffAM", 37: "HH:mi:ss.ffffff",
    38: "Mon _d yy hh:mi:ss.ffffffAM", 39: "Mon _d yy HH:mi:ss.ffffff", 40: "yy-mm-dd HH:mi:ss.ffffff",
}
for _s in list(range(0, 19)) + [21, 22, 36, 37, 38, 39, 40]:
    STYLES[100 + _s] = STYLES[_s].replace("yyyy", "yy").replace("yy", "yyyy")
DATE_ONLY = set(range(1, 8)) | set(range(10, 16))
DATE_ONLY |= {s + 100 for s in DATE_ONLY}
KNOWN = sorted(STYLES)
UNKNOWN = [24, 35, 41, 99, 119, 120, 123, 135, 141, 1000, 0xFFFFFFFF]

TOKENS = [("yyyy", "Y"), ("Mon", "N"), ("_d", "e"), ("mmm", "f"), ("ffffff", "u"), ("mm", "M"), ("dd", "d"),
          ("yy", "y"), ("hh", "h"), ("HH", "H"), ("mi", "i"), ("ss", "s"), ("AM", "A")]


def render(layout, f, names):
    """The text of a layout for fields f: year, month 1-12, day, hour,
    minute, second, ms, us (six digits)."""
    out = b""
    i = 0
    while i < len(layout):
        for tok, key in TOKENS:
            if layout.startswith(tok, i):
                i += len(tok)
                break
        else:
            out += layout[i].encode()
            i += 1
            continue
        h12 = 12 if f["hour"] % 12 == 0 else f["hour"] % 12
        out += {
            "Y": lambda: b"%04d" % f["year"], "N": lambda: names[f["month"] - 1].encode(),
            "e": lambda: b"%2d" % f["day"], "f": lambda: b"%03d" % f["ms"], "u": lambda: b"%06d" % f["us"],
            "M": lambda: b"%02d" % f["month"], "d": lambda: b"%02d" % f["day"],
            "y": lambda: b"%02d" % (f["year"] % 100), "h": lambda: b"%2d" % h12, "H": lambda: b"%02d" % f["hour"],
            "i": lambda: b"%02d" % f["minute"], "s": lambda: b"%02d" % f["second"],
            "A": lambda: b"AM" if f["hour"] < 12 else b"PM",
        }[key]()
    return out


def fields(date, us_of_day, ms):
    sec = us_of_day // 1000000
    return {"year": date.year, "month": date.month, "day": date.day, "hour": sec // 3600,
            "minute": sec // 60 % 60, "second": sec % 60, "ms": ms, "us": us_of_day % 1000000}


def text(src, v, style, names):
    """The formatter's text, or the code -1 (style) / -2 (names)."""
    if style not in STYLES:
        return -1
    layout = STYLES[style]
    time_only = src in ("timea", "bigtime")
    if time_only and style in DATE_ONLY:
        return b"\0"
    if src == "timea" and style in (0, 9):
        layout = {0: "hh:miAM", 9: "hh:mi:ss:mmmAM"}[style]
    if src == "bigtime" and style in (0, 9):
        layout = {0: "hh:miAM", 9: "hh:mi:ss:mmmAM"}[style]
    if src == "datea" and style in (0, 9):
        layout = "Mon _d yyyy"
    if "Mon" in layout and names is None:
        return -2
    if src in ("datetime", "date4", "datea", "timea"):
        if src == "datetime":
            day, ticks = v
        elif src == "date4":
            day, ticks = v[0], v[1] * 18000
        elif src == "datea":
            day, ticks = v, 0
        else:
            day, ticks = 0, v
        h, m, s, ms = ticks_ms(ticks)
        f = fields(date_of(day), ((h * 60 + m) * 60 + s) * 1000000 + ms * 1000, ms)
    elif src == "bigdatetime":
        days, us = divmod(v - Y1, DAY_US)
        f = fields(YEAR1 + pydt.timedelta(days=days), us, min((us % 1000000 + 500) // 1000, 999))
    else:
        us = v % DAY_US
        f = fields(YEAR1, us, min((us % 1000000 + 500) // 1000, 999))
    return render(layout, f, names)


def finish(t, m, flags, right_moved):
    """The char finisher over a text t written at the start of a room of m
    (moved to its end when right_moved): (bytes from 0, length, code)."""
    n = len(t)
    body = (b"\xee" * (m - n) + t) if right_moved else t
    term, zero, blank, right = flags & 1, flags & 2, flags & 4, flags & 8
    if m < n or (term and m == n):
        return body, n, -101
    if zero:
        if blank:
            return body, n, -106
        return t + b"\0" * (m - n), max(m, n), 1
    if blank:
        if right and term:
            return body, n, -106
        if m > n:
            out = (b" " * (m - n) + t) if right else (t + b" " * (m - n))
            if term:
                out = out[:-1] + b"\0"
            return out, m, 1
        return t, n, 1
    if term:
        return t + b"\0", n + 1, 1
    return t, n, 1


def text_case(src, finished, v, style, names_id, m, flags):
    names = NAMES.get(names_id)
    t = text(src, v, style, names)
    if t == -1:
        return b"", UNTOUCHED, -114
    if isinstance(t, int):
        return b"", UNTOUCHED, -105
    room = max(0, m)
    if len(t) > room:
        return t[:room], room, -113
    if not finished:
        return t, len(t), 1
    moved = (flags & 12) == 12 and room > len(t)
    return finish(t, room, flags, moved)


# ---- the members -----------------------------------------------------------------

FORM = {"DATE4": "date4", "DATETIME": "datetime", "DATEA": "datea", "TIMEA": "timea",
        "BIGDATETIME": "bigdatetime", "BIGTIME": "bigtime",
        "Date4": "date4", "Datetime": "datetime", "Datea": "datea", "Timea": "timea",
        "Bigdatetime": "bigdatetime", "Bigtime": "bigtime", "Char": "char", "Varchar": "varchar"}


def members(def_path):
    rows = []
    for line in open(def_path):
        if line.startswith("KELNB_DATE_MEMBER(kelnb"):
            name, src, dst, _ = [x.strip() for x in line[line.index("(") + 1:line.index(")")].split(",")]
            rows.append((name, FORM[src], FORM[dst]))
    return rows


def values(form, rng):
    """Edge values of a form, then seeded ones across its domain."""
    def dt_day():
        return rng.randrange(DAY1753, DAYMAX + 1)
    if form == "datetime":
        out = [(0, 0), (0, DAY_TICKS - 1), (DAY1753, 0), (DAYMAX, DAY_TICKS - 1), (-1, 299), (65535, 25919999),
               (65535, 25911000), (65534, 25911000), (0, 25910999), (36923, 10 * 1080000 + 20 * 18000)]
        out += [(dt_day(), rng.randrange(DAY_TICKS)) for _ in range(40)]
        out += [(rng.randrange(0, 65536), rng.randrange(DAY_TICKS)) for _ in range(20)]
    elif form == "date4":
        out = [(0, 0), (0, 1439), (65535, 1439), (36923, 620), (1, 720)]
        out += [(rng.randrange(65536), rng.randrange(1440)) for _ in range(40)]
    elif form == "datea":
        out = [0, -1, DAY1753, DAY1753 - 1, DAYMIN, DAYMIN - 1, DAYMAX, DAYMAX + 1, 65535, 65536,
               (pydt.date(1700, 1, 1) - EPOCH).days]
        out += [rng.randrange(DAYMIN, DAYMAX + 1) for _ in range(40)]
    elif form == "timea":
        out = [0, 1, 299, DAY_TICKS - 1, DAY_TICKS, -1, 8999, 9000, 25911000, 10 * 1080000 + 20 * 18000]
        out += [rng.randrange(DAY_TICKS) for _ in range(40)]
    elif form == "bigdatetime":
        base = Y1 + (EPOCH - YEAR1).days * DAY_US
        out = [Y1, Y1 - 1, 0, 315569520000000000 - 1, 315569520000000000, base, base - 1,
               Y1 + (pydt.date(1600, 1, 1) - YEAR1).days * DAY_US, Y1 + (pydt.date(1753, 1, 1) - YEAR1).days * DAY_US,
               base + 1000001500, base + 29999999, base + 30000000, base + DAY_US - 1,
               Y1 + (pydt.date(2079, 6, 6) - YEAR1).days * DAY_US + 86369999999,
               Y1 + (pydt.date(2079, 6, 6) - YEAR1).days * DAY_US + 86370000000]
        out += [rng.randrange(Y1, 315569520000000000) for _ in range(30)]
        out += [rng.randrange(base, base + 65536 * DAY_US) // 1000 * 1000 for _ in range(15)]
    else:
        out = [0, 1, 999, 1000, 12 * 3600000000 + 500, DAY_US - 1, DAY_US, 59999999, 29999999, 30000000,
               DAY_US - 30000000]
        out += [rng.randrange(DAY_US) for _ in range(30)]
        out += [rng.randrange(DAY_US) // 1000 * 1000 for _ in range(10)]
    return out


def valid(form, v):
    """Whether a value lies in its form's domain (the text cases use only
    these)."""
    if form == "datetime":
        return DAY1753 <= v[0] <= DAYMAX and 0 <= v[1] < DAY_TICKS
    if form == "date4":
        return v[1] < 1440
    if form == "datea":
        return DAYMIN <= v <= DAYMAX
    if form == "timea":
        return 0 <= v < DAY_TICKS
    if form == "bigdatetime":
        return Y1 <= v < 315569520000000000
    return 0 <= v < DAY_US


def hexs(b):
    return b.hex()


def image(form, v):
    return b"" if v is None else pack(form, v)


def cases(def_path):
    rng = random.Random(108)
    out = []
    for name, src, dst in members(def_path):
        vals = values(src, rng)
        if dst in ("char", "varchar"):
            fin = dst == "char"
            vals = [v for v in vals if valid(src, v)]
            # Every style, known or not, with each set of names, ample room.
            for style in KNOWN + UNKNOWN:
                for v in vals[:2] + vals[-1:]:
                    for nid in (1, 2):
                        b, n, c = text_case(src, fin, v, style, nid, 64, 0)
                        out.append((name, hexs(image(src, v)), style, nid, 64, 0, hexs(b), n, c))
            # No month names: the styles that show one refuse.
            for style in (0, 6, 7, 9, 100, 106, 107, 109, 138, 8):
                v = vals[0]
                b, n, c = text_case(src, fin, v, style, 0, 64, 0)
                out.append((name, hexs(image(src, v)), style, 0, 64, 0, hexs(b), n, c))
            # Rooms around the text's length, with each flag set.
            for style in (0, 1, 9, 109, 23, 140, 8):
                v = vals[rng.randrange(len(vals))]
                t = text(src, v, style, NAMES[1])
                for room in sorted({0, 1, len(t) - 1, len(t), len(t) + 1, len(t) + 5, -3}):
                    for flags in ((0, 1, 2, 4, 5, 6, 12, 13, 8, 9) if fin else (0, 7)):
                        b, n, c = text_case(src, fin, v, style, 1, room, flags)
                        out.append((name, hexs(image(src, v)), style, 1, room, flags, hexs(b), n, c))
        else:
            for v in vals:
                r, c = fixed((src, dst), v)
                out.append((name, hexs(image(src, v)), 0, 0, 0, 0, hexs(image(dst, r)), SIZE[dst], c))
    return out


def render_header(def_path):
    lines = [
        "// generated by tools/mknbdate_cases.py, do not edit",
        "// member, source bytes, style, short month names (0 none, 1 English,",
        "// 2 French in UTF-8), maximum length, flags, expected bytes from 0 (the",
        "// rest untouched), length (12345 untouched), code",
        "#pragma once",
        '#include "nbdate_case.h"',
        "",
        "static const NbDateCase kNbDateCases[] = {",
    ]
    for (name, src, style, nid, m, flags, b, n, c) in cases(def_path):
        lines.append('    {"%s", "%s", %du, %d, %d, %du, "%s", %d, %d},' % (name, src, style, nid, m, flags, b, n, c))
    lines.append("};")
    return "\n".join(lines) + "\n"


def main(argv):
    check = argv[1:2] == ["--check"]
    out = argv[2] if check else argv[1]
    root = __file__.rsplit("/tools/", 1)[0]
    text_ = render_header(root + "/src/legacy/kelnb_members.def")
    if check:
        if open(out).read() != text_:
            print("%s is stale: run tools/mknbdate_cases.py %s" % (out, out), file=sys.stderr)
            return 1
        return 0
    open(out, "w").write(text_)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
