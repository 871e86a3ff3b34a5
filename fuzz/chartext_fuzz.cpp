// Fuzzes the text-to-text and text-to-date members over a table of locales
// of the default tree.  Input: byte 0 picks the member, byte 1 the source
// locale, byte 2 the destination locale (text members), byte 3 the room,
// byte 4 the destination flags; the rest is the text (a character source
// in an exact-size copy, or a varchar's text).  The destination is an
// exact-size heap block, so a write past it is caught.
//
// Locales: every language of the tree (us_english and french in iso_1,
// german, spanish, japanese in Shift-JIS, default in UTF-8), cp850, a
// locale whose entry has no date-time record and one whose style the
// caller set.
//
// Properties: every call returns one of its documented codes; a text
// result length lies within the room, a varchar's length word within 256
// and its result length is 258; a syntax error reports length 0; a date
// success reports the value's size.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kel_chardesc.h"
#include "kel_conv.h"
#include "kel_dtloc.h"
#include "kel_intload.h"
#include "kel_locale.h"
#include "kel_msg.h"
#include "kel_objid.h"
#include "kel_path.h"

namespace {

struct Member {
    kel_conv_fn fn;
    bool varchar_source;
    kel_datatype dst;
};
const Member kMembers[] = {
    {keln_chartochar, false, 0},          {keln_chartochar, false, 34},       {keln_varchartochar, true, 0},
    {keln_chartovarchar, false, 18},      {keln_varchartovarchar, true, 18},  {keln_chartodate4, false, 13},
    {keln_chartodatetime, false, 12},     {keln_chartodatetime, false, 35},   {keln_chartodatea, false, 27},
    {keln_chartotimea, false, 28},        {keln_chartotimea, false, 36},      {keln_varchartodate4, true, 13},
    {keln_varchartodatetime, true, 12},   {keln_varchartodatetime, true, 35}, {keln_varchartodatea, true, 27},
    {keln_varchartotimea, true, 28},      {keln_varchartotimea, true, 36},
};
constexpr size_t kMemberCount = sizeof kMembers / sizeof kMembers[0];

struct Session {
    kel_context ctx{};
    kel_intl_globals g{};
    kel_locale def{};
    char path[KEL_PATH_OPEN_ROOM] = {};
    std::vector<kel_locale *> locales;
    kel_intl_entry bare{};  // an entry without a date-time record
    kel_locale bare_locale{};

    Session() {
        setenv("TABRIX", KEL_SHARE_DIR, 1);
        ctx.intl_globals = &g;
        ctx.default_locale = &def;
        keln_create_mutex(&g.mutex);
        if (keln_intl_load_globalid(&ctx, &g.gid_table) != 1 || keln_intl_init(&ctx, path, sizeof path) != 1)
            std::abort();
        for (const char *name : {"us_english", "french", "german", "spanish", "japanese", "default", "cp850"})
            locales.push_back(locale(name));
        kel_locale *styled = locale("german");
        const int32_t style = 104;
        if (keln_intl_set_dtfmt(&ctx, styled, &style) != 1) std::abort();
        locales.push_back(styled);
        bare = *locales[1]->time;
        bare.datetime = nullptr;
        bare.next = nullptr;
        bare_locale = *locales[1];
        bare_locale.collate = bare_locale.ctype = bare_locale.message = &bare;
        bare_locale.monetary = bare_locale.numeric = bare_locale.time = &bare;
        bare_locale.next = nullptr;
        locales.push_back(&bare_locale);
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
};

bool is_date(kel_datatype t) { return t == 12 || t == 13 || t == 27 || t == 28 || t == 35 || t == 36; }

int32_t date_size(kel_datatype t) { return t == 12 || t == 35 || t == 36 ? 8 : 4; }

bool allowed(int32_t code, kel_datatype dst) {
    if (is_date(dst)) return code == 1 || code == -101 || code == -105;
    return code == 1 || code == -113 || code == -106 || code == 0 || code == -1 || code == -115 || code == -116;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Session s;
    if (size < 5 || size > 4096) return 0;
    const Member &m = kMembers[data[0] % kMemberCount];
    kel_locale *from = s.locales[data[1] % s.locales.size()];
    kel_locale *to = s.locales[data[2] % s.locales.size()];
    const std::string text(reinterpret_cast<const char *>(data) + 5, size - 5);
    if (!m.varchar_source && text.empty()) return 0;  // a character source has a byte at least

    kel_datafmt sf{};
    sf.locale = from;
    std::vector<char> src;
    if (m.varchar_source) {
        kel_varchar v{};
        v.len = int16_t(text.size() < 256 ? text.size() : 256);
        std::memcpy(v.str, text.data(), size_t(v.len));
        sf.datatype = 18;
        sf.maxlength = data[3];  // not the text's length: the work buffer must not follow it
        src.assign(reinterpret_cast<char *>(&v), reinterpret_cast<char *>(&v) + sizeof v);
    } else {
        sf.datatype = 0;
        sf.maxlength = int32_t(text.size());
        src.assign(text.begin(), text.end());
    }

    kel_datafmt df{};
    df.datatype = m.dst;
    df.locale = to;
    df.format = data[4] & (KEL_FMT_NULLTERM | KEL_FMT_PADZERO | KEL_FMT_PADBLANK | KEL_FMT_QUOTES);
    int32_t room = data[3];
    if (m.dst == 18) room = int32_t(sizeof(kel_varchar));
    if (is_date(m.dst)) room = date_size(m.dst);
    df.maxlength = room;
    std::vector<unsigned char> dst(size_t(room > 0 ? room : 1));
    unsigned char *out = room > 0 ? dst.data() : new unsigned char[1];  // a room of 0: one byte never to be written
    if (room == 0) *out = 0xA5;
    int32_t rl = -7;
    const int32_t code = m.fn(&s.ctx, &sf, src.data(), &df, out, &rl);
    if (room == 0) {
        if (*out != 0xA5) std::abort();
        delete[] out;
    }
    if (!allowed(code, m.dst)) std::abort();
    if (is_date(m.dst)) {
        if (code == -105 ? rl != 0 : rl != date_size(m.dst)) std::abort();
    } else if (m.dst == 18) {
        int16_t word;
        std::memcpy(&word, dst.data(), sizeof word);
        if ((code == 1 || code == -113) && (rl != 258 || word < 0 || word > 256)) std::abort();
    } else if (rl < 0 || rl > room) {
        std::abort();
    }
    return 0;
}
