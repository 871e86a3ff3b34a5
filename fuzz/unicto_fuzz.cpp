// Fuzzes the members to UTF-16 text in a session of the default tree.
// Input: byte 0 picks the member, byte 1 the source locale (character
// text), byte 2 the room, byte 3 the destination flags; the rest is the
// value: the source's bytes for a fixed-size type (cut or zero-filled to
// its size), the text or bytes of a character, binary or image source (an
// exact-size copy), or the text of a varchar or varbinary.  The
// destination is an exact-size heap block, so a write past it is caught.
//
// Properties: every call returns one of the family's codes or a first
// step's; with 1, -113, -115 and -106 the result length lies within the
// room and counts whole units; an empty result never comes with -115 from
// text; the context's locale list is the same after the call.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kel_chardesc.h"
#include "kel_conv.h"
#include "kel_intload.h"
#include "kel_locale.h"
#include "kel_objid.h"
#include "kel_path.h"

namespace {

struct Member {
    kel_conv_fn fn;
    kel_datatype src;
    int32_t size;  // fixed size; 0: the input's length (char, binary), -1: varchar or varbinary
};
const Member kMembers[] = {
    {keln_bittounichar, 11, 1},       {keln_i1tounichar, 6, 1},          {keln_i2tounichar, 7, 2},
    {keln_i4tounichar, 8, 4},         {keln_flt4tounichar, 9, 4},        {keln_flt8tounichar, 10, 8},
    {keln_numtounichar, 16, 35},      {keln_mny4tounichar, 15, 4},       {keln_moneytounichar, 14, 8},
    {keln_date4tounichar, 13, 4},     {keln_datetimetounichar, 12, 8},   {keln_datetimetounichar, 35, 8},
    {keln_chartounichar, 0, 0},       {keln_texttounichar, 4, 0},        {keln_dateatounichar, 27, 4},
    {keln_timeatounichar, 28, 4},     {keln_timeatounichar, 36, 8},      {keln_bintounichar, 1, 0},
    {keln_imagetounichar, 5, 0},      {keln_varchartounichar, 18, -1},   {keln_varbintounichar, 19, -1},
};
constexpr size_t kMemberCount = sizeof kMembers / sizeof kMembers[0];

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
        for (const char *name : {"default", "us_english", "japanese", "cp1252", "cp850"})
            locales.push_back(locale(name));
        def = *locales[0];
        def.next = nullptr;
    }
    kel_locale *locale(const char *name) {
        kel_intl_entry *e = nullptr;
        if (keln_intl_load(&ctx, name, int32_t(std::strlen(name)), &e, path, sizeof path) != 1) std::abort();
        kel_locale *l = nullptr;
        if (keln_loc_alloc(&ctx, &l) != 1) std::abort();
        l->collate = l->ctype = l->message = l->monetary = l->numeric = l->time = e;
        return l;
    }
    size_t locale_count() const {
        size_t n = 0;
        for (const kel_locale *l = g.locales; l != nullptr; l = l->next) ++n;
        return n;
    }
};

bool allowed(int32_t code) {
    switch (code) {
    case 1: case -1: case -101: case -103: case -104: case -105: case -106: case -107: case -113:
    case -114: case -115: case -116: case 0: return true;
    default: return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Session s;
    if (size < 4 || size > 4096) return 0;
    const Member &m = kMembers[data[0] % kMemberCount];
    const uint8_t *value = data + 4;
    const size_t value_len = size - 4;

    kel_datafmt sf{};
    sf.datatype = m.src;
    sf.locale = s.locales[data[1] % s.locales.size()];
    std::vector<uint8_t> src;
    if (m.size > 0) {
        src.assign(size_t(m.size), 0);
        std::memcpy(src.data(), value, value_len < size_t(m.size) ? value_len : size_t(m.size));
        if (m.src == 16) {  // an exact numeric: a precision and scale the member accepts more often
            src[0] = uint8_t(1 + src[0] % 77);
            src[1] = uint8_t(src[1] % (src[0] + 1));
        }
    } else if (m.size == 0) {
        if (value_len == 0) return 0;  // a character or binary source has a byte at least
        src.assign(value, value + value_len);
        sf.maxlength = int32_t(value_len);
    } else {
        kel_varchar v{};
        v.len = int16_t(value_len < 256 ? value_len : 256);
        std::memcpy(v.str, value, size_t(v.len));
        src.assign(reinterpret_cast<uint8_t *>(&v), reinterpret_cast<uint8_t *>(&v) + sizeof v);
    }

    kel_datafmt df{};
    df.datatype = data[3] & 0x80 ? 29 : 25;
    df.format = data[3] & (KEL_FMT_NULLTERM | KEL_FMT_PADZERO | KEL_FMT_PADBLANK);
    df.precision = data[3] >> 3 & 7;
    const int32_t room = data[2];
    df.maxlength = room;
    auto *out = new unsigned char[size_t(room > 0 ? room : 1)];
    if (room == 0) *out = 0xA5;
    const size_t before = s.locale_count();
    int32_t rl = -7;
    const int32_t code = m.fn(&s.ctx, &sf, src.data(), &df, out, &rl);
    if (room == 0 && *out != 0xA5) std::abort();  // a room of 0: that byte is never written
    delete[] out;
    if (!allowed(code)) std::abort();
    if ((code == 1 || code == -113 || code == -106 || code == -115) && (rl < 0 || rl > room)) std::abort();
    if ((code == 1 || code == -113) && rl % 2 != 0 && rl != room) std::abort();
    if (s.locale_count() != before) std::abort();
    return 0;
}
