// Fuzzes the readers of the monetary and numeric category files: the input
// is read as a money file and again as a numeric file.  Properties checked:
// no crash; the result is 1 with one record chained, its texts terminated
// inside their fields and its numbers single digits, or -301 with a reader's
// failure code in the context and nothing chained; the drops free every
// record (the sanitizer build's leak checker sees the rest).

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "kel_context.h"
#include "kel_intl.h"
#include "kel_intlcat.h"
#include "tbxintl.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

template <size_t N>
bool terminated(const char (&text)[N]) {
    return std::memchr(text, '\0', N) != nullptr;
}

std::string scratch_path() {
    static const std::string path = "/tmp/catfile_fuzz." + std::to_string(getpid());
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string path = scratch_path();
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);

    kel_intl_globals g{};
    kel_context ctx{};
    ctx.intl_globals = &g;
    for (int money = 0; money < 2; ++money) {
        intl_reader reader;
        if (intl_open(path.c_str(), &reader) != INTL_OK) break;
        void *record = nullptr;
        ctx.last_reader_error = 0;
        const int32_t rc = money ? kel__intl_mon_load(&ctx, &reader, nullptr, &record)
                                 : kel__intl_num_load(&ctx, &reader, nullptr, &record);
        intl_close(&reader);
        void *chain = money ? g.monetary_records : g.numeric_records;
        if (rc == 1) {
            check(record != nullptr && record == chain);
            if (money) {
                const auto *r = static_cast<const kel_intl_monrec *>(record);
                check(terminated(r->currency) && terminated(r->symbol) && terminated(r->decimal) &&
                      terminated(r->group));
                check(r->currency[0] != '\0' && r->symbol[0] != '\0' && r->decimal[0] != '\0');
                check(r->fraction >= 0 && r->fraction <= 9);
            } else {
                const auto *r = static_cast<const kel_intl_numrec *>(record);
                check(terminated(r->decimal) && terminated(r->group) && r->decimal[0] != '\0');
                check(r->grouping[0] >= 0 && r->grouping[0] <= 9 && r->grouping[1] >= 0 && r->grouping[1] <= 9);
            }
        } else {
            check(rc == -301 || rc == -1);
            check(record == nullptr && chain == nullptr);
            if (rc == -301) check(ctx.last_reader_error < 0);
        }
    }
    keln_intl_mon_drop(&ctx);
    keln_intl_num_drop(&ctx);
    check(g.monetary_records == nullptr && g.numeric_records == nullptr);
    std::remove(path.c_str());
    return 0;
}
