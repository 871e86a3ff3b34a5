// Fuzz target: the configuration scanner and parser over any file bytes.
//
// The first byte picks the file's character set (the built-in single-byte
// set, Shift-JIS, or Shift-JIS with a bent length table); the rest is the
// file.  Properties: the parse ends (1 or 0) without a crash, a leak or a
// read outside its memory, and every value it keeps is made of the file's
// bytes (no value is longer than the file).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../tests/kel_charset_fixture.h"
#include "cfg/kelcfg_records.h"
#include "kel_intl.h"
#include "tbxintl.h"

namespace {

void *ctx_alloc(kel_context *, size_t size) { return keln_malloc(size); }
void ctx_free(kel_context *, void *block) { keln_free(block); }

const std::string &scratch_path() {
    static const std::string path = [] {
        char tmpl[] = "/tmp/kel_cfg_fuzz_XXXXXX";
        const int fd = mkstemp(tmpl);
        if (fd < 0) std::abort();
        close(fd);
        return std::string(tmpl);
    }();
    return path;
}

size_t g_file_size = 0;

int32_t check_section(void *item) {
    auto *s = static_cast<keln_cfg_section *>(item);
    if (s->name_len > g_file_size) std::abort();
    for (keln_cfg_entry *e = s->first_entry; e != nullptr; e = e->next_in_section)
        if (e->key_len > g_file_size) std::abort();
    return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    static const kel_test::SjisDescriptor sjis;
    static const kel_test::BrokenSjisDescriptor broken;
    const kel_char_attrib *attr = data[0] % 3 == 1 ? sjis.get() : data[0] % 3 == 2 ? broken.get() : nullptr;
    const std::string &path = scratch_path();
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
    g_file_size = size - 1;

    kel_context ctx{};
    ctx.version = 114;
    ctx.alloc_fn = ctx_alloc;
    ctx.free_fn = ctx_free;
    kel_chardesc_node node{};
    kel_intl_entry entry{};
    kel_locale locale{};
    if (attr != nullptr) {
        node.attrib = const_cast<kel_char_attrib *>(attr);
        entry.charset = &node;
        locale.ctype = &entry;
        ctx.default_locale = &locale;
    }
    keln_cfg handle{};
    handle.ctx = &ctx;
    handle.next = handle.prev = &handle;
    keln_cfg_file file{};
    file.head = &handle;
    if (kel__cfg_data_create(&ctx, path.data(), uint32_t(path.size()), &file.data) != 1) return 0;
    if (cfg__init_parse(&file) == 1) {
        const int32_t rc = cfg__parse(&file);
        if (rc != 0 && rc != 1) std::abort();
        cfg__clean_parse(&file);
        lm_item_fn fn = check_section;
        lm_list_op(file.data->sections, LM_APPLY, nullptr, 0, reinterpret_cast<void *>(&fn), nullptr);
    }
    kel__cfg_drop_data(file.data);
    return 0;
}
