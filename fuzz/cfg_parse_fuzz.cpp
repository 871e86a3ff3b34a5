// Fuzz target: the configuration scanner and parser over any file bytes.
//
// The first byte picks the file's character set (the built-in single-byte
// set, Shift-JIS, or Shift-JIS with a bent length table); the rest is the
// file.  Properties: the parse ends (1 or 0) without a crash, a leak or a
// read outside its memory, every value it keeps is made of the file's
// bytes (no value is longer than the file), and a parse that takes plain
// entry lines whole gives the same result, sections and reports as one that
// runs every line through the scanner and the parser.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../tests/kel_charset_fixture.h"
#include "../tests/kel_test_util.h"
#include "cfg/kelcfg_records.h"
#include "cfg/kelcfgl.h"
#include "kel_intl.h"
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

size_t g_file_size = 0;
std::string *g_text = nullptr;   // what a parse made, as text

void add_text(const char *p, uint32_t len) {
    g_text->append(std::to_string(len)).append(":").append(p, len);
}

int32_t check_section(void *item) {
    auto *s = static_cast<keln_cfg_section *>(item);
    if (s->name_len > g_file_size) std::abort();
    add_text(s->name, s->name_len);
    for (keln_cfg_entry *e = s->first_entry; e != nullptr; e = e->next_in_section) {
        if (e->key_len > g_file_size) std::abort();
        add_text(e->key, e->key_len);
        lm_node *cursor = nullptr;
        void *v = nullptr;
        for (int32_t rc = lm_list_op(e->values, LM_FIRST, &cursor, 0, nullptr, &v); rc == 1 && v != nullptr;
             v = nullptr, rc = lm_list_op(e->values, LM_NEXT, &cursor, 0, nullptr, &v))
            add_text(static_cast<keln_cfg_value *>(v)->text, static_cast<keln_cfg_value *>(v)->len);
    }
    return 1;
}

void record_report(kel_context *, uint32_t number, const char *const *params, int32_t count) {
    g_text->append("!").append(std::to_string(number));
    for (int32_t i = 0; i < count; ++i) g_text->append(" ").append(params[i]);
}

// One parse of the file: its result, reports and sections as text.
std::string parse_once(const std::string &path, const kel_char_attrib *attr, bool whole_lines) {
    std::string text;
    g_text = &text;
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
    const kel_cfg_report_sink previous = kel__cfg_set_report_sink(record_report);
    if (kel__cfg_data_create(&ctx, path.data(), uint32_t(path.size()), &file.data) == 1) {
        if (cfg__init_parse(&file) == 1) {
            file.data->reader->whole_lines = whole_lines ? 1 : 0;
            const int32_t rc = cfg__parse(&file);
            if (rc != 0 && rc != 1) std::abort();
            text.append("=").append(std::to_string(rc));
            cfg__clean_parse(&file);
            lm_item_fn fn = check_section;
            lm_list_op(file.data->sections, LM_APPLY, nullptr, 0, reinterpret_cast<void *>(&fn), nullptr);
        }
        kel__cfg_drop_data(file.data);
    }
    kel__cfg_set_report_sink(previous);
    g_text = nullptr;
    return text;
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

    if (parse_once(path, attr, true) != parse_once(path, attr, false)) std::abort();
    return 0;
}
