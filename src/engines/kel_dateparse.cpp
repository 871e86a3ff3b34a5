// kel_dateparse.cpp - the date-time text parser and its entry points: text
// such as "2000-01-05T10:20:30.5", "Jan 5 2000 10:20PM", "05.01.00" or
// "20000105" becomes a kel_daterec, and from it each stored date form.
//
// The text is cut into at most 20 tokens (kel_datescan.cpp) held with the
// end token in a fixed array of KEL_DT_TOKENS records on the stack.  The
// time group is taken first; the date is then found by the first rule that
// applies, in this order: 'T' (only the time may follow it), a month name,
// two date separators (fields in the order of the date style or of the
// caller's date order), a run of six or eight digits, a lone four-digit
// year.  A token a rule takes is marked KEL_DTTOK_USED, so that every later
// search (kel__dt_token_find) finds the first token not yet taken.  The
// common numeric text "yyyy-mm-dd hh:mm:ss" of one-byte characters skips
// the searches: its sequence of token kinds is recognised and read by a
// plan that gives what the rules give (a test holds it to them).
//
// Units: the record's millisecond field holds 0 to 999 milliseconds; the
// fraction holds microseconds 0 to 999999 at fraction scale 1000000.  Field
// values reach the builders of kel_date_internal.h unchecked but bounded
// (numbers of at most 3 digits, a year of at most 4 or 8 digits), so no
// arithmetic here can overflow.
//
// Results: 0 success; negative: not a date (KEL_DTPARSE_SYNTAX,
// KEL_DTPARSE_LEFTOVER); positive: a value that cannot be built or is out
// of its range (the builders' KEL_DT_ codes, KEL_DTPARSE_EYEAR2,
// KEL_DTPARSE_EAMPM).  KEL_DTPARSE_NODATE is the parser's "time only".

#include <iterator>

#include "engines/kel_date_internal.h"
#include "engines/kel_datescan.h"
#include "intl/kel_mbrules.h"
#include "kel_dateparse.h"
#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\datetime")

namespace {

// Datatype numbers whose fraction is kept in microseconds.
constexpr int32_t kTypeBigDatetime = 35;
constexpr int32_t kTypeBigTime = 36;
constexpr int32_t kTypeDatetime = 12;

int32_t parse_text(kel_daterec *rec, const char *text, int32_t len, int32_t parse_kind, int32_t style,
                   int32_t order_id, const char *const *months, const char *const *shortmonths,
                   const kel_char_attrib *attr, int32_t result_type, int32_t *lost_digits);

}  // namespace

extern "C" {

KEL_API int32_t kel__dt_parse(kel_daterec *rec, const char *text, int32_t len, int32_t parse_kind,
                              int32_t style, int32_t order_id, const char *const *months,
                              const char *const *shortmonths, const kel_char_attrib *attr,
                              int32_t result_type, int32_t *lost_digits) {
    KEL_REQUIRE_PTR(rec);
    KEL_REQUIRE_PTR(lost_digits);
    if (len > 0) KEL_REQUIRE_PTR(text);
    if (rec == nullptr || lost_digits == nullptr || (len > 0 && text == nullptr)) return KEL_DTPARSE_SYNTAX;
    return parse_text(rec, text, len, parse_kind, style, order_id, months, shortmonths, attr, result_type,
                      lost_digits);
}

KEL_API int32_t kel__dt_apply_ampm(kel_daterec *rec, int32_t pm) {
    KEL_REQUIRE_PTR(rec);
    if (rec == nullptr) return 1;
    if (pm == 0) {
        if (rec->hour > 12) return 1;
        if (rec->hour == 12) rec->hour = 0;
    } else {
        if (rec->hour == 0) return 1;
        if (rec->hour < 12) rec->hour += 12;
    }
    return 0;
}

KEL_API int32_t kel__dt_year2(int32_t year) {
    if (year < 0 || year > 99) return 1;
    return year < 50 ? 2000 + year : 1900 + year;
}

KEL_API int32_t kel__dt_parse_date(kel_datetime *out, const char *text, int32_t len,
                                   int32_t parse_kind, int32_t style, int32_t order_id,
                                   const char *const *months, const char *const *shortmonths,
                                   const kel_char_attrib *attr, int32_t *lost_digits) {
    KEL_REQUIRE_PTR(out);
    if (out == nullptr) return KEL_DTPARSE_SYNTAX;
    out->dt_days = 0;
    out->dt_ticks = 0;
    kel_daterec rec{};
    const int32_t r = kel__dt_parse(&rec, text, len, parse_kind, style, order_id, months, shortmonths, attr,
                                    kTypeDatetime, lost_digits);
    if (r != 0 && r != KEL_DTPARSE_NODATE) return r;
    if (kel__daterec_totime(out, &rec) != KEL_DT_OK) return KEL_DT_RANGE;
    if (r == KEL_DTPARSE_NODATE) return KEL_DT_OK;  // day 0 is 1900-01-01
    return kel__daterec_todate(out, &rec);
}

KEL_API int32_t kel__dt_parse_bigdate(kel_bigdatetime *out, const char *text, int32_t len,
                                      int32_t parse_kind, int32_t style, int32_t order_id,
                                      const char *const *months, const char *const *shortmonths,
                                      const kel_char_attrib *attr) {
    KEL_REQUIRE_PTR(out);
    if (out == nullptr) return KEL_DTPARSE_SYNTAX;
    *out = 0;
    kel_daterec rec{};
    int32_t lost = 0;
    const int32_t r = kel__dt_parse(&rec, text, len, parse_kind, style, order_id, months, shortmonths, attr,
                                    kTypeBigDatetime, &lost);
    uint64_t day_usec = 0, time_usec = 0;
    if (r == KEL_DTPARSE_NODATE) {
        if (kel__daterec_tobigtime(&time_usec, &rec) != KEL_DT_OK) return KEL_DT_RANGE;
        *out = time_usec + KEL_USEC_TO_YEAR1;
        return KEL_DT_OK;
    }
    if (r != 0) return r;
    int32_t code = kel__daterec_tobigdate(&day_usec, &rec);
    if (code != KEL_DT_OK) return code;
    code = kel__daterec_tobigtime(&time_usec, &rec);
    if (code != KEL_DT_OK) return code;
    *out = day_usec + time_usec;
    return KEL_DT_OK;
}

KEL_API int32_t kel__datefromchar_mb(kel_datetime *out, const char *text, int32_t len, int32_t style,
                                     int32_t order_id, const char *const *months,
                                     const char *const *shortmonths, const kel_char_attrib *attr,
                                     int32_t *lost_digits) {
    const int32_t r = kel__dt_parse_date(out, text, len, KEL_DTPARSE_DATETIME, style, order_id, months,
                                         shortmonths, attr, lost_digits);
    return r != 0 ? r : kel__datetime_check_range(out);
}

KEL_API int32_t kel__bigdatetimefromchar_mb(kel_bigdatetime *out, const char *text, int32_t len,
                                            int32_t style, int32_t order_id,
                                            const char *const *months,
                                            const char *const *shortmonths,
                                            const kel_char_attrib *attr) {
    const int32_t r = kel__dt_parse_bigdate(out, text, len, KEL_DTPARSE_DATETIME, style, order_id, months,
                                            shortmonths, attr);
    return r != 0 ? r : kel__bigdatetime_check_range(out);
}

KEL_API int32_t kel__timefromchar_mb(kel_datetime *out, const char *text, int32_t len, int32_t style,
                                     const kel_char_attrib *attr, int32_t *lost_digits) {
    return kel__dt_parse_date(out, text, len, KEL_DTPARSE_TIMEONLY, style, 0, nullptr, nullptr, attr,
                              lost_digits);
}

KEL_API int32_t kel__dateafromchar_mb(kel_datea *out, const char *text, int32_t len, int32_t style,
                                      int32_t order_id, const char *const *months,
                                      const char *const *shortmonths, const kel_char_attrib *attr) {
    KEL_REQUIRE_PTR(out);
    if (out == nullptr) return KEL_DTPARSE_SYNTAX;
    kel_datetime v{};
    int32_t lost = 0;
    const int32_t r = kel__dt_parse_date(&v, text, len, KEL_DTPARSE_DATE, style, order_id, months,
                                         shortmonths, attr, &lost);
    if (r == 0) kel::dt::store_i32(out, v.dt_days);
    return r;
}

KEL_API int32_t kel__timeafromchar_mb(kel_timea *out, const char *text, int32_t len, int32_t style,
                                      int32_t order_id, const char *const *months,
                                      const char *const *shortmonths, const kel_char_attrib *attr,
                                      int32_t *lost_digits) {
    KEL_REQUIRE_PTR(out);
    if (out == nullptr) return KEL_DTPARSE_SYNTAX;
    kel_datetime v{};
    const int32_t r = kel__dt_parse_date(&v, text, len, KEL_DTPARSE_TIME, style, order_id, months,
                                         shortmonths, attr, lost_digits);
    if (r == 0) kel::dt::store_i32(out, int32_t(v.dt_ticks));
    return r;
}

KEL_API int32_t kel__bigtimefromchar_mb(kel_bigtime *out, const char *text, int32_t len, int32_t style,
                                        int32_t order_id, const char *const *months,
                                        const char *const *shortmonths, const kel_char_attrib *attr) {
    KEL_REQUIRE_PTR(out);
    if (out == nullptr) return KEL_DTPARSE_SYNTAX;
    kel_bigdatetime v = 0;
    const int32_t r = kel__dt_parse_bigdate(&v, text, len, KEL_DTPARSE_TIME, style, order_id, months,
                                            shortmonths, attr);
    if (r == 0) kel::dt::store_u64(out, v % KEL_USEC_PER_DAY);  // 0001-01-01 is a whole number of days
    return r;
}

KEL_API int32_t kel__date4fromchar_mb(kel_date4 *out, const char *text, int32_t len, int32_t style,
                                      int32_t order_id, const char *const *months,
                                      const char *const *shortmonths, const kel_char_attrib *attr) {
    KEL_REQUIRE_PTR(out);
    if (out == nullptr) return KEL_DTPARSE_SYNTAX;
    kel_datetime v{};
    int32_t lost = 0;
    const int32_t r = kel__dt_parse_date(&v, text, len, KEL_DTPARSE_DATETIME, style, order_id, months,
                                         shortmonths, attr, &lost);
    if (r != 0) return r;
    kel_date4 d4{};
    if (kel__datetodate4(&v, &d4) != 0) return KEL_DT_RANGE;
    std::memcpy(out, &d4, sizeof d4);
    return KEL_DT_OK;
}

}  // extern "C"

// End of public API. Implementation details follow.

namespace {

// How a date style reads a date written with two separators.
enum class YearRule : uint8_t {
    kAny,       // a four-digit number, if any, is the year; else read in order
    kShort,     // the year is read in order, as a two-digit year
    kFourDigit  // a four-digit number is required and is the year
};

struct StyleRow {
    int16_t style;  // the date style number
    int8_t order;   // date order it imposes, 1 (mdy) to 6 (dym); 0: the caller's
    YearRule year;  // where the year comes from
};

// Styles that read separated dates; any other style refuses them.  Style
// 23 writes a four-digit year first, so it reads as 102 does.
constexpr StyleRow kStyleRows[] = {
    {0, 0, YearRule::kAny},         {9, 0, YearRule::kAny},
    {1, 1, YearRule::kShort},       {10, 1, YearRule::kShort},
    {2, 3, YearRule::kShort},       {11, 3, YearRule::kShort},
    {21, 3, YearRule::kShort},      {22, 3, YearRule::kShort},
    {3, 2, YearRule::kShort},       {4, 2, YearRule::kShort},
    {5, 2, YearRule::kShort},       {101, 1, YearRule::kFourDigit},
    {110, 1, YearRule::kFourDigit}, {102, 3, YearRule::kFourDigit},
    {111, 3, YearRule::kFourDigit}, {23, 3, YearRule::kFourDigit},
    {103, 2, YearRule::kFourDigit}, {104, 2, YearRule::kFourDigit},
    {105, 2, YearRule::kFourDigit},
};

// The kStyleRows index of each style number up to the largest, -1 for a
// style that reads no separated date.
constexpr int32_t kStyleLimit = 112;  // styles 0 to 111
struct StyleIndex {
    int8_t row[kStyleLimit];
};
constexpr StyleIndex make_style_index() {
    StyleIndex t{};
    for (int8_t &r : t.row) r = -1;
    for (size_t i = 0; i < std::size(kStyleRows); ++i) {
        const int16_t s = kStyleRows[i].style;
        if (s < 0 || s >= kStyleLimit || t.row[s] != -1) throw "a style outside the index, or twice";
        t.row[s] = int8_t(i);
    }
    return t;
}
constexpr StyleIndex kStyleIndex = make_style_index();

const StyleRow *style_row(int32_t style) {
    if (style < 0 || style >= kStyleLimit) return nullptr;
    const int8_t i = kStyleIndex.row[style];
    return i >= 0 ? &kStyleRows[i] : nullptr;
}

enum Place : uint8_t { kMonth, kDay, kYear };

// The fields of each date order id in text order; row 0 is unused.
constexpr Place kOrderPlaces[7][3] = {
    {kMonth, kDay, kYear},                                            // (none)
    {kMonth, kDay, kYear}, {kDay, kMonth, kYear}, {kYear, kMonth, kDay},  // 1 mdy, 2 dmy, 3 ymd
    {kYear, kDay, kMonth}, {kMonth, kYear, kDay}, {kDay, kYear, kMonth},  // 4 ydm, 5 myd, 6 dym
};

// Microseconds of one unit of the last digit of an n-digit fraction.
constexpr int32_t kFractionUnit[7] = {0, 100000, 10000, 1000, 100, 10, 1};

using kel::dtscan::kIsoSignature;
using kel::dtscan::kIsoTokens;

// One parse: the token array and the state the rules share.  Beside the
// array it keeps which kinds the scan produced (a token only ever turns
// into KEL_DTTOK_USED, so a kind absent after the scan stays absent and its
// search answers at once) and how many tokens before the end are not yet
// used (so "anything left over" needs no search).
struct Parse {
    kel_dt_token tok[KEL_DT_TOKENS];
    kel_daterec *rec;
    int32_t kind;
    int32_t result_type;
    int32_t *lost;
    uint32_t kinds_seen = 0;  // bit k: some token has or had kind k
    int32_t unused = 0;       // tokens before the end not marked used
    uint64_t signature = 0;   // the scanned kinds, as pack_kinds packs them
    bool plan_allowed = false;  // the text may take a plan (one-byte text)

    int32_t find(int32_t k) const {
        if (k >= 0 && (k >= 32 || (kinds_seen >> k & 1u) == 0)) return -1;
        return kel::dtscan::token_find(tok, k);
    }
    void use(int32_t i) {
        if (tok[i].kind == KEL_DTTOK_USED) return;
        tok[i].kind = KEL_DTTOK_USED;
        kinds_seen |= 1u << KEL_DTTOK_USED;
        --unused;
    }
    bool is(int32_t i, int32_t k) const { return tok[i].kind == k; }
    bool is_point(int32_t i) const { return tok[i].kind == KEL_DTTOK_DATESEP && tok[i].value == -1; }
    bool left_over() const { return unused > 0; }
    // The end of a date rule: leftovers are refused for date and time.
    int32_t finish() const {
        return kind == KEL_DTPARSE_DATETIME && left_over() ? KEL_DTPARSE_LEFTOVER : 0;
    }

    int32_t scan(const char *text, int32_t len, const char *const *months, const char *const *shortm,
                 const kel_char_attrib *attr);
    int32_t time_group();
    int32_t fraction(const kel_dt_token &t);
    int32_t month_name(int32_t m);
    int32_t separated(int32_t style, int32_t order_id);
    int32_t date_rules(int32_t style, int32_t order_id);
    bool is_iso() const { return plan_allowed && unused == kIsoTokens && signature == kIsoSignature; }
    bool iso_plan(int32_t style, int32_t order_id, int32_t *result);
};

// Fills the token array up to the end token; -1 on a scan failure or when
// the text holds more than KEL_DT_TOKENS - 1 tokens.
int32_t Parse::scan(const char *text, int32_t len, const char *const *months, const char *const *shortm,
                    const kel_char_attrib *attr) {
    kel::dtscan::TextSummary summary;
    if (!kel::dtscan::scan_text(text, len, tok, months, shortm, attr, &summary)) return KEL_DTPARSE_SYNTAX;
    kinds_seen = summary.kinds;
    unused = summary.count;
    signature = summary.signature;  // only compared for 16 kinds or fewer
    // Text read through a length table keeps to the general rules, so that
    // a test can hold the plan to them with a descriptor that has one.
    plan_allowed = kel::mb::resolve(attr)->lentable == nullptr;
    kinds_seen |= 1u << KEL_DTTOK_END;
    return 0;
}

// h:m[:s][:ms | .fraction][AM|PM], or h AM|PM.  Every token read lies
// before the end token, so the index after it stays inside the array.
int32_t Parse::time_group() {
    const int32_t c = find(KEL_DTTOK_COLON);
    if (c >= 1) {
        if (!is(c - 1, KEL_DTTOK_NUM) || !is(c + 1, KEL_DTTOK_NUM)) return KEL_DTPARSE_SYNTAX;
        rec->hour = tok[c - 1].value;
        rec->minute = tok[c + 1].value;
        use(c - 1), use(c), use(c + 1);
        int32_t p = c + 2;
        if (is(p, KEL_DTTOK_COLON)) {
            if (!is(p + 1, KEL_DTTOK_NUM)) return KEL_DTPARSE_SYNTAX;
            rec->second = tok[p + 1].value;
            use(p), use(p + 1);
            p += 2;
        }
        if (is(p, KEL_DTTOK_COLON)) {
            if (!is(p + 1, KEL_DTTOK_NUM)) return KEL_DTPARSE_SYNTAX;
            rec->millisecond = tok[p + 1].value;  // as written: "5" is 5 ms
            use(p), use(p + 1);
            p += 2;
        } else if (is_point(p)) {
            const int32_t k = tok[p + 1].kind;
            if (k != KEL_DTTOK_NUM && k != KEL_DTTOK_NUM4 && k != KEL_DTTOK_NUM5 && k != KEL_DTTOK_NUM68)
                return KEL_DTPARSE_SYNTAX;
            const int32_t r = fraction(tok[p + 1]);
            if (r != 0) return r;
            use(p), use(p + 1);
            p += 2;
        }
        if (is(p, KEL_DTTOK_AMPM)) {
            if (kel__dt_apply_ampm(rec, tok[p].value) != 0) return KEL_DTPARSE_EAMPM;
            use(p);
        }
        return 0;
    }
    const int32_t a = find(KEL_DTTOK_AMPM);
    if (a >= 1) {
        if (!is(a - 1, KEL_DTTOK_NUM)) return KEL_DTPARSE_SYNTAX;
        rec->hour = tok[a - 1].value;
        if (kel__dt_apply_ampm(rec, tok[a].value) != 0) return KEL_DTPARSE_EAMPM;
        use(a - 1), use(a);
    }
    return 0;
}

// A fraction of 1 to 6 digits into the record; eight digits (below the
// microsecond) are refused as seven are by the scanner.
int32_t Parse::fraction(const kel_dt_token &t) {
    if (t.digits < 1 || t.digits > 6) return KEL_DTPARSE_SYNTAX;
    const int32_t usec = t.value * kFractionUnit[t.digits];  // [0, 999999]
    if (result_type == kTypeBigDatetime || result_type == kTypeBigTime) {
        rec->fraction = usec;
        rec->frac_scale = 1000000;
        return 0;
    }
    if (usec % 1000 != 0) *lost = 1;
    int32_t ms = (usec + 500) / 1000;  // [0, 1000]
    if (ms == 1000) ms = 999;          // no carry into the seconds
    if (ms > 999) return KEL_DTPARSE_SYNTAX;
    rec->millisecond = ms;
    return 0;
}

// A month name at index m: the day and year around it, style and order
// playing no part.
int32_t Parse::month_name(int32_t m) {
    rec->month = tok[m].value;
    use(m);
    if (m >= 1 && is(m - 1, KEL_DTTOK_DATESEP)) {
        use(m - 1);
        if (is(m + 1, KEL_DTTOK_DATESEP) || is(m + 1, KEL_DTTOK_COMMA)) use(m + 1);
    } else if (is(m + 1, KEL_DTTOK_COMMA)) {
        use(m + 1);
    }
    const int32_t y = find(KEL_DTTOK_NUM4);
    if (y >= 0) {
        rec->year = tok[y].value;
        use(y);
        const int32_t d = find(KEL_DTTOK_NUM);
        if (d >= 0) {
            rec->mday = tok[d].value;
            use(d);
            if (is(d + 1, KEL_DTTOK_COMMA)) use(d + 1);
        }
        return finish();
    }
    const int32_t d = find(KEL_DTTOK_NUM);
    if (d < 0) return KEL_DTPARSE_SYNTAX;
    rec->mday = tok[d].value;
    use(d);
    if (is(d + 1, KEL_DTTOK_COMMA)) use(d + 1);
    const int32_t s = find(KEL_DTTOK_NUM);
    if (s < 0) return KEL_DTPARSE_SYNTAX;
    const int32_t year = kel__dt_year2(tok[s].value);
    if (year == 1) return KEL_DTPARSE_EYEAR2;
    rec->year = year;
    use(s);
    return finish();
}

// Two date separators: the fields by the style's rule and order.
int32_t Parse::separated(int32_t style, int32_t order_id) {
    const StyleRow *row = style_row(style);
    const int32_t s2 = find(KEL_DTTOK_DATESEP);
    if (s2 < 0) return KEL_DTPARSE_SYNTAX;
    use(s2);
    if (row == nullptr) return KEL_DTPARSE_SYNTAX;

    int32_t order = row->order != 0 ? row->order : order_id;
    bool have_year = false;
    if (row->year != YearRule::kShort) {
        const int32_t y = find(KEL_DTTOK_NUM4);
        if (y < 0 && row->year == YearRule::kFourDigit) return KEL_DTPARSE_SYNTAX;
        if (y >= 0) {
            rec->year = tok[y].value;
            use(y);
            have_year = true;
            if (row->year == YearRule::kAny && y == 0 && order_id != 4) order = 3;
        }
    }
    if (order < 1 || order > 6) return KEL_DTPARSE_SYNTAX;
    for (const Place place : kOrderPlaces[order]) {
        if (place == kYear && have_year) continue;
        const int32_t i = find(KEL_DTTOK_NUM);
        if (i < 0) return KEL_DTPARSE_SYNTAX;
        const int32_t v = tok[i].value;  // [0, 999]
        if (place == kYear) {
            const int32_t year = kel__dt_year2(v);
            if (year == 1) return KEL_DTPARSE_EYEAR2;
            rec->year = year;
        } else if (place == kMonth) {
            rec->month = v - 1;
        } else {
            rec->mday = v;
        }
        use(i);
    }
    return finish();
}

int32_t Parse::date_rules(int32_t style, int32_t order_id) {
    // 'T': only tokens the time group took may follow it.
    const int32_t t = find(KEL_DTTOK_T);
    if (t >= 0) {
        use(t);
        for (int32_t i = t + 1; !is(i, KEL_DTTOK_END); ++i)
            if (!is(i, KEL_DTTOK_USED)) return KEL_DTPARSE_SYNTAX;
    }
    const int32_t m = find(KEL_DTTOK_MONTH);
    if (m >= 0) return month_name(m);
    const int32_t s = find(KEL_DTTOK_DATESEP);
    if (s >= 1) {
        use(s);
        return separated(style, order_id);
    }
    const int32_t d = find(KEL_DTTOK_NUM68);
    if (d >= 0) {
        const int32_t v = tok[d].value;  // [0, 99999999]
        rec->mday = v % 100;
        rec->month = (v / 100) % 100 - 1;
        rec->year = v / 10000;
        if (tok[d].digits == 6) rec->year = kel__dt_year2(rec->year);  // [0, 99] never fails
        use(d);
        return finish();
    }
    const int32_t y = find(KEL_DTTOK_NUM4);
    if (y >= 0) {
        rec->year = tok[y].value;
        use(y);
        return finish();
    }
    return left_over() ? KEL_DTPARSE_LEFTOVER : KEL_DTPARSE_NODATE;
}

// The tokens of kel::dtscan::kIsoKinds, read as the general rules read them, without
// the searches.  For those kinds the rules run as follows: the time group
// finds its colon at index 6 and takes tokens 5 to 9 as hour, minute and
// second (index 10 is the end: no fraction, no AM/PM); no 'T' or month
// name is there, so the two separators (indexes 1 and 3) choose the
// separated rule; the style's row, unless it reads a short year, finds the
// four-digit year at index 0 (which, for a style of the caller's order,
// turns every order but 4 into ymd); the two numbers left, at indexes 2
// and 4, become month and day in the order's sequence of those two; and
// every token is then used, so any parse kind but a time alone gives 0.
// False, with nothing written, where the rules end otherwise (a time
// alone, a style without a row, a short-year style, an order outside 1 to
// 6); the caller then runs them.
bool Parse::iso_plan(int32_t style, int32_t order_id, int32_t *result) {
    if (kind == KEL_DTPARSE_TIMEONLY) return false;
    const StyleRow *row = style_row(style);
    if (row == nullptr || row->year == YearRule::kShort) return false;
    int32_t order = row->order != 0 ? row->order : order_id;
    if (row->year == YearRule::kAny && order_id != 4) order = 3;
    if (order < 1 || order > 6) return false;
    const Place *places = kOrderPlaces[order];
    const Place first = places[0] != kYear ? places[0] : places[1];  // month or day
    rec->hour = tok[5].value;
    rec->minute = tok[7].value;
    rec->second = tok[9].value;
    rec->year = tok[0].value;
    rec->month = (first == kMonth ? tok[2].value : tok[4].value) - 1;
    rec->mday = first == kMonth ? tok[4].value : tok[2].value;
    *result = 0;
    return true;
}

int32_t parse_text(kel_daterec *rec, const char *text, int32_t len, int32_t parse_kind, int32_t style,
                   int32_t order_id, const char *const *months, const char *const *shortmonths,
                   const kel_char_attrib *attr, int32_t result_type, int32_t *lost_digits) {
    *lost_digits = 0;
    Parse p;
    p.rec = rec;
    p.kind = parse_kind;
    p.result_type = result_type;
    p.lost = lost_digits;
    int32_t r = p.scan(text, len, months, shortmonths, attr);
    if (r != 0) return r;

    rec->hour = rec->minute = rec->second = rec->millisecond = 0;
    rec->fraction = rec->frac_scale = 0;
    rec->month = 0;
    rec->mday = 1;

    if (p.is_iso() && p.iso_plan(style, order_id, &r)) return r;
    r = p.time_group();
    if (r != 0) return r;
    if (parse_kind == KEL_DTPARSE_TIMEONLY) return p.left_over() ? KEL_DTPARSE_LEFTOVER : KEL_DTPARSE_NODATE;
    return p.date_rules(style, order_id);
}

}  // namespace
