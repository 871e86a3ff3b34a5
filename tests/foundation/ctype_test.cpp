// The built-in character table, the unsigned comparisons, the ordering of
// byte strings, the secure fill and the heap string setter.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "kel_ctype.h"
#include "kel_ctype_table.h"
#include "kel_strwalk.h"
#include "tbxintl.h"

namespace {

// The table described independently of how it is built: the C locale's
// classes for 7-bit bytes with the library's three differences, and the
// high half by its rows.
struct Expected {
    int flags;
    int upper;
    int lower;
};

Expected expected_row(int b) {
    Expected e{0, b, b};
    if (b < 0x80) {
        if (std::isupper(b)) e.flags |= KEL_CT_UPPER, e.lower = b + 0x20;
        if (std::islower(b)) e.flags |= KEL_CT_LOWER, e.upper = b - 0x20;
        if (std::isdigit(b)) e.flags |= KEL_CT_DIGIT;
        if (std::isspace(b) || b == 0x0E || b == 0x0F) e.flags |= KEL_CT_SPACE;
        if (std::isxdigit(b)) e.flags |= KEL_CT_XDIGIT;
        if (std::ispunct(b)) e.flags |= KEL_CT_PUNCT;
        if (std::isgraph(b) || b == 0x20) e.flags |= KEL_CT_GRAPH;
        return e;
    }
    if (b == 0x8E || b == 0x8F) e.flags = KEL_CT_UPPER;
    if (b >= 0xA0 && b <= 0xDF) e.flags = KEL_CT_UPPER | KEL_CT_GRAPH;
    if (b >= 0xE0) e.flags = b == 0xF7 ? KEL_CT_UPPER | KEL_CT_GRAPH : KEL_CT_LOWER | KEL_CT_GRAPH;
    if (b >= 0xC0 && b <= 0xDE && b != 0xD7) e.lower = b + 0x20;
    if (b >= 0xE0 && b <= 0xFE && b != 0xF7) e.upper = b - 0x20;
    return e;
}

TEST(CtypeTable, EveryRowMatchesTheDescription) {
    static_assert(kel::kCtypeTable.size() == 256);
    static_assert(sizeof(kel_ctype_entry) == 4);
    for (int b = 0; b < 256; ++b) {
        const Expected e = expected_row(b);
        const kel_ctype_entry &row = kel::kCtypeTable[b];
        EXPECT_EQ(row.flags, e.flags) << std::hex << b;
        EXPECT_EQ(row.upper, e.upper) << std::hex << b;
        EXPECT_EQ(row.lower, e.lower) << std::hex << b;
        EXPECT_EQ(row.reserved, 0) << std::hex << b;
        const auto c = static_cast<unsigned char>(b);
        EXPECT_EQ(kel_isupper(c), e.flags & KEL_CT_UPPER);
        EXPECT_EQ(kel_islower(c), e.flags & KEL_CT_LOWER);
        EXPECT_EQ(kel_isalpha(c), e.flags & (KEL_CT_UPPER | KEL_CT_LOWER));
        EXPECT_EQ(kel_isdigit(c), e.flags & KEL_CT_DIGIT);
        EXPECT_EQ(kel_isspace(c), e.flags & KEL_CT_SPACE);
        EXPECT_EQ(kel_isxdigit(c), e.flags & KEL_CT_XDIGIT);
        EXPECT_EQ(kel_isgraph(c), e.flags & KEL_CT_GRAPH);
        EXPECT_EQ(kel_toupper(c), e.upper);
        EXPECT_EQ(kel_tolower(c), e.lower);
    }
}

TEST(CtypeTable, NotableRows) {
    EXPECT_NE(kel_isspace(0x0E), 0);
    EXPECT_NE(kel_isspace(0x0F), 0);
    EXPECT_NE(kel_isspace(0x20), 0);
    EXPECT_EQ(kel_isspace(0x10), 0);
    EXPECT_NE(kel_isgraph(0x20), 0);
    EXPECT_EQ(kel_isgraph(0x7F), 0);
    EXPECT_EQ(kel_isxdigit('a'), 16);
    EXPECT_EQ(kel_isalpha('A'), 1);
    EXPECT_EQ(kel_isalpha('a'), 2);
    EXPECT_EQ(kel_tolower(0xC9), 0xE9);
    EXPECT_EQ(kel_tolower(0xD7), 0xD7);
    EXPECT_EQ(kel_tolower(0xDF), 0xDF);
    EXPECT_EQ(kel_toupper(0xE9), 0xC9);
    EXPECT_EQ(kel_toupper(0xF7), 0xF7);
    EXPECT_EQ(kel_toupper(0xFF), 0xFF);
    EXPECT_NE(kel_isupper(0x8E), 0);
    EXPECT_EQ(kel_isgraph(0x8E), 0);
}

TEST(UnsignedCompare, BytesCompareAsUnsigned) {
    EXPECT_EQ(kel_unsignstrcmp("\xE9", "A"), 0xE9 - 0x41);
    EXPECT_EQ(kel_unsignstrcmp("abc", "abc"), 0);
    EXPECT_LT(kel_unsignstrcmp("ab", "abc"), 0);
    EXPECT_EQ(kel_unsignstrcmp("abc", "ab"), 'c');
    EXPECT_EQ(kel_unsignstrcmp("", ""), 0);

    const char x[] = {'a', 'b', '\0', 'x'};
    const char y[] = {'a', 'b', '\0', 'y'};
    EXPECT_EQ(kel_unsignstrncmp(x, y, 4), 'x' - 'y');
    EXPECT_EQ(kel_unsignstrncmp(x, y, 3), 0);
    EXPECT_EQ(kel_unsignstrncmp(x, y, 0), 0);
    EXPECT_EQ(kel_unsignstrncmp(x, y, -5), 0);
    EXPECT_EQ(kel_unsignstrncmp("\xFF", "\x01", 1), 254);
}

TEST(UnsignedCompare, CaseFoldingComparisons) {
    EXPECT_EQ(kel_unsignstricmp("Hello", "hELLO"), 0);
    EXPECT_EQ(kel_unsignstricmp("abc", "ABD"), 'c' - 'd');
    EXPECT_EQ(kel_unsignstricmp("ab", "ABC"), -'c');
    EXPECT_EQ(kel_unsignstricmp("\xE9", "a"), 0xE9 - 'a');

    const char x[] = {'A', '\0', 'Q'};
    const char y[] = {'a', '\0', 'q'};
    EXPECT_EQ(kel_unsignstrnicmp(x, y, 3), 0);
    const char z[] = {'a', '\0', 'r'};
    EXPECT_EQ(kel_unsignstrnicmp(x, z, 3), 'q' - 'r');
    EXPECT_EQ(kel_unsignstrnicmp(x, z, 2), 0);
    EXPECT_EQ(kel_unsignstrnicmp(x, z, 0), 0);
}

// The comparisons read several bytes at a time.  Each string here ends at
// the last byte of a page whose successor is unmapped, so a read past the
// terminator into the next page would fault; its terminator and the first
// difference go through every place of the blocks, and each result is
// checked against a byte-by-byte model.
class GuardedPage {
  public:
    GuardedPage() {
        page_ = size_t(sysconf(_SC_PAGESIZE));
        void *p = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return;
        base_ = static_cast<char *>(p);
        if (mprotect(base_ + page_, page_, PROT_NONE) != 0) return;
        ok_ = true;
    }
    ~GuardedPage() {
        if (base_ != nullptr) munmap(base_, 2 * page_);
    }
    bool ok() const { return ok_; }
    // Room for `len` bytes ending at the page's last byte.
    char *tail(size_t len) { return base_ + page_ - len; }

  private:
    size_t page_ = 0;
    char *base_ = nullptr;
    bool ok_ = false;
};

int32_t model_cmp(const unsigned char *x, const unsigned char *y, bool fold, size_t n, bool bounded) {
    for (size_t i = 0; !bounded || i < n; ++i) {
        const int32_t a = fold ? std::tolower(x[i]) : x[i], b = fold ? std::tolower(y[i]) : y[i];
        if (a != b) return a - b;
        if (!bounded && x[i] == 0) return 0;
    }
    return 0;
}

TEST(UnsignedCompare, BlocksMatchTheByteModelAtPageEnds) {
    GuardedPage pa, pb;
    ASSERT_TRUE(pa.ok() && pb.ok());
    for (size_t len = 1; len <= 80; ++len) {
        for (size_t shift = 0; shift < 3; ++shift) {  // b's terminator 0 to 2 bytes before a's
            if (shift >= len) continue;
            const size_t len_b = len - shift;
            char *a = pa.tail(len), *b = pb.tail(len_b);
            for (size_t diff = 0; diff <= len; ++diff) {  // diff == len: no difference planted
                for (size_t i = 0; i + 1 < len; ++i) a[i] = char('a' + i % 26);
                a[len - 1] = '\0';
                std::memcpy(b, a, len_b - 1);
                b[len_b - 1] = '\0';
                if (diff + 1 < len_b) b[diff] = diff % 2 ? '\xF0' : 'A';  // a higher byte, or one of another case
                const auto *x = reinterpret_cast<const unsigned char *>(a);
                const auto *y = reinterpret_cast<const unsigned char *>(b);
                SCOPED_TRACE(testing::Message() << "len " << len << " shift " << shift << " diff " << diff);
                EXPECT_EQ(kel_unsignstrcmp(a, b), model_cmp(x, y, false, 0, false));
                EXPECT_EQ(kel_unsignstrcmp(b, a), model_cmp(y, x, false, 0, false));
                EXPECT_EQ(kel_unsignstricmp(a, b), model_cmp(x, y, true, 0, false));
                EXPECT_EQ(kel_unsignstricmp(b, a), model_cmp(y, x, true, 0, false));
                const size_t n = len_b;  // the bounded forms read exactly n pairs
                EXPECT_EQ(kel_unsignstrncmp(a + (len - n), b, int32_t(n)), model_cmp(x + (len - n), y, false, n, true));
                EXPECT_EQ(kel_unsignstrnicmp(a + (len - n), b, int32_t(n)), model_cmp(x + (len - n), y, true, n, true));
            }
        }
    }
}

// The library runs one walk for the processor; each walk it has is checked
// here on its own, with both strings ending at a page end and one of them
// also starting at every offset of a 32-byte block.
TEST(UnsignedCompare, EveryWalkFindsTheFirstStopAtPageEnds) {
    struct Walk {
        const char *name;
        size_t (*prefix)(const unsigned char *, const unsigned char *);
        bool available;
    };
    std::vector<Walk> walks = {{"blocks", kel::strwalk::common_prefix_blocks, true}};
#if defined(__x86_64__)
    walks.push_back({"avx2", kel::strwalk::common_prefix_avx2, __builtin_cpu_supports("avx2") != 0});
#endif
    GuardedPage pa, pb;
    ASSERT_TRUE(pa.ok() && pb.ok());
    for (const Walk &w : walks) {
        if (!w.available) continue;
        for (size_t len = 1; len <= 300; len += len < 70 ? 1 : 37) {
            for (size_t shift = 0; shift < 40; shift += 13) {  // y's terminator that much earlier
                if (shift >= len) continue;
                const size_t len_y = len - shift;
                auto *x = reinterpret_cast<unsigned char *>(pa.tail(len));
                auto *y = reinterpret_cast<unsigned char *>(pb.tail(len_y));
                for (size_t stop = 0; stop < len; stop += stop < 40 ? 1 : 7) {
                    for (size_t i = 0; i + 1 < len; ++i) x[i] = static_cast<unsigned char>('A' + i % 50);
                    x[len - 1] = 0;
                    std::memcpy(y, x, len_y - 1);
                    y[len_y - 1] = 0;
                    if (stop + 1 < len_y) y[stop] = 0xFF;
                    size_t expected = 0;
                    while (x[expected] == y[expected] && x[expected] != 0) ++expected;
                    EXPECT_EQ(w.prefix(x, y), expected) << w.name << " len " << len << " shift " << shift;
                    EXPECT_EQ(w.prefix(y, x), expected) << w.name << " swapped, len " << len;
                    EXPECT_EQ(kel::strwalk::first_difference(x, y, len_y),
                              expected < len_y - 1 || x[len_y - 1] != 0 ? expected : len_y)
                        << w.name << " bounded, len " << len;
                }
            }
        }
    }
}

struct HiLoCase {
    const char *a;
    int32_t len_a;
    const char *b;
    int32_t len_b;
    int32_t expected;
};

const HiLoCase kHiLoCases[] = {
    {"ab", 2, "abc", 3, -1},
    {"abc", 3, "ab", 2, 1},
    {"", 0, "", 0, 0},
    {"abc", 3, "abc", 3, 0},
    {"\x80", 1, "\x7F", 1, 1},        // unsigned bytes
    {"a\0b", 3, "a\0c", 3, -1},       // zero bytes are ordinary
    {"zzz", 3, "b", 1, 1},            // first difference wins over length
};

TEST(MemHiLo, OrdersByBytesThenLength) {
    for (const HiLoCase &c : kHiLoCases)
        EXPECT_EQ(kel_memhilo(c.a, c.len_a, c.b, c.len_b), c.expected) << c.a << " vs " << c.b;
}

// memcmp and then the lengths: the order by an independent road.
int32_t memcmp_then_lengths(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b) {
    const size_t common = std::min(a.size(), b.size());
    const int d = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
    if (d != 0) return d < 0 ? -1 : 1;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Every common length from 0 to 72 (each width of the block steps and of
// their overlapping tails), a difference at every place of it, in both
// directions and with the high bit on one side, and every length pair
// around the common one.  Each text is a block of its exact size, so the
// sanitizer builds catch a read past either length.
TEST(MemHiLo, AgreesWithMemcmpAtEveryLengthAndPlace) {
    const std::pair<unsigned char, unsigned char> kPairs[] = {{'a', 'b'}, {0x7F, 0x80}, {0x00, 0xFF}, {0xFE, 0x01}};
    for (size_t n = 0; n <= 72; ++n) {
        std::vector<unsigned char> base(n);
        for (size_t i = 0; i < n; ++i) base[i] = static_cast<unsigned char>(0x41 + i * 7 % 50);
        for (size_t extra_a : {0, 1, 9})
            for (size_t extra_b : {0, 1, 9}) {
                auto a = base, b = base;
                a.insert(a.end(), extra_a, 'x');
                b.insert(b.end(), extra_b, 'y');
                for (size_t k = 0; k <= n; ++k)
                    for (const auto &[p, q] : kPairs) {
                        auto x = a, y = b;
                        if (k < n) {
                            x[k] = p;
                            y[k] = q;
                        }
                        const std::vector<unsigned char> ex(x.begin(), x.end()), ey(y.begin(), y.end());
                        const auto at = [](const std::vector<unsigned char> &v) {
                            static const unsigned char kNone = 0;  // an empty text still has an address
                            return v.empty() ? &kNone : v.data();
                        };
                        EXPECT_EQ(kel_memhilo(at(ex), int32_t(ex.size()), at(ey), int32_t(ey.size())),
                                  memcmp_then_lengths(ex, ey))
                            << "common " << n << ", difference at " << k << ", lengths " << ex.size() << " and "
                            << ey.size();
                    }
            }
    }
}

TEST(MemHiLoDeath, RefusesNullAndNegativeLength) {
    EXPECT_EXIT(kel_memhilo(nullptr, 1, "a", 1), ::testing::KilledBySignal(SIGABRT), "Invalid NULL pointer");
    EXPECT_EXIT(kel_memhilo("a", 1, nullptr, 1), ::testing::KilledBySignal(SIGABRT), "Invalid NULL pointer");
    EXPECT_EXIT(kel_memhilo("a", -1, "b", 1), ::testing::KilledBySignal(SIGABRT), "assertion failed");
}

TEST(SecureMemset, FillsEveryByte) {
    unsigned char buf[16];
    std::memset(buf, 0xAA, sizeof buf);
    EXPECT_EQ(kel_secure_memset(buf + 2, 0x1FF, 12), buf + 2);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(buf[i], (i >= 2 && i < 14) ? 0xFF : 0xAA) << i;
    EXPECT_EQ(kel_secure_memset(nullptr, 0, 0), nullptr);
}

TEST(SetString, ReplacesTheHeapString) {
    char *s = nullptr;
    int32_t len = -1;
    EXPECT_EQ(kel_setstring(&s, &len, "hello", KEL_NULLTERM), 1);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "hello");
    EXPECT_EQ(len, 5);

    EXPECT_EQ(kel_setstring(&s, &len, "a longer text\0tail", 18), 1);  // the length rules, not the NUL
    EXPECT_EQ(len, 18);
    EXPECT_EQ(std::string(s, 19), std::string("a longer text\0tail\0", 19));

    EXPECT_EQ(kel_setstring(&s, &len, "xy", 1), 1);
    EXPECT_STREQ(s, "x");
    EXPECT_EQ(len, 1);
    keln_free(s);
}

TEST(SetString, RefusalsChangeNothing) {
    char *s = nullptr;
    int32_t len = 0;
    ASSERT_EQ(kel_setstring(&s, &len, "keep", KEL_NULLTERM), 1);
    char *const before = s;
    EXPECT_EQ(kel_setstring(&s, &len, "", KEL_NULLTERM), 0);
    EXPECT_EQ(kel_setstring(&s, &len, "abc", 0), 0);
    EXPECT_EQ(kel_setstring(&s, &len, "abc", -2), 0);
    EXPECT_EQ(kel_setstring(&s, &len, nullptr, 3), 0);
    EXPECT_EQ(kel_setstring(nullptr, &len, "abc", 3), 0);
    EXPECT_EQ(kel_setstring(&s, nullptr, "abc", 3), 0);
    EXPECT_EQ(s, before);
    EXPECT_STREQ(s, "keep");
    EXPECT_EQ(len, 4);
    keln_free(s);
}

TEST(SetString, OutOfMemoryFreesTheOldString) {
    char *s = nullptr;
    int32_t len = 0;
    ASSERT_EQ(kel_setstring(&s, &len, "old", KEL_NULLTERM), 1);
    intl_fault_fail_nth(1);
    EXPECT_EQ(kel_setstring(&s, &len, "a much longer replacement text", KEL_NULLTERM), -1);
    EXPECT_EQ(s, nullptr);  // the old block went back: LeakSanitizer would see it otherwise
    EXPECT_EQ(len, 0);
}

TEST(MemWrappers, CallTheRuntime) {
    char buf[8] = "abcdefg";
    EXPECT_EQ(kel_memsetfn_nt(buf, 'x', 2), buf);
    EXPECT_STREQ(buf, "xxcdefg");
    EXPECT_EQ(kel_memmovefn_nt(buf + 1, buf, 4), buf + 1);
    EXPECT_STREQ(buf, "xxxcdfg");
    EXPECT_LT(kel_memcmpfn_nt("ab", "ac", 2), 0);
    EXPECT_EQ(kel_memcmpfn_nt(nullptr, nullptr, 0), 0);
    EXPECT_EQ(kel_memmovefn_nt(nullptr, nullptr, 0), nullptr);
}

TEST(TimeWrapper, GivesAndStoresTheCalendarTime) {
    int64_t stored = 0;
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    const int64_t now = kel_timefn_nt(&stored);
    EXPECT_EQ(stored, now);
    EXPECT_GE(now, before);
    EXPECT_LE(now, before + 5);
    EXPECT_GE(kel_timefn_nt(nullptr), now);
}

}  // namespace
