// Fuzzes the locator members over random chains of chunks.  Input: byte 0
// picks the member, byte 1 the room, byte 2 the destination flags, byte 3
// the character set of the text (single-byte, double-byte, double-byte
// with the four-byte rule); the rest is the chunks, each a length byte
// (0 to 16) and that many data bytes.  Every chunk's data and the
// destination are exact-size heap blocks, so a read or write past one is
// caught.
//
// Properties: a result length lies within the room; the chunks as text or
// UTF-16 give the result of their joined data in one chunk (the text one
// that of keln_chartochar on the joined text); a copy holds the source's
// data; a filled locator counts no more bytes than the text can give;
// every block the members make is released (the leak checker of the
// sanitizer build).

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kel_conv.h"
#include "kel_intl.h"
#include "kel_locator.h"
#include "tbxintl.h"

namespace {

kel_conv_fn cell(int row, int col) {
    const kel_conv_cell *table = nullptr;
    uint32_t dim = 0;
    kel__conv_builtin_table(&table, &dim);
    return table[row * int(dim) + col].fn;
}

struct Set {
    uint8_t lentable[256]{};
    kel_char_attrib attr{};
    kel_chardesc_node node{};
    kel_intl_entry entry{};
    kel_locale loc{};
    explicit Set(int kind) {
        for (int b = 0x81; b <= 0xFE; ++b) lentable[b] = 2;
        if (kind == 2) lentable[255] = 0xF1;
        attr.attrib[0] = kind == 0 ? 1 : 2;
        attr.lentable = kind == 0 ? nullptr : lentable;
        node.attrib = &attr;
        entry.charset = &node;
        loc.collate = loc.ctype = loc.message = loc.monetary = loc.numeric = loc.time = &entry;
    }
};

void require(bool ok) {
    if (!ok) std::abort();
}

void abandon(kel_locator *l) {
    for (kel_locator_chunk *c = l->first_chunk; c != nullptr; c = c->next) delete[] static_cast<uint8_t *>(c->data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4) return 0;
    static Set sets[3] = {Set(0), Set(1), Set(2)};
    const int member = data[0] % 6;
    const int32_t room = data[1] % 64;
    const uint32_t flags = data[2] & (KEL_FMT_NULLTERM | KEL_FMT_PADZERO | KEL_FMT_PADBLANK | KEL_FMT_QUOTES);
    Set &set = sets[data[3] % 3];
    kel_context ctx{};
    ctx.default_locale = &set.loc;

    // The chain, and its data joined.
    kel_locator src{};
    src.magic = KEL_LOCATOR_MAGIC;
    std::string joined;
    kel_locator_chunk **link = &src.first_chunk;
    for (size_t i = 4; i < size;) {
        const int32_t want = data[i] % 17;
        ++i;
        const int32_t n = std::min<int32_t>(want, int32_t(size - i));
        auto *c = static_cast<kel_locator_chunk *>(keln_malloc(sizeof(kel_locator_chunk)));
        c->next = nullptr;
        c->length = n;
        c->data = new uint8_t[size_t(n)];
        std::memcpy(c->data, data + i, size_t(n));
        joined.append(reinterpret_cast<const char *>(data + i), size_t(n));
        i += size_t(n);
        *link = c;
        link = &c->next;
    }
    std::vector<uint8_t> buf = std::vector<uint8_t>(size_t(room));
    uint8_t *dst = buf.empty() ? nullptr : buf.data();
    uint8_t none = 0;
    if (dst == nullptr) dst = &none;  // a room of 0: nothing may be written
    kel_datafmt sf{}, df{};
    df.maxlength = room;
    df.format = flags;
    int32_t rl = -7;

    switch (member) {
    case 0:
    case 2: {  // text, unitext: the chunks against the joined data
        const bool u16 = member == 2;
        src.datatype = sf.datatype = u16 ? 39 : 37;
        df.datatype = u16 ? 29 : 4;
        if (u16) df.format &= ~uint32_t(KEL_FMT_QUOTES);
        const kel_conv_fn fn = cell(u16 ? 39 : 37, u16 ? 29 : 4);
        const int32_t rc = fn(&ctx, &sf, &src, &df, dst, &rl);
        require(rl >= 0 && rl <= room);
        if (joined.empty()) break;
        std::vector<uint8_t> whole = std::vector<uint8_t>(buf.size());
        uint8_t wnone = 0;
        uint8_t *wdst = whole.empty() ? &wnone : whole.data();
        int32_t wrl = -7;
        int32_t wrc = 0;
        std::vector<uint8_t> text(joined.begin(), joined.end());
        if (u16) {
            kel_locator_chunk one{nullptr, int32_t(text.size()), text.data()};
            kel_locator w{};
            w.magic = KEL_LOCATOR_MAGIC;
            w.first_chunk = &one;
            wrc = fn(&ctx, &sf, &w, &df, wdst, &wrl);
        } else {
            kel_datafmt tf{};
            tf.maxlength = int32_t(text.size());
            wrc = keln_chartochar(&ctx, &tf, text.data(), &df, wdst, &wrl);
        }
        require(rc == wrc && rl == wrl && whole == buf);
        break;
    }
    case 1: {  // image
        src.datatype = sf.datatype = 38;
        df.datatype = 5;
        df.format &= ~uint32_t(KEL_FMT_PADBLANK);
        const int32_t rc = cell(38, 5)(&ctx, &sf, &src, &df, dst, &rl);
        require(rl >= 0 && rl <= room);
        require(rc == (int32_t(joined.size()) > room ? KEL_E_TRUNCATED : PV_SUCCEED));
        require(std::memcmp(dst, joined.data(), size_t(std::min<int32_t>(rl, int32_t(joined.size())))) == 0);
        break;
    }
    case 3: {  // the locator's bytes as hexadecimal text
        src.datatype = sf.datatype = 37;
        df.datatype = 0;
        src.byte_count = uint16_t(std::min<size_t>(joined.size(), 65535));
        src.bytes = keln_malloc(src.byte_count);
        if (src.byte_count > 0) std::memcpy(src.bytes, joined.data(), src.byte_count);
        keln_locatortochar(&ctx, &sf, &src, &df, dst, &rl);
        require(rl >= 0 && rl <= room);
        break;
    }
    case 4: {  // hexadecimal text into a locator
        if (joined.empty()) break;
        std::vector<uint8_t> text(joined.begin(), joined.end());
        sf.datatype = 0;
        sf.maxlength = int32_t(text.size());
        df.datatype = 38;
        kel_locator to{};
        to.magic = KEL_LOCATOR_MAGIC;
        cell(0, 38)(&ctx, &sf, text.data(), &df, &to, &rl);
        require(to.byte_count <= (text.size() + 1) / 2);
        kel__locator_clear(&to);
        break;
    }
    default: {  // the deep copy
        src.datatype = sf.datatype = df.datatype = 39;
        kel_locator to{};
        to.magic = KEL_LOCATOR_MAGIC;
        if (keln_locatortolocator(&ctx, &sf, &src, &df, &to, &rl) == 1) {
            std::string copied;
            for (const kel_locator_chunk *c = to.first_chunk; c != nullptr; c = c->next)
                if (c->length > 0) copied.append(static_cast<const char *>(c->data), size_t(c->length));
            require(copied == joined);
        }
        kel__locator_clear(&to);
        break;
    }
    }
    abandon(&src);
    kel__locator_clear(&src);
    return 0;
}
