// kel_locator.cpp - large-object locators: emptying a locator, its bytes
// to and from hexadecimal text, the deep copy of a locator, and its
// prefetched chunks as text, image bytes or UTF-16.
//
// A locator (kel_locator.h) is valid while its magic word is -779; no
// member reads past that word of a record that lacks it.  Its byte array
// holds byte_count opaque bytes (0 to 65535).  Its chunks are a singly
// linked chain of {next, length, data}; the chain's data read in order is
// the prefetched part of the object.
//
// The chunk members write each chunk straight into the caller's
// destination.  Chunk boundaries carry no meaning: a character (a
// multibyte character of the source's set, a UTF-16 unit) that one chunk
// ends inside is joined with the rest of it from the following chunks in a
// few bytes of stack and converted whole, empty chunks are skipped, and
// termination and padding are applied once, to the whole result, so that
// the result is that of the whole text in one chunk.  All work happens on
// local copies of the caller's formats.
//
// The members are the KEL_LOC_MEMBER rows of kel_members.def.

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "conv/kel_finish.h"
#include "intl/kel_intl_attr.h"
#include "kel_conv.h"
#include "kel_ctype.h"
#include "kel_internal.h"
#include "kel_locator.h"
#include "kel_utf.h"
#include "tbxintl.h"

KEL_SOURCE_PATH("generic\\src\\kel_locator")

static_assert(sizeof(kel_locator) == 48);
static_assert(offsetof(kel_locator, byte_count) == 8);
static_assert(offsetof(kel_locator, bytes) == 16);
static_assert(offsetof(kel_locator, opaque32) == 24);
static_assert(offsetof(kel_locator, first_chunk) == 32);
static_assert(offsetof(kel_locator, opaque64) == 40);
static_assert(sizeof(kel_locator_chunk) == 24);
static_assert(offsetof(kel_locator_chunk, length) == 8);
static_assert(offsetof(kel_locator_chunk, data) == 16);

namespace kel::loc {

enum class Rule { Hex, Fill, Copy, Text, Image, Unitext };

constexpr bool in_set(uint64_t set, kel_datatype t) { return t >= 0 && t < 64 && (set >> t & 1) != 0; }

constexpr kel_datatype kTypeBin = 1;
constexpr kel_datatype kTypeText = 0;
constexpr kel_datatype kTypeUnichar = 25;
constexpr int32_t kMaxBytes = 65535;  // a locator's byte count is 16 bits
constexpr uint32_t kFinishFlags = KEL_FMT_NULLTERM | KEL_FMT_PADZERO | KEL_FMT_PADBLANK;

bool valid(const kel_locator *loc) { return loc->magic == KEL_LOCATOR_MAGIC; }

// ---- Walking the chunks by whole characters -------------------------------

// The chain's data as a sequence of pieces, each ending on a character
// boundary of the text the chain holds: the whole characters of a chunk
// are one piece, read in place; a character that runs into the following
// chunks is gathered into `join_` and is a piece of its own.  Empty chunks
// yield nothing.  A character cut by the end of the data is as long as
// what remains of it.
class Pieces {
  public:
    // attr: the character attributes of the text (null: single-byte);
    // utf16: the text is UTF-16 units of two bytes; stop_at_nul: the text
    // ends after its first one-byte NUL character (the quoted copy into a
    // terminated destination stops there).
    Pieces(const kel_locator_chunk *first, const kel_char_attrib *attr, bool utf16, bool stop_at_nul)
        : chunk_(first), utf16_(utf16), stop_at_nul_(stop_at_nul && !utf16),
          lentable_(attr != nullptr && attr->attrib[0] > 1 ? attr->lentable : nullptr) {}

    // The next piece, or false after the last.
    bool next(const uint8_t **piece, int32_t *len) {
        skip_empty();
        if (chunk_ == nullptr) return false;
        const auto *data = static_cast<const uint8_t *>(chunk_->data);
        const int32_t end = chunk_->length;
        int32_t pos = offset_;
        if (!utf16_ && lentable_ == nullptr) {
            pos = end;
            if (stop_at_nul_) {
                const void *nul = std::memchr(data + offset_, 0, size_t(end - offset_));
                if (nul != nullptr) pos = end_at(int32_t(static_cast<const uint8_t *>(nul) - data) + 1);
            }
        } else if (utf16_) {
            pos += (end - pos) & ~1;
        } else {
            while (pos < end) {
                if (stop_at_nul_ && data[pos] == 0) {
                    pos = end_at(pos + 1);
                    break;
                }
                const int32_t w = width(chunk_, pos);
                if (w > end - pos) break;
                pos += w;
            }
        }
        if (pos > offset_) {
            *piece = data + offset_;
            *len = pos - offset_;
            offset_ = pos;
            if (ended_) chunk_ = nullptr;
            return true;
        }
        // The character at the cursor runs past this chunk: gather it.
        const int32_t w = width(chunk_, offset_);
        int32_t got = 0;
        while (got < w) {
            skip_empty();
            if (chunk_ == nullptr) break;
            const int32_t take = std::min(w - got, chunk_->length - offset_);
            std::memcpy(join_ + got, static_cast<const uint8_t *>(chunk_->data) + offset_, size_t(take));
            got += take;
            offset_ += take;
        }
        *piece = join_;
        *len = got;
        return got > 0;
    }

  private:
    // Ends the text at `pos` of the current chunk.
    int32_t end_at(int32_t pos) {
        ended_ = true;
        return pos;
    }

    void skip_empty() {
        while (chunk_ != nullptr && offset_ >= chunk_->length) {
            chunk_ = chunk_->next;
            offset_ = 0;
        }
    }

    // The byte at `ahead` bytes after (c, pos) in the chain, or -1 past
    // the end of the data.
    static int32_t peek(const kel_locator_chunk *c, int32_t pos, int32_t ahead) {
        pos += ahead;
        while (c != nullptr && pos >= c->length) {
            pos -= c->length;
            c = c->next;
        }
        return c != nullptr ? static_cast<const uint8_t *>(c->data)[pos] : -1;
    }

    // The length of the character that starts at (c, pos) by the text's
    // rules, cut to what the data still holds: two bytes a UTF-16 unit;
    // else the low four bits of the lead byte's entry (0 counts as 1),
    // four for a two-byte lead followed by an ASCII digit in a set that
    // marks the four-byte rule.
    int32_t width(const kel_locator_chunk *c, int32_t pos) const {
        int32_t w = 2;
        if (!utf16_) {
            const auto lead = static_cast<uint8_t>(peek(c, pos, 0));
            w = lentable_[lead] & 0x0F;
            if (w == 0) w = 1;
            if (w == 2 && (lentable_[255] >> 4) == 0x0F) {
                const int32_t b = peek(c, pos, 1);
                if (b >= 0 && kel_isdigit(static_cast<unsigned char>(b))) w = 4;
            }
        }
        int32_t have = 1;
        while (have < w && peek(c, pos, have) >= 0) ++have;
        return have;
    }

    const kel_locator_chunk *chunk_;
    int32_t offset_ = 0;
    bool utf16_;
    bool stop_at_nul_;
    bool ended_ = false;
    const uint8_t *lentable_;
    uint8_t join_[16]{};  // one character: at most 15 bytes
};

// ---- One piece into the destination -------------------------------------

// A piece of UTF-16 text copied with validation: 1; -113 when the room ran
// out (the units that fitted copied); -115 at a unit U+FFFE or U+FFFF or
// a trailing odd byte (the units before it copied).
int32_t copy_utf16(const uint8_t *piece, int32_t len, uint8_t *dst, int32_t room, int32_t *written) {
    uint32_t out = 0;
    const uint32_t flags = kel__fou_utf16_to_utf16(piece, uint32_t(len), dst, uint32_t(room), nullptr, &out, nullptr);
    *written = int32_t(out);
    if ((flags & 4) != 0) return KEL_E_NOCHARCONV;
    if ((flags & 2) != 0) return KEL_E_TRUNCATED;
    return PV_SUCCEED;
}

// The prefetched chunks as character text (keln_chartochar, chunk by
// chunk) or UTF-16 (the validating copy, chunk by chunk), terminated and
// padded once at the end as the destination asks.
int32_t chunks_to_text(kel_context *ctx, const kel_datafmt *src_fmt, const kel_locator *loc,
                       const kel_datafmt *dst_fmt, uint8_t *dst, int32_t *result_len, bool utf16) {
    const int32_t room = dst_fmt->maxlength;
    kel_datafmt chunk_fmt = *src_fmt;
    chunk_fmt.datatype = utf16 ? kTypeUnichar : kTypeText;
    const uint32_t nul_stop = KEL_FMT_QUOTES | KEL_FMT_NULLTERM;
    Pieces pieces(loc->first_chunk, utf16 ? nullptr : kel::intl::charattr(ctx, &chunk_fmt), utf16,
                  (dst_fmt->format & nul_stop) == nul_stop);
    const uint8_t *piece = nullptr;
    int32_t len = 0;
    if (!pieces.next(&piece, &len)) {
        // Nothing prefetched: empty text.
        if (room >= (utf16 ? 2 : 1)) std::memset(dst, 0, utf16 ? 2 : 1);
        *result_len = 0;
        return PV_SUCCEED;
    }
    if (room == 0) {
        // No room at all: cut, and nothing to terminate or pad.
        *result_len = 0;
        return KEL_E_TRUNCATED;
    }
    kel_datafmt piece_fmt = *dst_fmt;
    piece_fmt.format &= ~kFinishFlags;  // quote doubling stays
    int32_t total = 0;
    int32_t code = PV_SUCCEED;
    do {
        int32_t written = 0;
        if (utf16) {
            code = copy_utf16(piece, len, dst + total, room - total, &written);
        } else {
            chunk_fmt.maxlength = len;
            piece_fmt.maxlength = room - total;
            code = keln_chartochar(ctx, &chunk_fmt, piece, &piece_fmt, dst + total, &written);
        }
        total += std::max(written, 0);
    } while (code == PV_SUCCEED && pieces.next(&piece, &len));
    *result_len = total;
    if (code != PV_SUCCEED && code != KEL_E_TRUNCATED) return code;

    // Termination and padding of the whole result.
    int32_t finish = PV_SUCCEED;
    if (utf16) {
        if (total == room && (dst_fmt->format & KEL_FMT_NULLTERM) != 0 && room >= 2) {
            std::memset(dst + ((room - 2) & ~1), 0, 2);
            return KEL_E_TRUNCATED;
        }
        finish = kel__unichar_result_finish(total, dst_fmt, dst, result_len);
    } else {
        const bool quotes = (dst_fmt->format & KEL_FMT_QUOTES) != 0;  // every chunk's quotes doubled
        finish = kel::finish::char_result(total, dst_fmt, dst, result_len, kel::intl::charattr(ctx, dst_fmt),
                                          quotes ? kel::finish::kQuote : kel::finish::kNoQuote);
    }
    if (finish == KEL_E_OVERFLOW) return KEL_E_TRUNCATED;  // the terminator took the last character
    return finish != PV_SUCCEED ? finish : code;
}

// ---- The rules -----------------------------------------------------------

// Locator bytes as hexadecimal text.
int32_t hex(kel_context *ctx, const kel_datafmt *src_fmt, const kel_locator *loc, const kel_datafmt *dst_fmt,
            void *dst, int32_t *result_len) {
    if (loc->byte_count == 0) {
        if (dst_fmt->maxlength >= 1) *static_cast<char *>(dst) = '\0';
        *result_len = 0;
        return PV_SUCCEED;
    }
    kel_datafmt bin_fmt = *src_fmt;
    bin_fmt.datatype = kTypeBin;
    bin_fmt.maxlength = loc->byte_count;
    return keln_bintochar(ctx, &bin_fmt, loc->bytes, dst_fmt, dst, result_len);
}

// Hexadecimal text into a cleared locator.
int32_t fill(kel_context *ctx, const kel_datafmt *src_fmt, const void *src, const kel_datafmt *dst_fmt,
             kel_locator *loc, int32_t *result_len) {
    if (kel__locator_clear(loc) == 0) return KEL_TRACE(PV_FAIL);
    const int64_t text_len = src_fmt->maxlength;
    const int64_t n = (text_len + 1) / 2;  // two digits a byte, an odd first digit alone
    if (text_len < 0 || n > kMaxBytes) return KEL_TRACE(KEL_E_OVERFLOW);
    auto *bytes = static_cast<uint8_t *>(keln_malloc(size_t(n)));
    if (bytes == nullptr) return KEL_TRACE(PV_MEM_ERROR);
    loc->bytes = bytes;
    loc->datatype = dst_fmt->datatype;
    kel_datafmt bin_fmt = *dst_fmt;
    bin_fmt.datatype = kTypeBin;
    bin_fmt.maxlength = int32_t(n);
    const int32_t rc = keln_chartobin(ctx, src_fmt, src, &bin_fmt, bytes, result_len);
    // A failed fill leaves the array attached, with no bytes counted.
    if (rc != PV_SUCCEED) return KEL_TRACE(rc);
    // Blanks and a 0x prefix give fewer bytes than half the text: count
    // only those written.
    loc->byte_count = uint16_t(std::clamp<int64_t>(*result_len, 0, n));
    return PV_SUCCEED;
}

// Frees a chain of chunk records (with the data of the chunks this file
// made, which share their record's block).
void free_chain(kel_locator_chunk *c) {
    while (c != nullptr) {
        kel_locator_chunk *next = c->next;
        keln_free(c);
        c = next;
    }
}

// A deep copy into a cleared locator of the same datatype.
int32_t copy(const kel_datafmt *src_fmt, const kel_locator *from, const kel_datafmt *dst_fmt, kel_locator *to) {
    kel__locator_clear(to);
    if (src_fmt->datatype != dst_fmt->datatype) return KEL_TRACE(PV_FAIL);
    if (from->byte_count > 0) {
        KEL_EXPECT_PTR(from->bytes, PV_FAIL);
        void *bytes = keln_calloc(1, from->byte_count);
        if (bytes == nullptr) return KEL_TRACE(PV_MEM_ERROR);
        std::memcpy(bytes, from->bytes, from->byte_count);
        to->bytes = bytes;
    }
    to->byte_count = from->byte_count;
    to->datatype = from->datatype;
    to->opaque64 = from->opaque64;
    to->opaque32 = from->opaque32;
    kel_locator_chunk **link = &to->first_chunk;
    for (const kel_locator_chunk *c = from->first_chunk; c != nullptr; c = c->next) {
        KEL_EXPECT(c->length >= 0, PV_FAIL);
        // The record and its data in one block: clearing frees both.
        auto *made = static_cast<kel_locator_chunk *>(keln_calloc(1, sizeof(kel_locator_chunk) + size_t(c->length)));
        if (made == nullptr) {
            free_chain(to->first_chunk);
            to->first_chunk = nullptr;
            return KEL_TRACE(PV_MEM_ERROR);
        }
        made->length = c->length;
        if (c->length > 0) {
            made->data = made + 1;
            std::memcpy(made->data, c->data, size_t(c->length));
        }
        *link = made;
        link = &made->next;
    }
    return PV_SUCCEED;
}

// Prefetched image bytes in order, cut at the room.
int32_t image(const kel_locator *loc, const kel_datafmt *dst_fmt, uint8_t *dst, int32_t *result_len) {
    const int32_t room = dst_fmt->maxlength;
    *result_len = 0;
    if (loc->first_chunk == nullptr) return PV_SUCCEED;
    int32_t written = 0;
    for (const kel_locator_chunk *c = loc->first_chunk; c != nullptr; c = c->next) {
        KEL_EXPECT(c->length >= 0, KEL_E_DOMAIN);
        const int32_t n = std::min(c->length, room - written);
        if (n > 0) std::memcpy(dst + written, c->data, size_t(n));
        written += n;
        *result_len = written;
        if (n < c->length) return KEL_E_TRUNCATED;
    }
    return kel__bin_result_pad(written, dst_fmt, dst, result_len);
}

template <Rule R, uint64_t Sources, uint64_t Dsts>
int32_t run(kel_context *ctx, const kel_datafmt *src_fmt, const void *src, const kel_datafmt *dst_fmt, void *dst,
            int32_t *result_len) {
    KEL_EXPECT_PTR(ctx, KEL_E_DOMAIN);
    KEL_EXPECT_PTR(src_fmt, KEL_E_DOMAIN);
    KEL_EXPECT_PTR(src, KEL_E_DOMAIN);
    KEL_EXPECT_PTR(dst_fmt, KEL_E_DOMAIN);
    KEL_EXPECT_PTR(dst, KEL_E_DOMAIN);
    KEL_EXPECT_PTR(result_len, KEL_E_DOMAIN);
    KEL_EXPECT(in_set(Sources, src_fmt->datatype), KEL_E_DOMAIN);
    KEL_EXPECT(in_set(Dsts, dst_fmt->datatype), KEL_E_DOMAIN);
    if constexpr (R == Rule::Fill) {
        return fill(ctx, src_fmt, src, dst_fmt, static_cast<kel_locator *>(dst), result_len);
    } else {
        const auto *from = static_cast<const kel_locator *>(src);
        if constexpr (R == Rule::Copy) {
            // A source that is no locator: nothing read, nothing touched.
            if (!valid(from)) return KEL_TRACE(PV_FAIL);
            auto *to = static_cast<kel_locator *>(dst);
            KEL_EXPECT(valid(to), PV_FAIL);
            return copy(src_fmt, from, dst_fmt, to);
        } else {
            if (!valid(from)) {
                *result_len = 0;
                return KEL_TRACE(PV_FAIL);
            }
            KEL_EXPECT(dst_fmt->maxlength >= 0, KEL_E_DOMAIN);
            auto *out = static_cast<uint8_t *>(dst);
            if constexpr (R == Rule::Hex) return hex(ctx, src_fmt, from, dst_fmt, dst, result_len);
            if constexpr (R == Rule::Image) return image(from, dst_fmt, out, result_len);
            if constexpr (R == Rule::Text) return chunks_to_text(ctx, src_fmt, from, dst_fmt, out, result_len, false);
            if constexpr (R == Rule::Unitext)
                return chunks_to_text(ctx, src_fmt, from, dst_fmt, out, result_len, true);
        }
    }
}

}  // namespace kel::loc

// End of public API. Implementation details follow.

extern "C" KEL_API int32_t kel__locator_clear(kel_locator *loc) {
    if (loc == nullptr || !kel::loc::valid(loc)) return PV_FAIL;
    loc->datatype = 0;
    loc->byte_count = 0;
    loc->opaque32 = 0;
    loc->opaque64 = 0;
    kel::loc::free_chain(loc->first_chunk);
    loc->first_chunk = nullptr;
    keln_free(loc->bytes);
    loc->bytes = nullptr;
    return PV_SUCCEED;
}

#ifndef KEL_MEMBER_VIS_EXPORTED
#define KEL_MEMBER_VIS_EXPORTED KEL_API
#define KEL_MEMBER_VIS_TABLE_ONLY
#endif
#define KEL_LOC_MEMBER(name, rule, sources, dsts, exported)                                                  \
    extern "C" KEL_MEMBER_VIS_##exported int32_t name(kel_context *ctx, const kel_datafmt *src_fmt,          \
                                                      const void *src, const kel_datafmt *dst_fmt, void *dst, \
                                                      int32_t *result_len) {                                \
        return kel::loc::run<kel::loc::Rule::rule, (sources), (dsts)>(ctx, src_fmt, src, dst_fmt, dst,       \
                                                                      result_len);                          \
    }
#include "conv/kel_members.def"
#undef KEL_LOC_MEMBER
