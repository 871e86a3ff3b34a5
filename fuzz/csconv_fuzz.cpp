// Fuzzes the character-set conversion engine between a table of set pairs
// and its two UTF-8 legs.  Input: byte 0 picks the pair (and, bit 7, a
// varchar source and destination), byte 1 the room (0 to 255), the rest is
// the text, in an exact-size copy so that a read past its length is caught.
//
// Property: every call returns; the out length never exceeds the room; the
// bytes after the room are never written; a result of 1 or -113 through
// the engine into UTF-8 is whole UTF-8 characters.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kel_charattr.h"
#include "kel_csconv.h"
#include "kel_intl.h"

namespace {

struct Set {
    kel_char_attrib attr{};
    kel_chardesc_node node{};
    kel_intl_entry entry{};
    kel_locale locale{};
};

// Sets of every kind: single-byte, double-byte, stateful EBCDIC, UTF-8 and
// UTF-16 through ICU, and a double-byte and a single-byte set read from
// iconv's tables (as sources: the pair byte reaches the first ten as
// destinations).
constexpr const char *kSets[] = {"iso_1", "cp850", "cp1252",  "sjis",  "eucjis", "gb18030", "big5",
                                 "cp037", "cp930", "utf8",    "ascii_8", "utf16", "cp932",  "tis620"};
constexpr size_t kSetCount = sizeof kSets / sizeof kSets[0];

struct World {
    kel_context ctx{};
    kel_intl_globals g{};
    std::vector<std::unique_ptr<Set>> sets;

    World() {
        setenv("TABRIX", "/nonexistent-home", 0);  // the from-UTF-8 leg only builds a path under it
        ctx.intl_globals = &g;
        for (const char *name : kSets) {
            auto s = std::make_unique<Set>();
            s->attr = *kel_get_charattrib();
            for (const kel_charset_entry &row : kel_charset_table)
                if (std::strcmp(row.name, name) == 0) s->attr.charset_id = uint8_t(row.charset_id);
            s->node.attrib = &s->attr;
            s->entry.charset = &s->node;
            kel_intl_entry *e = &s->entry;
            s->locale = kel_locale{e, e, e, e, e, e, &ctx, nullptr};
            sets.push_back(std::move(s));
        }
        g.utf8 = &sets[9]->node;
        ctx.default_locale = &sets[0]->locale;
    }
};

constexpr char kGuard = '\x5a';

bool whole_utf8(const char *p, size_t n) {
    size_t i = 0;
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        if (len == 0 || i + len > n) return false;
        i += len;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static World w;
    if (size < 2) return 0;
    const size_t pair = data[0] & 0x7F;
    const bool varchar = (data[0] & 0x80) != 0;
    const int32_t room = data[1];
    const Set &from = *w.sets[pair % kSetCount];
    const Set &to = *w.sets[(pair / kSetCount) % kSetCount];
    const std::vector<char> text(data + 2, data + size);
    const int32_t len = int32_t(text.size());

    // The engine.
    kel_datafmt s{};
    s.locale = const_cast<kel_locale *>(&from.locale);
    kel_datafmt d{};
    d.locale = const_cast<kel_locale *>(&to.locale);
    uint32_t out = 0xFFFFFFFFu;
    int32_t code;
    if (varchar) {
        if (len > KEL_VARCHAR_ROOM) return 0;
        auto src = std::make_unique<kel_varchar>();
        src->len = int16_t(len);
        if (len > 0) std::memcpy(src->str, text.data(), size_t(len));
        s.datatype = d.datatype = KEL_DT_VARCHAR;
        auto dst = std::make_unique<kel_varchar>();
        code = keln_charset_convert(&w.ctx, KEL_LC_CTYPE, &s, src.get(), &d, dst.get(), &out);
        if ((code == 1 || code == -113) && (out > KEL_VARCHAR_ROOM || dst->len != int16_t(out))) std::abort();
    } else {
        s.maxlength = len;
        d.maxlength = room;
        std::vector<char> dst(size_t(room) + 16, kGuard);
        code = keln_charset_convert(&w.ctx, KEL_LC_CTYPE, &s, text.empty() ? "" : text.data(), &d, dst.data(), &out);
        for (size_t i = size_t(room); i < dst.size(); ++i)
            if (dst[i] != kGuard) std::abort();
        if (code == 1 || code == -113) {
            if (out > uint32_t(room)) std::abort();
            if (&to == w.sets[9].get() && &from != &to && !whole_utf8(dst.data(), out)) std::abort();
        }
    }

    // The two UTF-8 legs.
    std::vector<char> buf(size_t(room) + 16, kGuard);
    uint32_t n = 0;
    kel_datafmt sf{};
    sf.maxlength = len;
    code = kel__charset_to_utf8(&w.ctx, 1, &sf, &from.entry, text.empty() ? "" : text.data(), buf.data(),
                                uint32_t(room), &n);
    for (size_t i = size_t(room); i < buf.size(); ++i)
        if (buf[i] != kGuard) std::abort();
    if ((code == 1 || code == -113) && n > uint32_t(room)) std::abort();

    std::fill(buf.begin(), buf.end(), kGuard);
    kel_datafmt df{};
    df.maxlength = room;
    int32_t m = 0;
    code = kel__charset_from_utf8(&w.ctx, 1, text.empty() ? "" : text.data(), len, &df, &to.entry, buf.data(), &m);
    for (size_t i = size_t(room); i < buf.size(); ++i)
        if (buf[i] != kGuard) std::abort();
    if ((code == 1 || code == -113) && (m < 0 || m > room)) std::abort();
    return 0;
}
