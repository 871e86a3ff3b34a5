// Fuzzes the character-set description and sort-order loaders: the input
// is written as the charset.loc of one set and as the sort-order file of a
// second, sound set, and both are loaded.  Properties checked: no crash;
// every result is one of the loaders' codes; a failed load leaves neither a
// node nor a pointer to one; a loaded descriptor's lead rows name pages
// inside its typemap; a loaded sort table's chains stay inside its entries
// and comparisons with it end; the drop frees everything (the leak checker
// of the sanitizer build sees the rest).

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "kel_chardesc.h"
#include "kel_charattr.h"
#include "kel_objid.h"
#include "kel_path.h"
#include "kel_sortorder.h"
#include "tbxintl.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void write(const std::string &path, const void *data, size_t size) {
    FILE *f = std::fopen(path.c_str(), "wb");
    check(f != nullptr);
    if (size > 0) check(std::fwrite(data, 1, size, f) == size);
    std::fclose(f);
}

// A sound single-byte description: the built-in typemap and no soundex.
std::string sound_charset() {
    std::string hex;
    auto add = [&](uint8_t b) {
        static const char digits[] = "0123456789abcdef";
        hex += digits[b >> 4];
        hex += digits[b & 15];
    };
    const uint8_t *tm = kel_get_typemap();
    std::string s = "[charset]\nclass = <01>\nname = ok\nid = <02>\nimage_size = <00000505>\ndefinition = ";
    for (int i = 0; i < 1024; ++i) add(tm[i]);
    for (int i = 0; i < 4; ++i) add(0);
    s += hex + "\ndefinition = ";
    hex.clear();
    for (int i = 0; i < 257; ++i) add(0);
    return s + hex + "\n";
}

struct Home {
    std::string root;
    Home() {
        char tmpl[] = "/tmp/kel_chardesc_fuzz_XXXXXX";
        check(mkdtemp(tmpl) != nullptr);
        root = tmpl;
        for (const char *d : {"/charsets", "/charsets/fz", "/charsets/ok"})
            check(mkdir((root + d).c_str(), 0700) == 0 || errno == EEXIST);
        const std::string ok = sound_charset();
        write(root + "/charsets/ok/charset.loc", ok.data(), ok.size());
        setenv("TABRIX", root.c_str(), 1);
    }
    ~Home() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

bool is_loader_code(int32_t rc) {
    return rc == 1 || rc == 0 || rc == PV_MEM_ERROR || rc == KEL_E_LOCREAD || rc == KEL_E_LOCOPEN;
}

void check_descriptor(const kel_char_attrib *a) {
    check(a->typemap != nullptr && a->soundex != nullptr);
    for (int b = 0; b < 256; ++b) {
        const uint8_t *row = a->typemap + b * 4;
        if (row[3] & KEL_TM_LEAD) check(row[0] < a->attrib[3]);
    }
    const char text[8] = {'\x81', '\x40', 'a', 'B', '\xe6', ' ', '0', '\0'};
    char out[16];
    for (int i = 0; i < 6; ++i) {
        keln_toupper(a, text + i, out);
        (void)keln_isalpha(a, text + i);
        (void)keln_to_ascii(a, text + i);
        (void)keln_char_width(a, text + i);
    }
}

void check_table(const kel_sorttable *t) {
    check(t->expansions_used <= KEL_SORT_EXPANSIONS);
    for (int c = 0; c < 256; ++c) {
        const kel_sortweight &w = t->chars[c];
        if (w.tertiary != 0) continue;
        uint8_t link = w.successor;
        int steps = 0;
        while (link != KEL_SORT_END) {
            check(link < t->expansions_used && ++steps <= KEL_SORT_EXPANSIONS);
            link = t->expansions[link].next;
        }
    }
    static const char *const kTexts[] = {"", "a", "ab ", "\x81\x40", "\xe6\xe6x", "  ", "ZZ\x81", "\xff\x01"};
    for (const char *x : kTexts)
        for (const char *y : kTexts) {
            const int32_t r = kel_ps_dl_sqlhilo(t, x, uint32_t(std::strlen(x)), y, int32_t(std::strlen(y)));
            check(r >= -1 && r <= 1);
            const int32_t r3 = kel_spec_tord(t, x, uint32_t(std::strlen(x)), y, int32_t(std::strlen(y)));
            check(r3 >= -1 && r3 <= 1);
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Home home;
    write(home.root + "/charsets/fz/charset.loc", data, size);
    write(home.root + "/charsets/ok/t.srt", data, size);

    kel_context ctx{};
    kel_intl_globals g{};
    ctx.intl_globals = &g;
    std::string fz = "fz", ok = "ok", t = "t";
    keln_gid_name names[3] = {{fz.data(), 2, nullptr}, {ok.data(), 2, nullptr}, {t.data(), 1, nullptr}};
    keln_gid_entry ids[3] = {};
    for (int i = 0; i < 3; ++i) {
        ids[i].names = &names[i];
        ids[i].name_count = 1;
    }
    char path[KEL_PATH_OPEN_ROOM];

    kel_intl_entry e1{};
    e1.charset_name = fz.data();
    e1.charset_name_len = 2;
    int32_t rc = kel_intl_chardesc_load(&ctx, &ids[0], &e1, path, sizeof path);
    check(is_loader_code(rc));
    check((rc == 1) == (e1.charset != nullptr));
    if (rc == 1) check_descriptor(e1.charset->attrib);

    kel_intl_entry e2{};
    e2.charset_name = ok.data();
    e2.charset_name_len = 2;
    e2.sortorder_name = t.data();
    e2.sortorder_name_len = 1;
    check(kel_intl_chardesc_load(&ctx, &ids[1], &e2, path, sizeof path) == 1);
    rc = kel__sortord_load(&ctx, &ids[2], &e2, path, sizeof path);
    check(is_loader_code(rc));
    check((rc == 1) == (e2.sortorder != nullptr));
    check((rc == 1) == (e2.charset->sortorders != nullptr));
    if (rc == 1 && e2.sortorder->table != nullptr) check_table(e2.sortorder->table);

    kel_intl_chardesc_drop(&ctx);
    check(g.charsets == nullptr);
    return 0;
}
