// Fuzzes the members whose source is a date or a time, over the locales of
// the default tree.  Input: byte 0 picks the member (over the list), byte 1
// its source datatype and byte 2 its destination datatype (among those it
// accepts), byte 3 the destination's room, byte 4 the format flags, byte 5
// the locale (default, us_english, french, japanese, or none: the
// context's default), byte 6 the date style given to that locale (255: its
// own), then 8 bytes of the source value.  The destination is an exact-size
// heap block (the room of a text or binary destination, 0 included), so a
// write past it is caught.
//
// Properties: every call returns one of the family's codes; the result
// length lies within the destination (0 to the room, the fixed size, 258);
// a varchar's length word is 0 to 256; the formats are left as they were.

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "kel_conv.h"
#include "kel_dtloc.h"
#include "kel_intload.h"
#include "kel_locale.h"
#include "kel_objid.h"
#include "kel_thread.h"

namespace {

#define KEL_DT(n) (uint64_t(1) << (n))
struct Row {
    const char *name;
    uint64_t srcs, dsts;
};
const Row kRows[] = {
#define KEL_DATE_MEMBER(name, file, source, srcs, dsts, rule, exported) {#name, srcs, dsts},
#include "conv/kel_members.def"
#undef KEL_DATE_MEMBER
};
constexpr size_t kRowCount = sizeof kRows / sizeof kRows[0];

void check(bool ok) {
    if (!ok) std::abort();
}

// A started context of the default tree, kept for the whole run.
struct Session {
    kel_context ctx{};
    kel_intl_globals g{};
    kel_locale def{};
    kel_locale *locs[4] = {};

    Session() {
        setenv("TABRIX", KEL_SHARE_DIR, 1);
        char path[1024];
        ctx.intl_globals = &g;
        ctx.default_locale = &def;
        check(keln_create_mutex(&g.mutex) == 1);
        check(keln_intl_load_globalid(&ctx, &g.gid_table) == 1);
        check(keln_intl_init(&ctx, path, sizeof path) == 1);
        const char *names[4] = {"default", "us_english", "french", "japanese"};
        for (int i = 0; i < 4; ++i) {
            kel_intl_entry *e = nullptr;
            check(keln_intl_load(&ctx, names[i], int32_t(std::strlen(names[i])), &e, path, sizeof path) == 1);
            if (i == 0) def.collate = def.ctype = def.message = def.monetary = def.numeric = def.time = e;
            check(keln_loc_alloc(&ctx, &locs[i]) == 1);
            kel_locale *l = locs[i];
            l->collate = l->ctype = l->message = l->monetary = l->numeric = l->time = e;
        }
    }
};

Session &session() {
    static Session *s = new Session;  // kept to the end of the run
    return *s;
}

int32_t pick(uint64_t mask, uint8_t n) {
    const int count = __builtin_popcountll(mask);
    int k = n % count;
    for (int t = 0; t < 64; ++t)
        if ((mask >> t & 1) != 0 && k-- == 0) return t;
    return -1;
}

bool is_char(int32_t t) { return t == 0 || t == 2 || t == 4 || t == 21 || t == 22 || t == 34; }
bool is_bin(int32_t t) { return t == 1 || t == 3 || t == 5; }

int32_t fixed_size(int32_t t) {
    if (t == 12 || t == 35 || t == 36) return 8;
    if (t == 13 || t == 27 || t == 28) return 4;
    if (t == 18 || t == 19) return 258;
    return -1;
}

bool allowed(int32_t code) {
    switch (code) {
    case 1: case -101: case -102: case -113: case -106: return true;
    default: return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 15) return 0;
    Session &s = session();
    const Row &row = kRows[data[0] % kRowCount];
    const int32_t st = pick(row.srcs, data[1]);
    const int32_t dt = pick(row.dsts, data[2]);
    const kel_conv_cell *table = nullptr;
    uint32_t dim = 0;
    kel__conv_builtin_table(&table, &dim);
    kel_conv_fn fn = table[st * 40 + dt].fn;
    if (fn == nullptr) fn = reinterpret_cast<kel_conv_fn>(dlsym(RTLD_DEFAULT, row.name));
    check(fn != nullptr);

    kel_locale *loc = data[5] % 5 < 4 ? s.locs[data[5] % 5] : nullptr;
    if (data[6] != 255) {
        const int32_t style = data[6];
        check(keln_intl_set_dtfmt(&s.ctx, loc, &style) == 1);
    }
    kel_datafmt sf{};
    sf.datatype = st;
    sf.maxlength = 8;
    std::unique_ptr<uint8_t[]> src(new uint8_t[8]);
    std::memcpy(src.get(), data + 7, 8);

    kel_datafmt df{};
    df.datatype = dt;
    df.maxlength = data[3];
    df.format = data[4] & 7u;
    df.locale = loc;
    const int32_t fixed = fixed_size(dt);
    const size_t dst_size = size_t(fixed > 0 ? fixed : df.maxlength);
    void *dst = std::malloc(dst_size == 0 ? 0 : dst_size);
    check(dst != nullptr || dst_size == 0);
    uint8_t none = 0;
    const kel_datafmt df_before = df, sf_before = sf;
    int32_t rl = 12345;
    const int32_t code = fn(&s.ctx, &sf, src.get(), &df, dst != nullptr ? dst : &none, &rl);
    check(allowed(code));
    check(std::memcmp(&df, &df_before, sizeof df) == 0 && std::memcmp(&sf, &sf_before, sizeof sf) == 0);
    if (is_char(dt) || is_bin(dt)) {
        check(rl >= 0 && rl <= df.maxlength);
    } else {
        check(rl == fixed);
        if (dt == 18) {
            int16_t len;
            std::memcpy(&len, dst, sizeof len);
            check(len >= 0 && len <= 256);
        }
    }
    std::free(dst);
    return 0;
}
