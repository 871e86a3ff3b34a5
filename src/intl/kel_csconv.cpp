// kel_csconv.cpp - conversion of text between the character sets of two
// locales, its two UTF-8 legs, growth factors and the character-set table.
//
// A conversion tries, in order: a plain copy (both sides share a
// character-set description), the caller's routine registered for the pair
// of identifiers, a copy of pure 7-bit text (only between sets that hold
// ASCII in 0x00 to 0x7F, holds_ascii below), and the Unicode library
// (tbxunic.h): source bytes to UTF-16, UTF-16 to the destination set.  The
// set of a description is the charset id of its kel_char_attrib (a null
// descriptor is the built-in code page 850 one); kel_charset_table maps
// it to the library's id.
//
// Lengths: texts carry their byte lengths (len_bytes, int32_t, 0 or more);
// a kel_varchar holds at most 256.  Rooms are destination bytes.  Every
// cut keeps whole characters: a plain copy by the description's length
// table, UTF-8 by its lead bytes, the library by its own converters (which
// also close a stateful set's shift state).  The roads through UTF-16 and
// into UTF-8 go a piece at a time through buffers of a fixed size on the
// stack (kel_cspieces.h), so that their cost grows with the text and their
// memory does not; a single-byte set goes through tables of its own, read
// once from its converter, and two single-byte sets through one table
// composed of theirs.  The road of the process-wide handle and the
// from-UTF-8 leg take temporary buffers of the text's size from
// keln_malloc, which go on every exit; handles a call opens are released
// before it returns; the process-wide handle is never released here.
//
// Handles: every thread keeps its own, one a row of the table and way,
// opened on first use and freed when the thread ends (ThreadHandles).
// They are private handles, which take no lock, so threads converting one
// set never wait on each other.  Every conversion starts from the
// converter's initial state, and a handle's settings (the engine's
// substitutes, on the way out of UTF-16) are made once when it is opened
// and never changed, so a kept handle converts as a handle opened for the
// call would.  The roads that take them: through UTF-16 between two sets,
// into UTF-8, and the short roads between a set and UTF-16
// (kel_csconv_internal.h).  The from-UTF-8 leg opens its handle for the
// call, as it is told the installation's table directory each time.
//
// Which sets hold ASCII in 0x00 to 0x7F (and so take the 7-bit copy) is
// asked once per set of the Unicode library, which finds it from the
// set's own table; the handles of a set that holds ASCII read and write
// those bytes as ASCII wherever they stand, so the 7-bit copy and the
// converter agree.  A set without a converter is decided by its
// description.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>

#include "kel_charattr.h"
#include "kel_csconv.h"
#include "kel_csconv_internal.h"
#include "kel_cspieces.h"
#include "kel_internal.h"
#include "kel_mbrules.h"
#include "kel_path.h"
#include "kel_userconv.h"
#include "kel_varlen.h"
#include "tbxintl.h"
#include "tbxunic.h"

KEL_SOURCE_PATH("generic\\src\\kel_csconv")

static_assert(sizeof(kel_varchar) == 258 && offsetof(kel_varchar, str) == 2);
static_assert(offsetof(uniconv_request, table_kind) == 8);

// The character sets: charset id, name, name length, Unicode-library id.
extern "C" KEL_API const kel_charset_entry kel_charset_table[KEL_CHARSET_TABLE_ROWS] = {
    {0, "ascii_8", 7, 0},
    {1, "iso_1", 5, 1},
    {2, "cp850", 5, 2},
    {3, "cp437", 5, 3},
    {4, "roman8", 6, 4},
    {5, "mac", 3, 5},
    {6, "decmcs", 6, -3},
    {7, "ebcdic", 6, -3},
    {8, "iso646", 6, 0},
    {9, "cp860", 5, 860},
    {10, "cp863", 5, 863},
    {11, "ascii_7", 7, 0},
    {12, "teletex", 7, -3},
    {13, "cp1252", 6, 1252},
    {14, "iso15", 5, 21},
    {15, "cp861", 5, 861},
    {16, "iso6937", 7, -3},
    {20, "iso88592", 8, 12},
    {21, "cp852", 5, 852},
    {22, "cp1250", 6, 1250},
    {23, "mac_ee", 6, 27},
    {24, "mac_croat", 9, -3},
    {25, "mac_ice", 7, -3},
    {26, "mac_rom", 7, -3},
    {27, "mac_ukr", 7, -3},
    {29, "cp273", 5, 273},
    {30, "cp1257", 6, 1257},
    {31, "iso13", 5, 42},
    {32, "cp280", 5, 280},
    {33, "cp284", 5, 284},
    {34, "cp285", 5, 285},
    {35, "cp297", 5, 297},
    {36, "cp277", 5, 277},
    {37, "cp775", 5, 775},
    {38, "cp870", 5, 870},
    {39, "cp871", 5, -3},
    {40, "iso88593", 8, 19},
    {41, "iso88594", 8, 20},
    {42, "iso10", 5, 18},
    {43, "cp865", 5, 865},
    {44, "cp1122", 6, -3},
    {45, "cp278", 5, 278},
    {46, "cp921", 5, 921},
    {47, "cp922", 5, -3},
    {48, "cp1123", 6, -3},
    {49, "cp1124", 6, -3},
    {50, "iso88595", 8, 13},
    {51, "cp855", 5, 855},
    {52, "cp866", 5, 866},
    {53, "cp1251", 6, 1251},
    {54, "cp880", 5, -3},
    {55, "koi8", 4, 32},
    {56, "mac_cyr", 7, 26},
    {57, "cp1025", 6, -3},
    {58, "cp1112", 6, -3},
    {59, "mac_farsi", 9, -3},
    {60, "iso88596", 8, 14},
    {61, "arabic8", 7, -3},
    {62, "cp1256", 6, 1256},
    {63, "mac_arab", 8, -3},
    {64, "ibm420", 6, -3},
    {65, "ibm918", 6, -3},
    {66, "cp864", 5, 864},
    {67, "cp868", 5, -3},
    {68, "cp1097", 6, -3},
    {69, "cp1098", 6, -3},
    {70, "iso88597", 8, 15},
    {71, "greek8", 6, 30},
    {72, "cp869", 5, 869},
    {73, "cp1253", 6, 1253},
    {74, "macgrk2", 7, -3},
    {75, "macgreek", 8, 28},
    {76, "cp737", 5, 737},
    {77, "cp875", 5, 875},
    {80, "iso88598", 8, 16},
    {81, "cp1255", 6, 1255},
    {82, "mac_hebr", 8, -3},
    {83, "hebrew8", 7, -3},
    {84, "cp856", 5, 856},
    {85, "cp424", 5, 424},
    {86, "cp862", 5, 862},
    {90, "iso88599", 8, 17},
    {91, "turkish8", 8, 31},
    {92, "cp1254", 6, 1254},
    {93, "cp857", 5, 857},
    {94, "macturk", 7, 29},
    {95, "cp1026", 6, 1026},
    {100, "tis620", 6, 33},
    {101, "cp874", 5, 874},
    {102, "macthai", 7, 41},
    {103, "cp838", 5, -3},
    {104, "ibm874", 6, -3},
    {110, "cp037", 5, 37},
    {111, "cp500", 5, 500},
    {112, "cp1047", 6, 1047},
    {120, "cp1258", 6, 1258},
    {125, "cp942", 5, -3},
    {126, "cp290", 5, 290},
    {128, "cp930", 5, 930},
    {129, "cp930yen", 8, 3000},
    {130, "cp1006", 6, 1006},
    {131, "cp5026", 6, 5026},
    {132, "cp5026yen", 9, 3002},
    {133, "cp939", 5, 939},
    {134, "cp939yen", 8, 3001},
    {136, "cp5035", 6, 5035},
    {137, "cp5035yen", 9, 3003},
    {138, "cp954", 5, 954},
    {139, "cp33722", 7, -3},
    {140, "eucjis", 6, 49},
    {141, "sjis", 4, 50},
    {142, "deckanji", 8, 8},
    {143, "jis", 3, -3},
    {144, "cp932", 5, 932},
    {145, "cp932ms", 7, 11},
    {150, "eucksc", 6, 36},
    {151, "kscpack", 7, -3},
    {152, "cp934", 5, -3},
    {153, "korea15", 7, -3},
    {154, "cp949", 5, 949},
    {155, "cp933", 5, 933},
    {160, "euccns", 6, 9},
    {161, "big5", 4, 34},
    {168, "big5hk", 6, 47},
    {162, "cp938", 5, -3},
    {163, "roc15", 5, -3},
    {164, "cns", 3, -3},
    {165, "cp950", 5, 950},
    {166, "cp964", 5, -3},
    {167, "cp937", 5, 937},
    {170, "eucgb", 5, 10},
    {171, "cp936", 5, 936},
    {172, "gb80", 4, -3},
    {173, "gb18030", 7, 48},
    {175, "cp935", 5, 935},
    {176, "cp1381", 6, -3},
    {177, "cp1383", 6, -3},
    {180, "iso5426", 7, -3},
    {181, "blecs", 5, -3},
    {182, "alacs", 5, -3},
    {183, "iso5427", 7, -3},
    {184, "iso5428", 7, -3},
    {185, "iso6438", 7, -3},
    {190, "utf8", 4, -4},
    {191, "ucs2", 4, -3},
    {192, "utf16", 5, -1},
    {193, "opoce", 5, -3},
    {194, "ucs4", 4, -3},
    {195, "mac_sym", 7, -3},
    {196, "mac_ding", 8, -3},
    {199, "cp1046", 6, -3},
    {200, "iso14", 5, 43},
    {201, "cp1140", 6, 1140},
    {202, "cp1141", 6, 1141},
    {203, "cp1142", 6, 1142},
    {204, "cp1143", 6, 1143},
    {205, "cp1144", 6, 1144},
    {206, "cp1145", 6, 1145},
    {207, "cp1146", 6, 1146},
    {208, "cp1147", 6, 1147},
    {209, "cp1148", 6, 1148},
    {210, "cp1149", 6, 1149},
    {211, "cp420", 5, 420},
    {197, "cp858", 5, 858},
    {213, "cp871v1", 7, 871},
    {214, "cp874ibm", 8, 46},
    {215, "cp923", 5, 923},
    {216, "mac_euro", 8, 45},
    {217, "rcsu", 4, -5},
    {218, "roman9", 6, 44},
    {87, "kz1048", 6, 54},
    {255, "tbxchar", 7, -3},
};

namespace {

// The process-wide conversion handle (a uniconv_handle), set by the caller.
std::atomic<uniconv_handle *> g_persistent{nullptr};

// The most a caller's room is taken for: one byte more must still fit.
constexpr int32_t kMaxRoom = std::numeric_limits<int32_t>::max() - 1;
// The longest UTF-8 text the from-UTF-8 leg converts.
constexpr int32_t kMaxUtf8Len = 0x3FFFFFFE;

// A keln_malloc block of T, freed when it goes.
template <typename T>
class TempBuffer {
public:
    explicit TempBuffer(size_t count) : p_(static_cast<T *>(keln_malloc(count * sizeof(T)))) {}
    ~TempBuffer() { keln_free(p_); }
    TempBuffer(const TempBuffer &) = delete;
    TempBuffer &operator=(const TempBuffer &) = delete;
    T *get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T *p_;
};

// A handle this call opened (released when it goes), or the process-wide
// one (never released).
class Handle {
public:
    Handle() = default;
    ~Handle() {
        if (owned_) uniconv_HandleFree(h_);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    bool open(int32_t library_id) {
        owned_ = uniconv_HandleGet(library_id, &h_) == UNICONV_OK;
        if (!owned_) h_ = nullptr;
        return owned_;
    }
    bool open_u(int32_t library_id, uniconv_request *req, const unic_utf16 *dir) {
        owned_ = uniconv_HandleGetU(library_id, req, dir, 0, &h_) == UNICONV_OK;
        if (!owned_) h_ = nullptr;
        return owned_;
    }
    void borrow(uniconv_handle *h) { h_ = h; }
    uniconv_handle *get() const { return h_; }

private:
    uniconv_handle *h_ = nullptr;
    bool owned_ = false;
};

// What a path of the engine produced: its code, and the bytes it wrote
// into the destination, or -1 when it left the destination and the out
// length alone (the early failures).
struct Outcome {
    int32_t code;
    int32_t produced;
};
constexpr Outcome untouched(int32_t code) { return {code, -1}; }

const kel_char_attrib *attrib_of(const kel_chardesc_node *node) {
    return node != nullptr && node->attrib != nullptr ? node->attrib : kel_get_charattrib();
}

uint32_t charset_id_of(const kel_chardesc_node *node) { return attrib_of(node)->charset_id; }

// The row of each charset id below 256 whose library id a look-up takes:
// the first row of that id (-1: none), so that the sets of a conversion
// are found with one load each instead of a walk of the table.  Built on
// first use (a constant of the table, as the table itself).
const std::array<int16_t, 256> &rows_by_id() {
    static const std::array<int16_t, 256> rows = [] {
        std::array<int16_t, 256> r;
        r.fill(-1);
        for (size_t i = KEL_CHARSET_TABLE_ROWS; i-- > 0;)
            if (kel_charset_table[i].charset_id < 256) r[kel_charset_table[i].charset_id] = int16_t(i);
        return r;
    }();
    return rows;
}

// The row of a charset id below 256 whose library id the engine takes, or
// -1 (none, or an id the table walk finds).
int32_t row_of(uint32_t charset_id) { return charset_id < 256 ? rows_by_id()[charset_id] : -1; }

bool library_id_of(uint32_t charset_id, int32_t *library_id) {
    if (charset_id < 256) {
        const int32_t row = row_of(charset_id);
        if (row < 0) return false;
        *library_id = kel_charset_table[row].library_id;
        return true;
    }
    for (const kel_charset_entry &row : kel_charset_table) {
        if (row.charset_id == charset_id) {
            *library_id = row.library_id;
            return true;
        }
    }
    return false;
}

const kel_locale *locale_of(kel_context *ctx, const kel_datafmt *fmt) {
    return fmt->locale != nullptr ? fmt->locale : ctx->default_locale;
}

// The entry of a locale's slot for category 2 to 6 (others: ctype).
const kel_intl_entry *slot_of(const kel_locale *loc, int32_t category) {
    switch (category) {
        case KEL_LC_MESSAGE: return loc->message;
        case KEL_LC_MONETARY: return loc->monetary;
        case KEL_LC_NUMERIC: return loc->numeric;
        case KEL_LC_TIME: return loc->time;
        default: return loc->ctype;
    }
}

// The bytes of the whole characters of text within room, by the set's
// length table.
int32_t whole_prefix(const kel_char_attrib *attr, const char *text, int32_t room) {
    if (room <= 0) return 0;
    if (kel__mtyp_lentable(attr) == nullptr) return room;
    uint32_t whole = 0;
    keln_whole_char(attr, text, text + room, &whole, nullptr, nullptr, nullptr);
    return int32_t(whole);
}

// The bytes of the whole UTF-8 characters within room, for a text longer
// than room: a cut never leaves a lead byte without its continuation
// bytes.  text[room] is the first byte left out.
int32_t utf8_prefix(const char *text, int32_t room) {
    auto continuation = [&](int32_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
    int32_t n = room;
    for (int back = 0; n > 0 && back < 3 && continuation(n); ++back) --n;
    return continuation(n) ? room : n;  // more than three: not UTF-8, cut the bytes
}

// The 7-bit copy: the first byte of 128 or more ends it.
int32_t copy7bit(char *dst, int32_t room, const char *src, int32_t len, int32_t *out_len) {
    int32_t n = std::min(room, len);
    int32_t code = room < len ? KEL_E_TRUNCATED : PV_SUCCEED;
    // Find the first high byte eight bytes at a time.
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, src + i, 8);
        if (word & 0x8080808080808080ULL) break;
    }
    while (i < n && static_cast<unsigned char>(src[i]) < 0x80) ++i;
    if (i < n) {
        std::memmove(dst, src, size_t(i) + 1);  // that byte included
        *out_len = 0;
        return KEL_E_NOROUTE;
    }
    if (n > 0) std::memmove(dst, src, size_t(n));
    *out_len = n;
    return code;
}

// Copies text into the destination, cut to the room after a whole
// character (`cut` gives the prefix that fits).
template <typename Cut>
Outcome copy_text(const char *text, int32_t len, char *dst, int32_t room, Cut cut) {
    if (len <= room) {
        if (len > 0) std::memmove(dst, text, size_t(len));
        return {PV_SUCCEED, len};
    }
    int32_t n = cut(room);
    if (n > 0) std::memmove(dst, text, size_t(n));
    return {KEL_E_TRUNCATED, n};
}

// Source bytes into UTF-16 in a buffer of len + 1 units: the unit count
// (without the terminating zero) and whether the library cut it.
struct Utf16 {
    int32_t code;  // 1, or the engine's failure code
    int32_t units;
    bool cut;
};
Utf16 to_utf16(uniconv_handle *h, const char *text, int32_t len, unic_utf16 *buf, bool cut_allowed) {
    int32_t count = 0;
    int32_t r = uniconv_unistrFromS(h, buf, len + 1, text, len, &count);
    if (r == UNICONV_OK || r == UNICONV_OK_SUBST) return {PV_SUCCEED, count - 1, false};
    if (cut_allowed && r == UNICONV_E_CUT && count >= 2) return {PV_SUCCEED, count - 1, true};
    return {PV_FAIL, 0, false};
}

// UTF-16 into the handle's set in a buffer of cap bytes: code 1 or -113
// and the bytes written, or 0 and none.
Outcome from_utf16(uniconv_handle *h, const unic_utf16 *u16, int32_t units, char *out, int32_t cap, bool cut) {
    int32_t count = 0;
    int32_t r = uniconv_unistrToS(h, out, cap, u16, units, &count);
    if (r == UNICONV_OK || r == UNICONV_OK_SUBST) return {cut ? KEL_E_TRUNCATED : PV_SUCCEED, count - 1};
    if (r == UNICONV_E_NOROOM || r == UNICONV_E_NOROOM2) return {KEL_E_TRUNCATED, count - 1};
    return {PV_FAIL, 0};
}

// The calling thread's handles, one a row of the table and way (null until
// first used): into UTF-16 as opened, and out of it with the engine's
// substitutes set, as its road through UTF-16 sets them.  A handle that
// cannot be opened is not kept, and a later call tries again.  Memory
// grows with the sets a thread converts, and goes when the thread ends.
//
// The rows are plain thread-local data, read with no guard; the first
// handle a thread opens arms a thread-local releaser, whose destructor
// closes them when the thread ends.
class ThreadHandles {
public:
    uniconv_handle *to_utf16(size_t row) { return kept(to_, row, false); }
    uniconv_handle *from_utf16(size_t row) { return kept(from_, row, true); }
    // Closes every handle kept (the thread is ending).
    void release() {
        for (Row *handles : {&to_, &from_}) {
            for (uniconv_handle *&h : *handles) {
                uniconv_HandleFree(h);
                h = nullptr;
            }
        }
    }

private:
    using Row = std::array<uniconv_handle *, KEL_CHARSET_TABLE_ROWS>;
    static uniconv_handle *kept(Row &handles, size_t row, bool substitutes) {
        KEL_DEBUG_REQUIRE(row < handles.size());
        if (handles[row] != nullptr) [[likely]] return handles[row];
        return open(handles, row, substitutes);
    }
    [[gnu::noinline]] static uniconv_handle *open(Row &handles, size_t row, bool substitutes);
    Row to_;
    Row from_;
};
static_assert(std::is_trivially_destructible_v<ThreadHandles>);

thread_local constinit ThreadHandles t_handles{};

// Closes the thread's handles when the thread ends.
struct HandleReleaser {
    ~HandleReleaser() { t_handles.release(); }
};

uniconv_handle *ThreadHandles::open(Row &handles, size_t row, bool substitutes) {
    thread_local HandleReleaser releaser;  // armed on a thread's first handle
    (void)releaser;
    uniconv_handle *h = nullptr;
    if (uniconv_HandleGetPrivate(kel_charset_table[row].library_id, &h) != UNICONV_OK) return nullptr;
    if (substitutes) kel::intl::pieces::set_engine_substitutes(h);
    handles[row] = h;
    return h;
}

// Whether each set holds ASCII, by charset id, as its converter says:
// 0 not asked yet, kHolds, kNotAscii, or kNoConverter (its description
// decides).
constexpr uint8_t kHolds = 1, kNotAscii = 2, kNoConverter = 3;
std::array<std::atomic<uint8_t>, 256> g_ascii_by_id{};

// Whether a description reads 0x00 to 0x7F as ASCII: each of those bytes
// one character, the letters, digits and space where ASCII has them, and
// what it folds to ASCII unchanged, read by the rules the library's text
// walkers read a description with.  A description either says all of
// ASCII there or is plainly another code (EBCDIC), so these marks decide.
bool description_holds_ascii(const kel_char_attrib *a) {
    if (a->typemap == nullptr) return false;
    auto row = [a](uint32_t c) {  // upper, lower, class, flags
        const uint8_t byte = uint8_t(c);
        return kel::mb::typemap_row(a, &byte, 1);
    };
    for (uint32_t c = 'A'; c <= 'Z'; ++c) {
        const uint8_t *up = row(c), *low = row(c + 0x20);
        if (up[1] != c + 0x20 || (up[3] & KEL_TM_UPPER) == 0 || low[0] != c || (low[3] & KEL_TM_LOWER) == 0)
            return false;
    }
    for (uint32_t c = '0'; c <= '9'; ++c)
        if ((row(c)[3] & KEL_TM_DIGIT) == 0) return false;
    if ((row(' ')[3] & KEL_TM_SPACE) == 0) return false;
    for (uint32_t b = 0; b < 0x80; ++b) {
        const uint8_t byte = uint8_t(b);
        if (a->lentable != nullptr && (a->lentable[b] & 0x0F) != 1) return false;
        if (a->toascii != nullptr && b >= 0x20 && b < 0x7F && kel::mb::ascii_of(a, &byte, 1, 1) != b) return false;
    }
    return true;
}

// What holds_ascii answers for attr where the answer kept is not kHolds
// (v 0: its converter is still to be asked).
[[gnu::noinline]] bool ascii_answer(const kel_char_attrib *attr, uint8_t v) {
    if (v == 0) {
        int32_t lib = 0;
        const int32_t r = library_id_of(attr->charset_id, &lib) ? uniconv_HoldsAscii(lib) : UNICONV_E_UNKNOWN;
        v = r == 1 ? kHolds : r == 0 ? kNotAscii : kNoConverter;
        g_ascii_by_id[attr->charset_id].store(v, std::memory_order_relaxed);
    }
    return v == kHolds || (v == kNoConverter && description_holds_ascii(attr));
}

// Whether the set of a description holds ASCII (holds_ascii).
bool set_holds_ascii(const kel_chardesc_node *node) { return kel::intl::holds_ascii(attrib_of(node)); }

// The Unicode leg to UTF-8 through the process-wide handle, whole: the
// text into UTF-16 in one buffer, then into UTF-8.
Outcome persistent_to_utf8(uniconv_handle *h, const char *text, int32_t len, char *dst, int32_t room) {
    TempBuffer<unic_utf16> u16(size_t(len) + 1);
    if (!u16) return untouched(PV_MEM_ERROR);
    Utf16 t = to_utf16(h, text, len, u16.get(), false);
    if (t.code != PV_SUCCEED) return untouched(t.code);
    // The converter writes whole characters within its room and then a
    // terminating zero when room is left, so it writes into a buffer of its
    // own and the destination receives only the characters.  A unit becomes
    // at most three bytes, which bounds the buffer by the text.
    const int32_t cap = int32_t(std::min<int64_t>(room, int64_t(t.units) * 3));  // [0, room]
    TempBuffer<char> out(size_t(cap) + 1);
    if (!out) return untouched(PV_MEM_ERROR);
    int32_t written = 0;
    const int32_t r = uniutf8_unistrToUTF8(out.get(), cap, u16.get(), t.units, &written);
    Outcome o{PV_FAIL, 0};
    if (r == UNIUTF8_E_NOROOM) o = {KEL_E_TRUNCATED, written};
    else if (r >= 0) o = {PV_SUCCEED, r};
    if (o.produced < 0 || o.produced > cap) o = {PV_FAIL, 0};  // a count the converter cannot give
    if (o.produced > 0) std::memcpy(dst, out.get(), size_t(o.produced));
    return o;
}

// The units of a set's text: through its single-byte table t (the row's,
// or null when it has none), else the thread's converter into UTF-16
// (null: none could be opened).
std::optional<kel::intl::pieces::Units> units_of(int32_t row, const kel::intl::pieces::SingleByte *t,
                                                 const char *text, int32_t len) {
    using kel::intl::pieces::Units;
    if (t != nullptr) return Units::of_table(*t, text, len);
    if (uniconv_handle *h = t_handles.to_utf16(size_t(row))) return Units::of_handle(h, text, len);
    return std::nullopt;
}

// The Unicode leg to UTF-8, after the copy, the registered routine and the
// 7-bit copy.  The process-wide handle, when set, converts from its own set.
// The text goes through UTF-16 a piece at a time; the library's buffer of
// len + 1 units must have held its units (a text of more units than bytes
// is refused, as the library's cut of it was).
Outcome unicode_to_utf8(uint32_t charset_id, const char *text, int32_t len, char *dst, int32_t room) {
    if (uniconv_handle *h = g_persistent.load(std::memory_order_acquire)) return persistent_to_utf8(h, text, len, dst, room);
    const int32_t row = row_of(charset_id);
    if (row < 0) return untouched(PV_FAIL);
    std::optional<kel::intl::pieces::Units> src = units_of(row, kel::intl::pieces::single_byte(row), text, len);
    if (!src) return untouched(PV_FAIL);
    src->set_limit(len);
    const kel::intl::pieces::Written w = kel::intl::pieces::to_utf8_room(*src, dst, room);
    if (src->failed() || src->limited()) return untouched(PV_FAIL);
    return {w.code, w.bytes};
}

// to[i] = map[from[i]] for i in [0, n), in order, as a loop of single bytes
// would write them.  Apart or in place, eight bytes a store: one load and
// one store a byte cost more than the table read itself.
void map_bytes(const uint8_t *map, const unsigned char *from, char *to, int32_t n) {
    int32_t i = 0;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const auto f = reinterpret_cast<uintptr_t>(from), t = reinterpret_cast<uintptr_t>(to);
    if (f == t || f + size_t(n) <= t || t + size_t(n) <= f) {
        for (; i + 8 <= n; i += 8) {
            uint64_t in, out = 0;
            std::memcpy(&in, from + i, sizeof in);
            for (int k = 0; k < 8; ++k) out |= uint64_t(map[(in >> (8 * k)) & 0xFF]) << (8 * k);
            std::memcpy(to + i, &out, sizeof out);
        }
    }
#endif
    for (; i < n; ++i) to[i] = char(map[from[i]]);
}

// Whether a byte of text[0, len) is 0x80 or above: eight bytes a word,
// the last word overlapping the one before it.
bool any_high_byte(const char *text, int32_t len) {
    if (len < 8) {
        unsigned char any = 0;
        for (int32_t i = 0; i < len; ++i) any |= static_cast<unsigned char>(text[i]);
        return any >= 0x80;
    }
    constexpr uint64_t kHigh = 0x8080808080808080ULL;
    uint64_t w;
    for (int32_t i = 0; i + 8 <= len; i += 8) {  // stops at the first word that has one
        std::memcpy(&w, text + i, sizeof w);
        if ((w & kHigh) != 0) return true;
    }
    std::memcpy(&w, text + len - 8, sizeof w);
    return (w & kHigh) != 0;
}

// Whether text between the two entries is for the engine to convert by
// its own steps: two entries with descriptions, in two sets (not one
// description, nor two of one descriptor, which the member copies), and no
// routine registered for the pair.
bool engine_converts(kel_context *ctx, const kel_intl_entry *se, const kel_intl_entry *de) {
    if (se == nullptr || de == nullptr || se == de) return false;
    const kel_chardesc_node *scs = se->charset, *dcs = de->charset;
    if (scs == nullptr || dcs == nullptr || scs == dcs) return false;
    if (scs->attrib != nullptr && scs->attrib == dcs->attrib) return false;
    kel_user_charconv *reg = nullptr;
    return kel__user_charconv_find(ctx, scs->id, dcs->id, &reg) != PV_SUCCEED;
}

// A temporary character format of `len` bytes, without a locale.
kel_datafmt char_format(int32_t len) {
    kel_datafmt f{};
    f.datatype = 0;
    f.maxlength = len;
    return f;
}

}  // namespace

extern "C" {

// Contract in kel_csconv.h.
KEL_API int32_t kel__charset_copy7bit(char *dst, int32_t room, const char *src, int32_t len, int32_t *out_len) {
    KEL_REQUIRE_PTR(out_len);
    if (out_len == nullptr) return PV_FAIL;
    if (room < 0 || len < 0) {
        *out_len = 0;
        return KEL_E_NOROUTE;
    }
    if (std::min(room, len) > 0) {
        KEL_REQUIRE_PTR(dst);
        KEL_REQUIRE_PTR(src);
        if (dst == nullptr || src == nullptr) return PV_FAIL;
    }
    return copy7bit(dst, room, src, len, out_len);
}

// Contract in kel_csconv.h.
KEL_API int32_t kel_get_csid(const char *name, int32_t *library_id) {
    if (name == nullptr || library_id == nullptr) return PV_FAIL;
    size_t len = std::strlen(name);
    for (const kel_charset_entry &row : kel_charset_table) {
        if (row.name_len == len && std::memcmp(row.name, name, len) == 0) {
            *library_id = row.library_id;
            return PV_SUCCEED;
        }
    }
    return PV_FAIL;
}

// Contract in kel_csconv.h.
KEL_API int32_t kel__charset_unicode_id(uint32_t charset_id, int32_t *library_id) {
    if (library_id == nullptr) return PV_FAIL;
    return library_id_of(charset_id, library_id) ? PV_SUCCEED : PV_FAIL;
}

// Contract in kel_csconv.h.
KEL_API void *keln_set_persistent_handle(void *handle) {
    g_persistent.store(static_cast<uniconv_handle *>(handle), std::memory_order_release);
    return handle;
}

// Contract in kel_csconv.h.
KEL_API void *kel__persistent_handle(void) { return g_persistent.load(std::memory_order_acquire); }

// Contract in kel_csconv.h.
KEL_API int32_t kel__charset_to_utf8(kel_context *ctx, uint32_t category, const kel_datafmt *src_fmt,
                                     const kel_intl_entry *entry, const char *text, char *dst, uint32_t room,
                                     uint32_t *out_len) {
    (void)category;
    KEL_REQUIRE_PTR(text);
    KEL_REQUIRE_PTR(dst);
    KEL_REQUIRE_PTR(src_fmt);
    KEL_REQUIRE_PTR(out_len);
    KEL_REQUIRE_PTR(ctx);
    if (!text || !dst || !src_fmt || !out_len || !ctx) return KEL_TRACE(PV_FAIL);
    KEL_REQUIRE_PTR(ctx->intl_globals);
    KEL_REQUIRE_PTR(entry);
    if (!ctx->intl_globals || !entry) return KEL_TRACE(PV_FAIL);

    const int32_t len = src_fmt->maxlength;
    if (len < 0) return KEL_TRACE(PV_FAIL);
    const int32_t room_bytes = int32_t(std::min<uint32_t>(room, uint32_t(kMaxRoom)));
    const kel_chardesc_node *utf8 = ctx->intl_globals->utf8;

    if (entry->charset == utf8) {
        Outcome o = copy_text(text, len, dst, room_bytes, [&](int32_t r) { return utf8_prefix(text, r); });
        *out_len = uint32_t(o.produced);
        return KEL_TRACE(o.code);
    }
    KEL_REQUIRE_PTR(entry->charset);
    KEL_REQUIRE_PTR(utf8);
    if (!entry->charset || !utf8) return KEL_TRACE(PV_FAIL);

    kel_user_charconv *reg = nullptr;
    if (kel__user_charconv_find(ctx, entry->charset->id, utf8->id, &reg) == PV_SUCCEED) {
        KEL_REQUIRE_PTR(reg->routine);
        if (!reg->routine) return KEL_TRACE(PV_FAIL);
        kel_datafmt tmp = char_format(room_bytes);
        return KEL_TRACE(reg->routine(ctx, src_fmt, text, &tmp, dst, reinterpret_cast<int32_t *>(out_len)));
    }

    const uint32_t sid = charset_id_of(entry->charset);
    if (set_holds_ascii(entry->charset)) {
        int32_t n = 0;
        if (copy7bit(dst, room_bytes, text, len, &n) == PV_SUCCEED) {
            *out_len = uint32_t(n);
            return KEL_TRACE(PV_SUCCEED);
        }
    }
    Outcome o = unicode_to_utf8(sid, text, len, dst, room_bytes);
    if (o.produced >= 0) *out_len = uint32_t(o.produced);
    return KEL_TRACE(o.code);
}

// Contract in kel_csconv.h.
KEL_API int32_t kel__charset_from_utf8(kel_context *ctx, uint32_t category, const char *text, int32_t text_len,
                                       const kel_datafmt *dst_fmt, const kel_intl_entry *entry, char *dst,
                                       int32_t *out_len) {
    (void)category;
    KEL_REQUIRE_PTR(text);
    KEL_REQUIRE_PTR(dst);
    KEL_REQUIRE_PTR(dst_fmt);
    KEL_REQUIRE_PTR(out_len);
    KEL_REQUIRE_PTR(ctx);
    if (!text || !dst || !dst_fmt || !out_len || !ctx) return KEL_TRACE(PV_FAIL);
    KEL_REQUIRE_PTR(ctx->intl_globals);
    KEL_REQUIRE_PTR(entry);
    if (!ctx->intl_globals || !entry) return KEL_TRACE(PV_FAIL);

    const int32_t room = std::min(dst_fmt->maxlength, kMaxRoom);
    if (text_len < 0 || room < 0) return KEL_TRACE(PV_FAIL);
    const kel_chardesc_node *utf8 = ctx->intl_globals->utf8;

    if (entry->charset == utf8) {
        Outcome o = copy_text(text, text_len, dst, room, [&](int32_t r) { return utf8_prefix(text, r); });
        *out_len = o.produced;
        return KEL_TRACE(o.code);
    }
    KEL_REQUIRE_PTR(entry->charset);
    KEL_REQUIRE_PTR(utf8);
    if (!entry->charset || !utf8) return KEL_TRACE(PV_FAIL);

    kel_user_charconv *reg = nullptr;
    if (kel__user_charconv_find(ctx, utf8->id, entry->charset->id, &reg) == PV_SUCCEED) {
        KEL_REQUIRE_PTR(reg->routine);
        if (!reg->routine) return KEL_TRACE(PV_FAIL);
        kel_datafmt tmp = char_format(text_len);
        return KEL_TRACE(reg->routine(ctx, &tmp, text, dst_fmt, dst, out_len));
    }

    Handle h;
    if (uniconv_handle *p = g_persistent.load(std::memory_order_acquire)) {
        h.borrow(p);
    } else {
        int32_t lib = 0;
        if (!library_id_of(charset_id_of(entry->charset), &lib)) return KEL_TRACE(PV_FAIL);
        // The library is told where the installation keeps its tables.
        char path[1024];
        int32_t rc = kel_path_charfile(ctx, "unicode", nullptr, nullptr, path, int32_t(sizeof path));
        if (rc != PV_SUCCEED) return KEL_TRACE(rc);
        unic_utf16 path16[1024] = {};
        {
            Handle ascii;
            if (!ascii.open(0)) return KEL_TRACE(PV_FAIL);
            int32_t count = 0;
            uniconv_unistrFromS(ascii.get(), path16, 1024, path, -1, &count);
        }
        uniconv_request req;
        i18nuni_RequestSetDefaults(&req);
        const int32_t kind = 2;
        std::memcpy(reinterpret_cast<char *>(&req) + 8, &kind, sizeof kind);
        if (!h.open_u(lib, &req, path16)) return KEL_TRACE(PV_FAIL);
        uniconv_SetSubstituteChar(h.get(), '?');
        uniconv_SetDBCSSubstituteChar(h.get(), 0x3F3F);
    }

    if (text_len > kMaxUtf8Len) return KEL_TRACE(PV_FAIL);
    TempBuffer<unic_utf16> u16(size_t(text_len) + 1);
    if (!u16) return KEL_TRACE(PV_MEM_ERROR);
    int32_t n = uniutf8_unistrFromUTF8(u16.get(), text_len + 1, text, text_len, nullptr);
    if (n < 0) return KEL_TRACE(PV_FAIL);
    int32_t factor = 0;
    if (uniconv_GetExpansionFactor(h.get(), &factor) != UNICONV_OK) return KEL_TRACE(PV_FAIL);
    const int32_t size = int32_t(std::min<int64_t>(int64_t(n) * factor, room));
    TempBuffer<char> out(size_t(size) + 1);
    if (!out) return KEL_TRACE(PV_MEM_ERROR);
    Outcome o = from_utf16(h.get(), u16.get(), n - 1, out.get(), size + 1, false);
    if (o.produced > 0) std::memcpy(dst, out.get(), size_t(o.produced));
    *out_len = o.produced;
    return KEL_TRACE(o.code);
}

// Contract in kel_csconv.h.
KEL_API int32_t keln_charset_convert(kel_context *ctx, uint32_t category, const kel_datafmt *src_fmt,
                                     const void *src, const kel_datafmt *dst_fmt, void *dst,
                                     uint32_t *out_len) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(src_fmt);
    KEL_REQUIRE_PTR(src);
    KEL_REQUIRE_PTR(dst_fmt);
    KEL_REQUIRE_PTR(dst);
    KEL_REQUIRE_PTR(out_len);
    if (!ctx || !src_fmt || !src || !dst_fmt || !dst || !out_len) return KEL_TRACE(PV_FAIL);
    KEL_REQUIRE(category >= KEL_LC_CTYPE && category <= KEL_LC_TIME);
    if (category < KEL_LC_CTYPE || category > KEL_LC_TIME) return KEL_TRACE(PV_FAIL);

    const kel_locale *sloc = locale_of(ctx, src_fmt);
    const kel_locale *dloc = locale_of(ctx, dst_fmt);
    KEL_REQUIRE_PTR(sloc);
    KEL_REQUIRE_PTR(dloc);
    if (!sloc || !dloc) return KEL_TRACE(PV_FAIL);
    const kel_intl_entry *se = slot_of(sloc, int32_t(category));
    const kel_intl_entry *de = slot_of(dloc, int32_t(category));
    KEL_REQUIRE_PTR(se);
    KEL_REQUIRE_PTR(de);
    if (!se || !de) return KEL_TRACE(PV_FAIL);

    // The texts; lengths are checked before anything is read or written.
    const char *stext;
    int32_t slen;
    if (src_fmt->datatype == KEL_DT_VARCHAR) {
        kel::VarText v;
        if (!kel::var_text(src, &v)) return KEL_TRACE(PV_FAIL);
        stext = v.text;
        slen = v.len;
    } else {
        stext = static_cast<const char *>(src);
        slen = src_fmt->maxlength;
    }
    if (slen < 0) return KEL_TRACE(PV_FAIL);
    char *dtext;
    int32_t room;
    kel_varchar *dvar = nullptr;
    if (dst_fmt->datatype == KEL_DT_VARCHAR) {
        dvar = static_cast<kel_varchar *>(dst);
        dtext = dvar->str;
        room = KEL_VARCHAR_ROOM;
    } else {
        dtext = static_cast<char *>(dst);
        room = std::min(dst_fmt->maxlength, kMaxRoom);
    }
    if (room < 0) return KEL_TRACE(PV_FAIL);

    auto finish = [&](Outcome o) {
        if (o.produced >= 0) {
            *out_len = uint32_t(o.produced);
            if (dvar != nullptr) dvar->len = int16_t(o.produced);
        }
        return KEL_TRACE(o.code);
    };

    // The same character set: a copy.
    if (se == de || se->charset == de->charset) {
        const kel_char_attrib *attr = attrib_of(se->charset);
        return finish(copy_text(stext, slen, dtext, room, [&](int32_t r) { return whole_prefix(attr, stext, r); }));
    }

    // The caller's routine for the pair.
    KEL_REQUIRE_PTR(se->charset);
    KEL_REQUIRE_PTR(de->charset);
    if (!se->charset || !de->charset) return KEL_TRACE(PV_FAIL);
    kel_user_charconv *reg = nullptr;
    if (kel__user_charconv_find(ctx, se->charset->id, de->charset->id, &reg) == PV_SUCCEED) {
        KEL_REQUIRE_PTR(reg->routine);
        if (!reg->routine) return KEL_TRACE(PV_FAIL);
        return KEL_TRACE(reg->routine(ctx, src_fmt, src, dst_fmt, dst, reinterpret_cast<int32_t *>(out_len)));
    }

    // Two single-byte sets: byte to byte by the table composed of theirs.
    // The tables are read through the sets' handles, which read and write
    // 0x00 to 0x7F as themselves in a set that holds ASCII, so the table
    // copies 7-bit text as the 7-bit copy does (and writes over whatever
    // that copy would leave): it serves every text, before that copy.
    const uint32_t sid = charset_id_of(se->charset);
    const uint32_t did = charset_id_of(de->charset);
    const int32_t srow = row_of(sid), drow = row_of(did);
    // UTF-8 is no single-byte set, so a pair into it has no such table: the
    // test, needed below anyway, spares the look-up.
    const bool into_utf8 = ctx->intl_globals != nullptr && de->charset == ctx->intl_globals->utf8;
    if (const uint8_t *bb = !into_utf8 && srow >= 0 && drow >= 0 ? kel::intl::pieces::byte_to_byte(srow, drow)
                                                                 : nullptr) {
        const int32_t n = std::min(slen, room);
        map_bytes(bb, reinterpret_cast<const unsigned char *>(stext), dtext, n);
        return finish({slen > room ? KEL_E_TRUNCATED : PV_SUCCEED, n});
    }

    // Pure 7-bit text between sets that both hold ASCII there.
    if (set_holds_ascii(se->charset) && set_holds_ascii(de->charset)) {
        int32_t n = 0;
        if (copy7bit(dtext, room, stext, slen, &n) == PV_SUCCEED) return finish({PV_SUCCEED, n});
    }

    // Into UTF-8.
    KEL_REQUIRE_PTR(ctx->intl_globals);
    if (!ctx->intl_globals) return KEL_TRACE(PV_FAIL);
    if (into_utf8) return finish(unicode_to_utf8(sid, stext, slen, dtext, room));

    // Through UTF-16, a piece at a time: each set by its single-byte table
    // or the thread's handle (the destination's with the engine's
    // substitutes).  The library's buffer of slen + 1 units cut a text of
    // more units than that.
    if (srow < 0 || drow < 0) return KEL_TRACE(PV_FAIL);
    using namespace kel::intl::pieces;
    std::optional<Units> units = units_of(srow, single_byte(srow), stext, slen);
    if (!units) return KEL_TRACE(PV_FAIL);
    const SingleByte *dt = single_byte(drow);
    uniconv_handle *hd = dt == nullptr ? t_handles.from_utf16(size_t(drow)) : nullptr;
    if (dt == nullptr && hd == nullptr) return KEL_TRACE(PV_FAIL);
    units->set_limit(slen);
    const Written w = dt != nullptr ? to_table_room(*units, *dt, dtext, room) : to_handle_room(*units, hd, dtext, room);
    if (units->failed()) return KEL_TRACE(PV_FAIL);
    if (units->limited() && units->read() == 0) return finish({PV_FAIL, 0});
    if (w.code == PV_FAIL) return finish({PV_FAIL, 0});
    const bool cut = units->limited() || w.code == KEL_E_TRUNCATED;
    return finish({cut ? KEL_E_TRUNCATED : PV_SUCCEED, w.bytes});
}

// Contract in kel_csconv.h.
KEL_API int32_t kel__charset_expansion(kel_context *ctx, const kel_intl_entry *src, const kel_intl_entry *dst,
                                       uint32_t *factor) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(src);
    KEL_REQUIRE_PTR(dst);
    KEL_REQUIRE_PTR(factor);
    if (!ctx || !src || !dst || !factor) return KEL_TRACE(PV_FAIL);
    KEL_REQUIRE_PTR(src->charset);
    KEL_REQUIRE_PTR(dst->charset);
    if (!src->charset || !dst->charset) return KEL_TRACE(PV_FAIL);
    kel_user_charconv *reg = nullptr;
    if (kel__user_charconv_find(ctx, src->charset->id, dst->charset->id, &reg) == PV_SUCCEED) {
        *factor = reg->growth;
        return KEL_TRACE(PV_SUCCEED);
    }
    int32_t slib = 0, dlib = 0;
    if (!library_id_of(charset_id_of(src->charset), &slib) || !library_id_of(charset_id_of(dst->charset), &dlib))
        return KEL_TRACE(PV_FAIL);
    int32_t f = 0;
    if (uniconv_GetExpansion(slib, dlib, &f) != UNICONV_OK) return KEL_TRACE(PV_FAIL);
    *factor = uint32_t(f);
    return KEL_TRACE(PV_SUCCEED);
}

// Contract in kel_csconv.h.
KEL_API int32_t keln_convert_max_multiplier(kel_context *ctx, int32_t category, const kel_locale *src_loc,
                                            const kel_locale *dst_loc, uint32_t *factor) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(factor);
    if (!ctx || !factor) return KEL_TRACE(PV_FAIL);
    if (src_loc == nullptr) src_loc = ctx->default_locale;
    if (dst_loc == nullptr) dst_loc = ctx->default_locale;
    KEL_REQUIRE_PTR(src_loc);
    KEL_REQUIRE_PTR(dst_loc);
    if (!src_loc || !dst_loc) return KEL_TRACE(PV_FAIL);
    if (src_loc == dst_loc) {
        *factor = 1;
        return KEL_TRACE(PV_SUCCEED);
    }
    const kel_intl_entry *se = slot_of(src_loc, category);
    const kel_intl_entry *de = slot_of(dst_loc, category);
    KEL_REQUIRE_PTR(se);
    KEL_REQUIRE_PTR(de);
    if (!se || !de) return KEL_TRACE(PV_FAIL);
    if (se == de || se->charset == de->charset) {
        *factor = 1;
        return KEL_TRACE(PV_SUCCEED);
    }
    return kel__charset_expansion(ctx, se, de, factor);
}

}  // extern "C"

// End of the C interface.  The short road into UTF-16 follows.

namespace kel::intl {

// Contract in kel_csconv_internal.h.  The answer kept for a set that
// holds ASCII is one load, which this file's callers inline.
bool holds_ascii(const kel_char_attrib *attr) {
    if (attr == nullptr) attr = kel_get_charattrib();
    const uint8_t v = g_ascii_by_id[attr->charset_id].load(std::memory_order_relaxed);  // charset_id in [0, 255]
    return v == kHolds || ascii_answer(attr, v);
}

// Contract in kel_csconv_internal.h.
bool one_charset(const kel_intl_entry *a, const kel_intl_entry *b) {
    if (a == b) return true;
    if (a == nullptr || b == nullptr) return false;
    if (a->charset == b->charset) return true;
    return a->charset != nullptr && b->charset != nullptr && a->charset->attrib != nullptr &&
           a->charset->attrib == b->charset->attrib;
}

// Contract in kel_csconv_internal.h.  The checks are the engine's, in its
// order, for the ctype category: a copy, a registered routine, the 7-bit
// copy, then the Unicode leg into UTF-8 (with the process-wide handle when
// one is set), whose units then reach the room as the UTF-8 decoder would
// write them.
bool charset_to_utf16(kel_context *ctx, const kel_datafmt *src_fmt, const char *text, int32_t len,
                      const kel_intl_entry *utf8_entry, void *dst, int32_t room, Utf16Text *out) {
    KEL_DEBUG_REQUIRE(len >= 1 && room >= 0);
    if (ctx == nullptr || src_fmt == nullptr || ctx->intl_globals == nullptr) return false;
    const kel_locale *sloc = locale_of(ctx, src_fmt);
    if (sloc == nullptr || !engine_converts(ctx, sloc->ctype, utf8_entry)) return false;
    const kel_chardesc_node *scs = sloc->ctype->charset, *dcs = utf8_entry->charset;
    if (dcs != ctx->intl_globals->utf8) return false;

    const int32_t fit = std::min(len, room / 2);  // the units that fit when each byte is one
    // Each byte one unit, by the table t (null: 7-bit text, by its value).
    auto widen = [&](const pieces::SingleByte *t) {
        pieces::widen_bytes(t, reinterpret_cast<const unsigned char *>(text), dst, fit);
        *out = {2 * fit, fit < len, false};
        return true;
    };
    // A single-byte table is read through the set's handles, which read
    // 0x00 to 0x7F as themselves in a set that holds ASCII: it reads 7-bit
    // text as the 7-bit copy does, and serves every text.
    const int32_t row = row_of(charset_id_of(scs));
    const bool persistent = g_persistent.load(std::memory_order_acquire) != nullptr;
    const pieces::SingleByte *t = row >= 0 && !persistent ? pieces::single_byte(row) : nullptr;
    if (t != nullptr && t->plain) return widen(t);
    if (!any_high_byte(text, len) && set_holds_ascii(scs) && set_holds_ascii(dcs)) return widen(nullptr);
    if (persistent || row < 0) return false;
    std::optional<pieces::Units> units = units_of(row, t, text, len);
    if (!units) return false;
    units->set_limit(len);
    const pieces::Utf16Written w = pieces::to_utf16_room(*units, dst, room);
    // A converter that fails, or a text of more units than bytes (which the
    // leg into UTF-8 refuses), takes the engine's own road.
    if (w.failed || units->limited()) return false;
    *out = {w.bytes, w.cut, w.invalid};
    return true;
}

// The index of the first unit of n at b (any alignment) from U+0080 up,
// or n: four units a word.
int32_t first_non_ascii(const unsigned char *b, int32_t n) {
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        uint64_t w;
        std::memcpy(&w, b + 2 * i, sizeof w);
        if ((w & 0xFF80FF80FF80FF80ULL) != 0) break;
    }
    for (; i < n; ++i) {
        char16_t u;
        std::memcpy(&u, b + 2 * i, sizeof u);
        if (u >= 0x80) break;
    }
    return i;
}

// Contract in kel_csconv_internal.h.  The checks are the engine's, in its
// order, for the ctype category: a copy, a registered routine, the 7-bit
// copy, then the road through UTF-16, whose first step gives back the
// units themselves.
bool utf16_to_charset(kel_context *ctx, const kel_intl_entry *utf8_entry, const kel_datafmt *dst_fmt,
                      const void *units, int32_t n, bool lone, int32_t utf8_len, char *dst, int32_t room,
                      int32_t *code, int32_t *converted) {
    KEL_DEBUG_REQUIRE(n >= 1 && room >= 0);
    if (ctx == nullptr || dst_fmt == nullptr || ctx->intl_globals == nullptr) return false;
    if (dst_fmt->datatype == KEL_DT_VARCHAR) return false;
    const kel_locale *dloc = locale_of(ctx, dst_fmt);
    if (dloc == nullptr || !engine_converts(ctx, utf8_entry, dloc->ctype)) return false;
    const kel_chardesc_node *scs = utf8_entry->charset, *dcs = dloc->ctype->charset;
    if (dcs == ctx->intl_globals->utf8) return false;

    const uint32_t sid = charset_id_of(scs), did = charset_id_of(dcs);
    const auto *u = static_cast<const unsigned char *>(units);
    const int32_t srow = row_of(sid), drow = row_of(did);
    if (srow < 0 || drow < 0) return false;
    // A single-byte set writes a byte a character, and writes 7-bit text as
    // the 7-bit copy does in a set that holds ASCII: its table serves every
    // text, and what that copy would have left is always written over.
    pieces::Units src = pieces::Units::of_utf16(units, n, lone);
    if (const pieces::SingleByte *t = pieces::single_byte(drow)) {
        const pieces::Written w = pieces::to_table_room(src, *t, dst, room);
        *code = w.code;
        *converted = w.bytes;
        return true;
    }
    auto unit_at = [u](int32_t i) {
        char16_t c;
        std::memcpy(&c, u + 2 * i, sizeof c);
        return c;
    };
    int32_t seven_bit_bytes = 0;  // [0, room]: what a 7-bit copy that failed wrote
    int32_t seven_bit_high = 0;   // the first unit of 0x80 or more
    if (set_holds_ascii(scs) && set_holds_ascii(dcs)) {
        // The 7-bit copy of the UTF-8 form, all of it when every unit is
        // ASCII and the room holds them.  Else it has copied the bytes up
        // to the first high one, that one included, or the room's worth
        // of ASCII, and the road through UTF-16 then writes over them.
        const int32_t i = first_non_ascii(u, n);
        if (i == n && n <= room) {
            for (int32_t j = 0; j < n; ++j) dst[j] = char(unit_at(j));
            *code = PV_SUCCEED;
            *converted = n;
            return true;
        }
        seven_bit_high = i;
        seven_bit_bytes = std::min(i + 1, std::min(room, utf8_len));
    }
    ThreadHandles &handles = t_handles;
    if (handles.to_utf16(size_t(srow)) == nullptr) return false;
    uniconv_handle *h = handles.from_utf16(size_t(drow));
    if (h == nullptr) return false;
    // What the 7-bit copy left: the ASCII before the first high unit, and
    // the lead byte of that unit's UTF-8 form.
    const int32_t ascii = std::min(seven_bit_high, seven_bit_bytes);
    for (int32_t j = 0; j < ascii; ++j) dst[j] = char(unit_at(j));
    if (seven_bit_bytes > ascii) {
        const char16_t c = unit_at(ascii), next = ascii + 1 < n ? unit_at(ascii + 1) : 0;
        if (c < 0x800) dst[ascii] = char(0xC0 | (c >> 6));
        else if (c >= 0xD800 && c <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF)
            dst[ascii] = char(0xF0 | (((c & 0x3FF) + 0x40) >> 8));  // a pair's four bytes
        else dst[ascii] = char(0xE0 | (c >> 12));
    }
    const pieces::Written w = pieces::to_handle_room(src, h, dst, room);
    *code = w.code;
    *converted = w.code == PV_FAIL ? 0 : w.bytes;
    return true;
}

}  // namespace kel::intl
