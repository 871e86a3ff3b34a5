// Fuzzes the members whose source is UTF-16 text over locales of the
// default tree.  Input: byte 0 picks the member (over the list) and the
// source datatype (bit 7: unitext), byte 1 the default locale, byte 2 the
// destination locale, byte 3 the room (fixed-size kinds: their size), byte
// 4 the destination flags; the rest is the UTF-16 source, in an exact-size
// copy (an odd count of bytes too).  The destination is an exact-size heap
// block, so a write past it is caught.
//
// Properties: every call returns one of the codes its kind documents; a
// result length lies within the room (a varchar's or varbinary's length
// word within 256); the context's locale list is the same before and
// after.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kel_conv.h"
#include "kel_intload.h"
#include "kel_locale.h"
#include "kel_objid.h"
#include "kel_path.h"
#include "kel_unic.h"

namespace {

struct Row {
    const char *rule;
    uint64_t dsts;
    kel_conv_fn fn;
};
const Row kRows[] = {
#define KEL_UNIC_MEMBER(name, dsts, rule, exported) {#rule, dsts, name},
#include "conv/kel_members.def"
#undef KEL_UNIC_MEMBER
};
constexpr size_t kRowCount = sizeof kRows / sizeof kRows[0];

struct Session {
    kel_context ctx{};
    kel_intl_globals g{};
    kel_locale def{};
    char path[KEL_PATH_OPEN_ROOM] = {};
    std::vector<kel_locale *> locales;

    Session() {
        setenv("TABRIX", KEL_SHARE_DIR, 1);
        ctx.intl_globals = &g;
        ctx.default_locale = &def;
        keln_create_mutex(&g.mutex);
        if (keln_intl_load_globalid(&ctx, &g.gid_table) != 1 || keln_intl_init(&ctx, path, sizeof path) != 1)
            std::abort();
        // french's sort order has no UTF-8 table: its temporary locale fails.
        for (const char *name : {"us_english", "japanese", "default", "french", "cp850"}) locales.push_back(locale(name));
    }
    kel_locale *locale(const char *name) {
        kel_intl_entry *e = nullptr;
        if (keln_intl_load(&ctx, name, int32_t(std::strlen(name)), &e, path, sizeof path) != 1) std::abort();
        kel_locale *l = nullptr;
        if (keln_loc_alloc(&ctx, &l) != 1) std::abort();
        l->collate = l->ctype = l->message = l->monetary = l->numeric = l->time = e;
        return l;
    }
};

int32_t fixed_size(kel_datatype t) {
    switch (t) {
    case 6: case 11: return 1;
    case 7: case 31: return 2;
    case 8: case 9: case 13: case 15: case 27: case 28: case 32: return 4;
    case 10: case 12: case 14: case 20: case 30: case 33: case 35: case 36: return 8;
    case 16: case 17: return 35;
    case 18: case 19: return 258;
    default: return -1;  // a room of the format's own
    }
}

bool allowed(const std::string &rule, int32_t code) {
    if (rule == "Image") return code == 1 || code == -113;
    if (rule == "Bin" || rule == "Unichar") return code == 1 || code == -113 || code == -115 || code == -106;
    if (rule == "Char" || rule == "Text" || rule == "Varchar")
        return code == 1 || code == -113 || code == -106 || code == 0 || code == -1 || code == -115 || code == -116;
    if (rule == "Varbin") return code == 1 || code == -113 || code == -115 || code == -1;
    // Numbers, money, bit and dates.
    return code == 1 || code == -101 || code == -102 || code == -103 || code == -104 || code == -105 ||
           code == -113 || code == -115 || code == -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Session s;
    if (size < 6 || size > 4096) return 0;
    const Row &r = kRows[(data[0] & 0x7F) % kRowCount];
    const kel_datatype src_type = (data[0] & 0x80) != 0 ? 29 : 25;
    s.def = *s.locales[data[1] % s.locales.size()];
    s.def.next = nullptr;
    const std::vector<unsigned char> src(data + 5, data + size);

    kel_datatype dst_type = 0;
    for (int t = 0, pick = data[2] >> 4; t < 64; ++t)
        if ((r.dsts >> t & 1) != 0) {
            dst_type = t;
            if (pick-- == 0) break;
        }
    kel_datafmt sf{};
    sf.datatype = src_type;
    sf.maxlength = int32_t(src.size());
    kel_datafmt df{};
    df.datatype = dst_type;
    df.locale = s.locales[(data[2] & 0x0F) % s.locales.size()];
    df.format = data[4] & (KEL_FMT_NULLTERM | KEL_FMT_PADZERO | KEL_FMT_PADBLANK | KEL_FMT_QUOTES);
    df.precision = 1 + data[3] % 77;
    df.scale = data[3] % 8;
    const int32_t fixed = fixed_size(dst_type);
    const int32_t room = fixed >= 0 ? fixed : data[3];
    df.maxlength = fixed >= 0 ? data[3] % 4 : room;  // a fixed kind's maximum length is any small value
    std::vector<unsigned char> dst(size_t(room > 0 ? room : 1), 0xA5);

    size_t before = 0;
    for (const kel_locale *l = s.g.locales; l != nullptr; l = l->next) ++before;
    int32_t rl = -7;
    const int32_t code = r.fn(&s.ctx, &sf, src.data(), &df, dst.data(), &rl);
    size_t after = 0;
    for (const kel_locale *l = s.g.locales; l != nullptr; l = l->next) ++after;
    if (after != before) std::abort();
    if (room == 0 && dst[0] != 0xA5) std::abort();
    if (!allowed(r.rule, code)) std::abort();
    if (dst_type == 18 || dst_type == 19) {
        int16_t word;
        std::memcpy(&word, dst.data(), sizeof word);
        if ((code == 1 || code == -113) && (word < 0 || word > 256)) std::abort();
    } else if (fixed < 0 && rl != -7 && (rl < 0 || rl > room)) {
        std::abort();
    }
    return 0;
}
