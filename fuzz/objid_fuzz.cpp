// Fuzzes the object identifiers.  The first input byte picks the mode:
//
//   even: the rest is a dotted text for keln__encode_oid.  Property: a text
//         the encoder takes decodes back (X.690 rules) to the text's own
//         arcs, and the encoding is never longer than 255 bytes; a refused
//         one leaves the record as it was.
//   odd:  the rest is an objectid.dat for keln_intl_load_globalid.
//         Property: only the documented codes come back, nothing is left
//         on a failure (the leak checker sees it); a table holds its
//         invariants (name counts, one record per encoding in a class, each
//         record's encoding that of its text) and every local name finds a
//         record of its class.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kel_context.h"
#include "kel_intl.h"
#include "kel_objid.h"
#include "tbxintl.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// The arcs of a text the encoder accepted: digit runs between dots.
std::vector<uint64_t> arcs_of(const uint8_t *p, size_t n) {
    std::vector<uint64_t> arcs;
    size_t i = 0;
    while (i < n) {
        if (p[i] == '.') {
            ++i;
            continue;
        }
        uint64_t v = 0;
        for (; i < n && p[i] != '.'; ++i) v = v * 10 + uint64_t(p[i] - '0');
        arcs.push_back(v);
    }
    return arcs;
}

// Decodes tag, length and subidentifiers; the first one gives 40 * X + Y
// back as the two arcs the encoder was given (X may exceed 2 here, since
// the encoder does not check it, so X is recovered from the text's arcs).
std::vector<uint64_t> subids_of(const unsigned char *e, uint32_t len) {
    check(len >= 2 && e[0] == 6);
    uint32_t pos = 1, content = e[1];
    if (e[1] == 0x81) {
        check(len >= 3);
        content = e[2];
        check(content >= 125);
        pos = 3;
    } else {
        check(content <= 124);
        pos = 2;
    }
    check(pos + content == len && content <= KEL_GID_CONTENT_MAX);
    std::vector<uint64_t> out;
    uint64_t v = 0;
    bool open = false;
    for (uint32_t i = pos; i < len; ++i) {
        check(!(open == false && e[i] == 0x80));  // minimal groups
        v = (v << 7) | (e[i] & 0x7F);
        open = (e[i] & 0x80) != 0;
        if (!open) out.push_back(v), v = 0;
    }
    check(!open);
    return out;
}

void fuzz_encoder(const uint8_t *p, size_t n) {
    keln_gid_entry rec{};
    const int32_t rc = keln__encode_oid(nullptr, reinterpret_cast<const char *>(p), uint32_t(n), &rec);
    if (rc != 1) {
        check(rc == 0 || rc == KEL_E_SYNTAX || rc == KEL_E_OVERFLOW);
        check(rec.encoding == nullptr && rec.encoding_len == 0);
        return;
    }
    check(rec.encoding_len <= KEL_GID_ENCODING_ROOM);
    const std::vector<uint64_t> arcs = arcs_of(p, n);
    const std::vector<uint64_t> subids = subids_of(rec.encoding, rec.encoding_len);
    check(arcs.size() >= 2 && subids.size() == arcs.size() - 1);
    check(subids[0] == 40 * arcs[0] + arcs[1]);
    for (size_t i = 1; i < subids.size(); ++i) check(subids[i] == arcs[i + 1]);
    keln_free(rec.encoding);
}

// The scratch home (TABRIX), removed at exit.  Kept on the heap so that it
// outlives the static destructors that run before the exit handler.
const std::string &home() {
    static const std::string *dir = [] {
        auto *d = new std::string("/tmp/objid_fuzz." + std::to_string(getpid()));
        std::filesystem::create_directories(*d + "/ini");
        setenv("TABRIX", d->c_str(), 1);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(*dir, ec);
        });
        return d;
    }();
    return *dir;
}

void fuzz_loader(const uint8_t *p, size_t n) {
    {
        FILE *f = std::fopen((home() + "/ini/objectid.dat").c_str(), "wb");
        check(f != nullptr);
        if (n > 0) check(std::fwrite(p, 1, n, f) == n);
        std::fclose(f);
    }
    kel_intl_globals globals{};
    kel_context ctx{};
    ctx.intl_globals = &globals;
    keln_gid_table *table = nullptr;
    const int32_t rc = keln_intl_load_globalid(&ctx, &table);
    if (rc != 1) {
        check(table == nullptr);
        check(rc == 0 || rc == -1 || rc == KEL_E_LOCREAD || rc == KEL_E_SYNTAX || rc == KEL_E_OVERFLOW);
        return;
    }
    globals.gid_table = table;
    for (int32_t cls = 0; cls < KEL_GID_CLASS_COUNT; ++cls) {
        for (keln_gid_entry *e = table->classes[cls]; e != nullptr; e = e->next) {
            keln_gid_entry again{};
            check(keln__encode_oid(&ctx, e->text, e->text_len, &again) == 1);
            check(again.encoding_len == e->encoding_len &&
                  std::memcmp(again.encoding, e->encoding, e->encoding_len) == 0);
            keln_free(again.encoding);
            for (const keln_gid_entry *o = e->next; o != nullptr; o = o->next)
                check(o->encoding_len != e->encoding_len ||
                      std::memcmp(o->encoding, e->encoding, e->encoding_len) != 0);
            uint32_t count = 0;
            for (const keln_gid_name *name = e->names; name != nullptr; name = name->next, ++count) {
                if (name->len == 0) continue;
                keln_gid_entry *found = nullptr;
                int32_t c = cls;
                check(keln_globalid(&ctx, KEL_GID_BY_NAME, &found, &c, KEL_UNUSED, name->text, int32_t(name->len),
                                    nullptr, nullptr) == 1);
                check(found != nullptr);
            }
            check(count == e->name_count);
            int32_t found_cls = -1;
            keln_gid_entry *probe = e;
            check(keln_globalid(&ctx, KEL_GID_BY_OID, &probe, &found_cls, KEL_UNUSED, nullptr, KEL_UNUSED, nullptr,
                                nullptr) == 1);
            check(found_cls >= 0 && found_cls <= cls);
        }
    }
    keln_intl_drop_globalid(&ctx, table);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0 || size > 65536) return 0;
    if ((data[0] & 1) == 0) fuzz_encoder(data + 1, size - 1);
    else fuzz_loader(data + 1, size - 1);
    return 0;
}
