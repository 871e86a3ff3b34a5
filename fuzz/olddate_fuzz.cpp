// Fuzzes the older date conversions to and from text with any value, any
// destination length and style, any text, and month names that are absent,
// English or odd.  Input: byte 0 picks the member, byte 1 the destination
// length (a signed byte), byte 2 the style of the _ex members (below 200
// taken as it is, else a signed byte), byte 3 the month names and the date
// order; the rest is the source (a date value, zero-extended, or text).
//
// Properties: the source is read no further than srclen bytes (it lies in
// an exact-size heap block, varychar text after its length word); nothing is
// written past the room (the destination is an exact-size heap block of the
// room the form gives, its unbounded room the longest text and a NUL); the
// result is a known code or a length within the room; and the style 9 text
// of a valid datetime reads back as the same value.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "kel_datetime.h"
#include "kel_oldconv.h"

namespace {

enum Shape { kDateText, kDateTextEx, kTextDate, kMbTextDate, kPair };

struct Member {
    const char *name;
    void *fn;
    Shape shape;
    bool vary;         // a varychar source or destination
    bool char_form;    // a char destination
    int32_t src_size;  // of a date source, 0 for text
    int32_t dst_size;  // of a date destination, 0 for text
};

constexpr Shape shape_of(std::string_view s) {
    return s == "DATETEXT" ? kDateText : s == "DATETEXT_EX" ? kDateTextEx : s == "TEXTDATE" ? kTextDate
           : s == "MB_TEXTDATE" ? kMbTextDate : kPair;
}

constexpr int32_t size_of(std::string_view form) { return form == "Date4" ? 4 : form == "Datetime" ? 8 : 0; }

const Member kMembers[] = {
#define KELOLD_DATE_MEMBER(name, shape, source, destination, style)                                  \
    {#name, reinterpret_cast<void *>(&name), shape_of(#shape),                                        \
     std::string_view(#source) == "Varychar" || std::string_view(#destination) == "Varychar",         \
     std::string_view(#destination) == "Char", size_of(#source), size_of(#destination)},
#include "legacy/kelold_members.def"
#undef KELOLD_DATE_MEMBER
};
constexpr size_t kMemberCount = sizeof kMembers / sizeof kMembers[0];

const char *const kOdd[12] = {"Septembers", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", "\xff\xfe", nullptr, "",
                              "abcdefgh\xe2\x82\xac", "\x80", "Jul", "Aug", "\xe2\x82", "Nov", "Dec"};
const char *const kFull[12] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

constexpr size_t kHeader = 4;

// The bytes a text form may write for a destination length: the room and
// the NUL or length word that go with it.
size_t dest_bytes(const Member &m, int32_t dstlen) {
    const bool vary = m.vary;
    if (m.char_form) return dstlen == -1 ? KEL_DTFMT_MAXLEN : (dstlen < 0 ? 0 : size_t(dstlen));
    const size_t text = dstlen < 1 ? size_t(KEL_DTFMT_MAXLEN) + 1 : size_t(dstlen);  // text and NUL
    return vary ? text - 1 + 2 : text;
}

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < kHeader || size > 80) return 0;
    const Member &m = kMembers[data[0] % kMemberCount];
    const int32_t dstlen = int8_t(data[1]);
    const int32_t style = data[2] < 200 ? data[2] : int8_t(data[2]);
    const int names_pick = data[3] & 3;
    const int32_t order = int32_t(data[3] >> 2) % 9 - 2;  // -2 to 6
    const char *const *names = names_pick == 0 ? nullptr : names_pick == 1 ? kFull : kOdd;
    const uint8_t *body = data + kHeader;
    const size_t body_len = size - kHeader;

    if (m.shape == kDateText || m.shape == kDateTextEx) {
        // The value in an exact-size block.
        const size_t n = size_t(m.src_size);
        auto src = std::make_unique<uint8_t[]>(n);
        std::memset(src.get(), 0, n);
        std::memcpy(src.get(), body, body_len < n ? body_len : n);
        // No room at all is a block of no bytes: any write is caught.
        auto dst = std::make_unique<uint8_t[]>(dest_bytes(m, dstlen));
        uint8_t *out = dst.get();
        int32_t rc;
        if (m.shape == kDateText)
            rc = reinterpret_cast<int32_t (*)(const void *, int32_t, void *, int32_t, const char *const *)>(m.fn)(
                src.get(), m.src_size, out, dstlen, names);
        else
            rc = reinterpret_cast<int32_t (*)(const void *, int32_t, void *, int32_t, const char *const *, int32_t)>(
                m.fn)(src.get(), m.src_size, out, dstlen, names, style);
        check(rc == -1 || (rc > 0 && rc <= KEL_DTFMT_MAXLEN));
        if (rc > 0 && m.vary) {
            int16_t w;
            std::memcpy(&w, out, 2);
            check(w == rc);
        }
        // A valid datetime in style 9 reads back as itself.
        if (std::string_view(m.name) == "kel_date2char" && rc > 0 && names == nullptr) {
            kel_datetime v;
            std::memcpy(&v, src.get(), 8);
            if (v.dt_days >= KEL_DAY_1753_01_01 && v.dt_days <= KEL_DAY_9999_12_31 && v.dt_ticks < 25920000u) {
                kel_datetime back{};
                check(kel_chartodatetime(out, rc, &back, 8, nullptr, nullptr, 1) == 8);
                check(back.dt_days == v.dt_days && back.dt_ticks == v.dt_ticks);
            }
        }
        return 0;
    }

    if (m.shape == kTextDate || m.shape == kMbTextDate) {
        // The text in an exact-size block, after a length word for varychar.
        const size_t lead = m.vary ? 2 : 0;
        auto exact = std::make_unique<uint8_t[]>(lead + body_len);
        if (m.vary) {
            const int16_t w = int16_t(body_len);  // only tested for zero
            std::memcpy(exact.get(), &w, 2);
        }
        if (body_len != 0) std::memcpy(exact.get() + lead, body, body_len);
        auto dst = std::make_unique<uint8_t[]>(size_t(m.dst_size));
        int32_t rc;
        if (m.shape == kTextDate)
            rc = reinterpret_cast<int32_t (*)(const void *, int32_t, void *, int32_t, const char *const *,
                                              const char *const *, int32_t)>(m.fn)(
                exact.get(), int32_t(body_len), dst.get(), dstlen, names, names, order);
        else
            rc = reinterpret_cast<int32_t (*)(const void *, int32_t, void *, int32_t, const char *const *,
                                              const char *const *, int32_t, const kel_char_attrib *)>(m.fn)(
                exact.get(), int32_t(body_len), dst.get(), dstlen, names, names, order, nullptr);
        check(rc == 0 || rc == -1 || rc == -3 || rc == m.dst_size);
        return 0;
    }

    // Between dates.
    const size_t n = size_t(m.src_size);
    auto src = std::make_unique<uint8_t[]>(n);
    std::memset(src.get(), 0, n);
    std::memcpy(src.get(), body, body_len < n ? body_len : n);
    auto dst = std::make_unique<uint8_t[]>(size_t(m.dst_size));
    const int32_t rc = reinterpret_cast<int32_t (*)(const void *, int32_t, void *, int32_t)>(m.fn)(
        src.get(), m.src_size, dst.get(), m.dst_size);
    check(rc == m.dst_size || rc == -3);
    return 0;
}
