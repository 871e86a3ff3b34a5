// Fuzz target: any bytes as a configuration file, opened through a handle,
// every key of every section read through the look-up (all values, then an
// iteration given up after its first value), and the handle dropped.
// Properties: no crash, no leak, no read outside memory; every value read
// is no longer than the file; every iteration ends with -204 or 0.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "../tests/kel_test_util.h"
#include "cfg/kelcfg_records.h"
#include "tbxintl.h"

namespace {

void *ctx_alloc(kel_context *, size_t size) { return keln_malloc(size); }
void ctx_free(kel_context *, void *block) { keln_free(block); }

// The file each input is written to, in a folder removed when the run ends
// (libFuzzer ends through exit(), which runs the destructors of statics).
const std::string &scratch_path() {
    static const kel_test::TempDir dir;
    static const std::string path = dir.file("input.cfg");
    return path;
}

std::vector<std::pair<std::string, std::string>> *g_pairs = nullptr;

int32_t collect(void *item) {
    auto *s = static_cast<keln_cfg_section *>(item);
    const std::string name(s->name, s->name_len);
    g_pairs->emplace_back(name, "absent key");
    for (keln_cfg_entry *e = s->first_entry; e != nullptr; e = e->next_in_section)
        g_pairs->emplace_back(name, std::string(e->key, e->key_len));
    return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string &path = scratch_path();
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    kel_context ctx{};
    ctx.version = 114;
    ctx.alloc_fn = ctx_alloc;
    ctx.free_fn = ctx_free;
    keln_cfg *h = nullptr;
    if (keln_init_cfg(&ctx, path.c_str(), KEL_NULLTERM, &h) != 1) return 0;
    std::vector<std::pair<std::string, std::string>> pairs;
    g_pairs = &pairs;
    lm_item_fn fn = collect;
    lm_list_op(h->file->data->sections, LM_APPLY, nullptr, 0, reinterpret_cast<void *>(&fn), nullptr);
    g_pairs = nullptr;
    char buf[64];
    for (const auto &[section, key] : pairs) {
        keln_cfg_iter *it = nullptr;
        int32_t rc, full = 0, n = 0;
        while ((rc = keln_get_cfg(h, section.data(), int32_t(section.size()), key.data(), int32_t(key.size()), &it,
                                  buf, int32_t(sizeof buf), &full)) == 1 ||
               rc == KEL_CFG_TRUNCATED) {
            if (full < 0 || size_t(full) > size) std::abort();
            if (++n > 100000) std::abort();
        }
        if (rc != KEL_CFG_NO_MORE && rc != 0) std::abort();
        if (it != nullptr) std::abort();
        if (keln_get_cfg(h, section.data(), int32_t(section.size()), key.data(), int32_t(key.size()), &it, buf,
                         int32_t(sizeof buf), &full) != KEL_CFG_NO_MORE)
            keln_nextdrop_cfg(h, it);
    }
    if (keln_drop_cfg(h, KEL_CFG_DROP_NORMAL) != 1) std::abort();
    return 0;
}
