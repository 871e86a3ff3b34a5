// kel_datefmt.cpp - formatting of date and time values by numbered date
// style, and the three field writers kel__cpint, kel__cpchar, kel__itochar.
//
// A style is described by a layout string (kStyleLayouts) read by one small
// interpreter: each letter below stands for a field, every other character
// is written as it stands.
//   N  month name from the caller's array, at most 9 bytes (see name_cut)
//   m  month 01-12          d  day 01-31        e  day, blank-padded " 5"
//   y  year mod 100, 2 digits                   Y  year, 4 digits
//   H  hour 00-23           h  12-hour hour, blank-padded (0 and 12 give 12)
//   i  minute 00-59         s  second 00-59
//   f  milliseconds 000-999 u  microseconds 000000-999999
//   A  "AM" below hour 12, else "PM"
// The text is built in a fixed local buffer (at most KEL_DTFMT_MAXLEN bytes)
// and copied once into the caller's output, never more than its length.
// The sub-second digits come from the millisecond field at fraction scale
// 300 and from the microsecond fraction at scale 1000000 (milliseconds then
// rounded half up, 1000 shown as 999).
//
// Every field writer is fed values cracked from arbitrary bit patterns, so
// it accepts any 32-bit value: it writes the low digits of the magnitude.

#include <cstring>
#include <initializer_list>

#include "engines/kel_date_internal.h"
#include "intl/kel_dtnames_builtin.h"
#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\kel_date")

namespace {

enum class Engine { kDate, kTime };

// The two formatting engines: kel__daterec_format lays out a value that
// carries a date by the date styles, kel__timerec_format one of the two
// time-of-day forms by the time styles.  frac_scale is 300 (ticks) or
// 1000000 (microseconds).
int32_t kel__daterec_format(const kel_daterec *rec, char *out, int32_t out_len, int32_t style,
                            const char *const *months, int32_t frac_scale);
int32_t kel__timerec_format(const kel_daterec *rec, char *out, int32_t out_len, int32_t style,
                            const char *const *months, int32_t frac_scale);
int32_t format_record(const kel_daterec *rec, char *out, int32_t out_len, int32_t style,
                      const char *const *months, int32_t frac_scale, Engine engine);
int32_t format_layout(const kel_daterec &rec, const char *layout, char *out, int32_t out_len,
                      const char *const *months, int32_t frac_scale);
int32_t name_cut(const char *name, int32_t max_bytes);

}  // namespace

extern "C" {

KEL_API int32_t kel__cpint(char *dst, int32_t value, char sep, int32_t width) {
    const bool zero_fill = width < 0;
    const int32_t w = width < 0 ? (width == INT32_MIN ? INT32_MAX : -width) : width;
    uint32_t u = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    for (int32_t i = w - 1; i >= 0; --i) {
        if (u != 0 || i == w - 1) {
            dst[i] = char('0' + u % 10u);
            u /= 10u;
        } else {
            dst[i] = zero_fill ? '0' : ' ';
        }
    }
    if (sep == '\0') return w;
    dst[w] = sep;
    return w + 1;
}

KEL_API int32_t kel__cpchar(char *dst, const char *src, char sep, int32_t max) {
    int32_t n = 0;
    while (n < max && src[n] != '\0') {
        dst[n] = src[n];
        ++n;
    }
    if (sep != '\0') dst[n++] = sep;
    return n;
}

KEL_API int32_t kel__itochar(int32_t value, char *dst, int32_t width) {
    char text[12];
    int32_t len = 0;
    uint32_t u = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    char digits[10];
    int32_t nd = 0;
    do {
        digits[nd++] = char('0' + u % 10u);
        u /= 10u;
    } while (u != 0);
    if (value < 0) text[len++] = '-';
    while (nd > 0) text[len++] = digits[--nd];
    if (width > 0 && len > width) {
        dst[0] = '*';
        return 1;
    }
    std::memcpy(dst, text, size_t(len));
    return len;
}

KEL_API int32_t kel__datetochar(const kel_datetime *value, char *out, int32_t out_len,
                                int32_t style, const char *const *months) {
    kel_daterec rec{};
    kel::dt::crack_days(kel::dt::load_i32(value), &rec);
    kel::dt::crack_ticks(kel::dt::load_u32(reinterpret_cast<const unsigned char *>(value) + 4), &rec);
    return kel__daterec_format(&rec, out, out_len, style, months, 300);
}

KEL_API int32_t kel__bigdatetimetochar(const kel_bigdatetime *value, char *out, int32_t out_len,
                                       int32_t style, const char *const *months) {
    kel_daterec rec{};
    kel__bigdatecrack(value, &rec);
    kel__bigtimecrack(value, &rec);
    return kel__daterec_format(&rec, out, out_len, style, months, 1000000);
}

KEL_API int32_t kel__date4tochar(const kel_date4 *value, char *out, int32_t out_len, int32_t style,
                                 const char *const *months) {
    kel_datetime dt;
    kel__date4todt(value, &dt);
    return kel__datetochar(&dt, out, out_len, style, months);
}

KEL_API int32_t kel__dateatochar(const kel_datea *value, char *out, int32_t out_len, int32_t style,
                                 const char *const *months) {
    kel_datetime dt{kel::dt::load_i32(value), 0};
    if (style != 0 && style != 9) return kel__datetochar(&dt, out, out_len, style, months);
    if (out_len < 0) return KEL_DTFMT_BADROOM;
    if (months == nullptr) return KEL_DTFMT_NONAMES;
    kel_daterec rec{};
    kel__datecrack(&dt, &rec);
    return format_layout(rec, "N e Y", out, out_len, months, 300);
}

KEL_API int32_t kel__timeatochar(const kel_timea *value, char *out, int32_t out_len, int32_t style,
                                 const char *const *months) {
    const kel_datetime dt{0, kel::dt::load_u32(value)};
    kel_daterec rec{};
    kel__datecrack(&dt, &rec);
    kel__timecrack(&dt, &rec);
    return kel__timerec_format(&rec, out, out_len, style, months, 300);
}

KEL_API int32_t kel__bigtimetochar(const kel_bigtime *value, char *out, int32_t out_len,
                                   int32_t style, const char *const *months) {
    kel_daterec rec{};
    rec.year = 1;
    rec.month = 0;
    rec.mday = 1;
    rec.yday = 1;
    rec.wday = 1;
    kel__bigtimecrack(value, &rec);
    return kel__timerec_format(&rec, out, out_len, style, months, 1000000);
}

}  // extern "C"

// End of public API.  Implementation details follow.

namespace {

constexpr int32_t kMaxStyle = 140;
constexpr int32_t kMonthNameMax = 9;

// Layout of every style of the date formatter, indexed by style; null for
// an unknown style.
struct StyleTable {
    const char *layout[kMaxStyle + 1] = {};
};

constexpr StyleTable make_date_styles() {
    StyleTable t;
    // style, layout
    t.layout[0] = "N e Y h:iA";
    t.layout[1] = "m/d/y";
    t.layout[2] = "y.m.d";
    t.layout[3] = "d/m/y";
    t.layout[4] = "d.m.y";
    t.layout[5] = "d-m-y";
    t.layout[6] = "d N y";
    t.layout[7] = "N d, y";
    t.layout[8] = "H:i:s";
    t.layout[9] = "N e Y h:i:s:fA";
    t.layout[10] = "m-d-y";
    t.layout[11] = "y/m/d";
    t.layout[12] = "ymd";
    t.layout[13] = "y/d/m";
    t.layout[14] = "m/y/d";
    t.layout[15] = "d/y/m";
    t.layout[16] = "N e Y H:i:s";
    t.layout[17] = "h:iA";
    t.layout[18] = "H:i";
    t.layout[19] = "h:i:s:fA";
    t.layout[20] = "H:i:s:f";
    t.layout[21] = "y/m/d H:i:s";
    t.layout[22] = "y/m/d h:iA";
    t.layout[23] = "Y-m-dTH:i:s";
    t.layout[36] = "h:i:s.uA";
    t.layout[37] = "H:i:s.u";
    t.layout[38] = "N e y h:i:s.uA";
    t.layout[39] = "N e y H:i:s.u";
    t.layout[40] = "y-m-d H:i:s.u";
    // Styles of 100 and more: the style 100 below with a four-digit year.
    t.layout[100] = "N e Y h:iA";
    t.layout[101] = "m/d/Y";
    t.layout[102] = "Y.m.d";
    t.layout[103] = "d/m/Y";
    t.layout[104] = "d.m.Y";
    t.layout[105] = "d-m-Y";
    t.layout[106] = "d N Y";
    t.layout[107] = "N d, Y";
    t.layout[108] = "H:i:s";
    t.layout[109] = "N e Y h:i:s:fA";
    t.layout[110] = "m-d-Y";
    t.layout[111] = "Y/m/d";
    t.layout[112] = "Ymd";
    t.layout[113] = "Y/d/m";
    t.layout[114] = "m/Y/d";
    t.layout[115] = "d/Y/m";
    t.layout[116] = "N e Y H:i:s";
    t.layout[117] = "h:iA";
    t.layout[118] = "H:i";
    t.layout[121] = "Y/m/d H:i:s";
    t.layout[122] = "Y/m/d h:iA";
    t.layout[136] = "h:i:s.uA";
    t.layout[137] = "H:i:s.u";
    t.layout[138] = "N e Y h:i:s.uA";
    t.layout[139] = "N e Y H:i:s.u";
    t.layout[140] = "Y-m-d H:i:s.u";
    return t;
}

// The time formatter: styles 0 and 9 write the time alone; the date-only
// styles are marked with an empty layout (they write one NUL byte).
constexpr StyleTable make_time_styles() {
    StyleTable t = make_date_styles();
    t.layout[0] = "h:iA";
    t.layout[9] = "h:i:s:fA";
    for (int32_t s : {1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15}) {
        t.layout[s] = "";
        t.layout[s + 100] = "";
    }
    return t;
}

constexpr StyleTable kDateStyles = make_date_styles();
constexpr StyleTable kTimeStyles = make_time_styles();

bool needs_names(const char *layout) {
    for (; *layout != '\0'; ++layout)
        if (*layout == 'N') return true;
    return false;
}

int32_t kel__daterec_format(const kel_daterec *rec, char *out, int32_t out_len, int32_t style,
                            const char *const *months, int32_t frac_scale) {
    return format_record(rec, out, out_len, style, months, frac_scale, Engine::kDate);
}

int32_t kel__timerec_format(const kel_daterec *rec, char *out, int32_t out_len, int32_t style,
                            const char *const *months, int32_t frac_scale) {
    return format_record(rec, out, out_len, style, months, frac_scale, Engine::kTime);
}

int32_t format_record(const kel_daterec *rec, char *out, int32_t out_len, int32_t style,
                      const char *const *months, int32_t frac_scale, Engine engine) {
    const kel_daterec &r = *rec;
    if (out_len < 0) return KEL_DTFMT_BADROOM;
    if (uint32_t(style) > uint32_t(kMaxStyle)) return KEL_DTFMT_BADSTYLE;
    const char *layout = (engine == Engine::kDate ? kDateStyles : kTimeStyles).layout[style];
    if (layout == nullptr) return KEL_DTFMT_BADSTYLE;
    if (layout[0] == '\0') {
        // A date-only style of the time formatter: one NUL byte.
        if (out_len == 0) return KEL_DTFMT_CUT;
        out[0] = '\0';
        return 1;
    }
    if (months == nullptr && needs_names(layout)) return KEL_DTFMT_NONAMES;
    return format_layout(r, layout, out, out_len, months, frac_scale);
}

// Two digits of 0 to 99, zero-padded.
inline char *put2(char *p, uint32_t v) {
    p[0] = char('0' + v / 10u);
    p[1] = char('0' + v % 10u);
    return p + 2;
}

// Two characters of 0 to 99, blank-padded.
inline char *put2_blank(char *p, uint32_t v) {
    p[0] = v < 10u ? ' ' : char('0' + v / 10u);
    p[1] = char('0' + v % 10u);
    return p + 2;
}

// The low digits of a field value's magnitude.
inline uint32_t magnitude(int32_t v) { return v < 0 ? 0u - uint32_t(v) : uint32_t(v); }

int32_t format_layout(const kel_daterec &r, const char *layout, char *out, int32_t out_len,
                      const char *const *months, int32_t frac_scale) {
    char buf[KEL_DTFMT_MAXLEN + 8];
    char *p = buf;
    const int32_t hour = r.hour;
    for (const char *l = layout; *l != '\0'; ++l) {
        switch (*l) {
        case 'N': {
            const int32_t idx = r.month;
            const char *name = (idx >= 0 && idx < 12) ? months[idx] : "";
            if (name == nullptr) name = "";
            const int32_t n = name_cut(name, kMonthNameMax);
            std::memcpy(p, name, size_t(n));
            p += n;
            break;
        }
        case 'm': p = put2(p, magnitude(r.month + 1) % 100u); break;
        case 'd': p = put2(p, magnitude(r.mday) % 100u); break;
        case 'e': p = put2_blank(p, magnitude(r.mday) % 100u); break;
        case 'y': p = put2(p, magnitude(r.year) % 100u); break;
        case 'Y': {
            const uint32_t y = magnitude(r.year) % 10000u;
            p = put2(p, y / 100u);
            p = put2(p, y % 100u);
            break;
        }
        case 'H': p = put2(p, magnitude(hour) % 100u); break;
        case 'h': {
            const int32_t h12 = hour % 12 == 0 ? 12 : (hour > 12 ? hour - 12 : hour);
            p = put2_blank(p, magnitude(h12) % 100u);
            break;
        }
        case 'i': p = put2(p, magnitude(r.minute) % 100u); break;
        case 's': p = put2(p, magnitude(r.second) % 100u); break;
        case 'f': {
            uint32_t ms;
            if (frac_scale == 1000000) {
                ms = (magnitude(r.fraction) + 500u) / 1000u;
                if (ms >= 1000u) ms = 999u;
            } else {
                ms = magnitude(r.millisecond) % 1000u;
            }
            *p++ = char('0' + ms / 100u);
            p = put2(p, ms % 100u);
            break;
        }
        case 'u': {
            const uint32_t us = frac_scale == 1000000 ? magnitude(r.fraction) % 1000000u
                                                       : (magnitude(r.millisecond) % 1000u) * 1000u;
            p += kel__cpint(p, int32_t(us), '\0', -6);
            break;
        }
        case 'A': {
            const char *m = kel::kMeridianNames[hour < 12 ? 0 : 1];
            *p++ = m[0];
            *p++ = m[1];
            break;
        }
        default: *p++ = *l; break;
        }
    }
    const int32_t len = int32_t(p - buf);
    const int32_t n = len < out_len ? len : out_len;
    std::memcpy(out, buf, size_t(n));
    return n < len ? KEL_DTFMT_CUT : n;
}

// How many leading bytes of a NUL-terminated name to write when at most
// max_bytes may be.  A name that fits is written whole.  A longer one is cut
// at the last UTF-8 character boundary within the limit when its leading
// bytes are well-formed UTF-8, and otherwise before its first byte above
// 0x7F: in the ASCII-compatible multibyte sets every character of more than
// one byte begins with such a byte, so the 7-bit bytes before it are whole
// characters.
int32_t name_cut(const char *name, int32_t max_bytes) {
    int32_t len = 0;
    while (len <= max_bytes && name[len] != '\0') ++len;
    if (len <= max_bytes) return len;
    int32_t first_high = -1;
    int32_t pos = 0;
    bool utf8 = true;
    while (pos < max_bytes) {
        const auto lead = static_cast<unsigned char>(name[pos]);
        int32_t n = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                : lead >= 0xF0 && lead <= 0xF4     ? 4
                                                                   : 0;
        if (lead >= 0x80 && first_high < 0) first_high = pos;
        if (n == 0) {
            utf8 = false;
            break;
        }
        for (int32_t k = 1; k < n; ++k) {
            // A NUL stops the check: it is no continuation byte.
            if ((static_cast<unsigned char>(name[pos + k]) & 0xC0) != 0x80) {
                utf8 = false;
                break;
            }
        }
        if (!utf8) break;
        if (pos + n > max_bytes) break;
        pos += n;
    }
    if (utf8) return pos;
    return first_high;
}

}  // namespace

// Exposed to the date names, which cut weekday and month names the same way.
int32_t kel_dt_name_cut(const char *name, int32_t max_bytes) { return name_cut(name, max_bytes); }
