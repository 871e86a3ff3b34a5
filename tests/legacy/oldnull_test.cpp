// The null setters of the older conversion interface: every setter at the
// boundaries of its room, with and without a substitute, against the images
// that tools/mkoldnull_cases.py computes; the varying setters around the
// 32767 bytes of a length word; and the worked examples of the setters.
// Every write is checked against guard bytes on both sides of the room,
// and every substitute is a heap block of exactly its bytes, so that a read
// or write past either is seen (under ASan as well).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kel_oldconv.h"
#include "oldnull_cases.h"

namespace {

using SetFn = int32_t (*)(void *, int32_t, const void *, int32_t);

struct Setter {
    const char *name;
    SetFn fn;
};

const Setter kSetters[] = {
#define KELOLD_NULL_MEMBER(name, shape, ...) {#name, &name},
#include "legacy/kelold_members.def"
#undef KELOLD_NULL_MEMBER
};

SetFn setter(std::string_view name) {
    for (const Setter &s : kSetters)
        if (name == s.name) return s.fn;
    ADD_FAILURE() << "no setter " << name;
    return nullptr;
}

constexpr unsigned char kGuard = 0x5a;
constexpr size_t kLead = 16;  // guard bytes before the destination
constexpr size_t kSubstBytes = 8;

TEST(OldNullSet, EverySetterIsInTheTable) {
    // The table covers each row of the member list, and nothing else.
    for (const Setter &s : kSetters) {
        bool seen = false;
        for (const NullSetCase &c : kNullSetCases) seen = seen || std::string_view(c.setter) == s.name;
        EXPECT_TRUE(seen) << s.name;
    }
    EXPECT_EQ(std::size(kSetters), 16u);
}

// Each row runs with the destination at an even and at an odd address (the
// length word of the varying forms is stored bytewise).
TEST(OldNullSet, BoundaryTable) {
    for (const NullSetCase &c : kNullSetCases) {
        for (size_t shift : {size_t(0), size_t(1)}) {
            SCOPED_TRACE(testing::Message() << c.setter << " dstlen " << c.dstlen << " substlen " << c.substlen
                                            << (c.subst == nullptr ? " (no substitute)" : "") << " shift "
                                            << shift);
            SetFn fn = setter(c.setter);
            ASSERT_NE(fn, nullptr);
            std::vector<unsigned char> buf(kLead + shift + 40, kGuard);
            unsigned char *dst = buf.data() + kLead + shift;
            std::unique_ptr<unsigned char[]> subst;
            if (c.subst != nullptr) {
                subst.reset(new unsigned char[kSubstBytes]);
                std::memcpy(subst.get(), c.subst, kSubstBytes);
            }
            EXPECT_EQ(fn(dst, c.dstlen, subst.get(), c.substlen), c.result);
            for (size_t i = 0; i < buf.size(); ++i) {
                const ptrdiff_t at = ptrdiff_t(i) - ptrdiff_t(kLead + shift);
                int want = kGuard;
                if (at >= 0 && at < c.image_len && c.image[at] >= 0) want = c.image[at];
                EXPECT_EQ(int(buf[i]), want) << "at offset " << at;
            }
            if (c.subst != nullptr) {
                EXPECT_EQ(std::memcmp(subst.get(), c.subst, kSubstBytes), 0) << "the substitute changed";
            }
        }
    }
}

TEST(OldNullSet, VaryingFormsStopAtTheLengthWord) {
    for (const NullBigCase &c : kNullBigCases) {
        SCOPED_TRACE(testing::Message() << c.setter << " dstlen " << c.dstlen << " substlen " << c.substlen);
        SetFn fn = setter(c.setter);
        ASSERT_NE(fn, nullptr);
        std::unique_ptr<unsigned char[]> subst(new unsigned char[size_t(c.substlen)]);
        for (int32_t i = 0; i < c.substlen; ++i) subst[size_t(i)] = static_cast<unsigned char>(i % 251);
        const size_t room = 2 + size_t(std::min(c.substlen, KEL_VARY_MAXLEN));
        std::vector<unsigned char> buf(room + 32, kGuard);
        EXPECT_EQ(fn(buf.data(), c.dstlen, subst.get(), c.substlen), c.result);
        int16_t word;
        std::memcpy(&word, buf.data(), sizeof word);
        EXPECT_EQ(word, c.len_word);
        EXPECT_GE(word, 0);
        EXPECT_EQ(std::memcmp(buf.data() + 2, subst.get(), size_t(word)), 0);
        for (size_t i = 2 + size_t(word); i < buf.size(); ++i) ASSERT_EQ(buf[i], kGuard) << "at " << i;
    }
}

// The worked examples, with the values they name.
TEST(OldNullSet, WorkedExamples) {
    const std::string six = "ABCDEF";
    {
        char d[8];
        std::memset(d, 'x', sizeof d);
        EXPECT_EQ(kel_setcharnull(d, 4, nullptr, 0), 0);
        EXPECT_EQ(std::string(d, 5), "    x");
        std::memset(d, 'x', sizeof d);
        EXPECT_EQ(kel_setcharnull(d, 4, six.data(), 6), KEL_OLD_NULLSUBST);
        EXPECT_EQ(std::string(d, 5), "ABCDx");
        std::memset(d, 'x', sizeof d);
        EXPECT_EQ(kel_setcharnull(d, -1, six.data(), 6), 6);
        EXPECT_EQ(std::string(d, 7), "ABCDEFx");
    }
    {
        char d[12];
        std::memset(d, 'x', sizeof d);
        EXPECT_EQ(kel_setstringnull(d, 4, six.data(), 6), KEL_OLD_NULLSUBST);
        EXPECT_EQ(std::string(d, 5), std::string("ABC\0x", 5));
        std::memset(d, 'x', sizeof d);
        EXPECT_EQ(kel_setstringnull(d, 10, six.data(), 6), 6);
        EXPECT_EQ(std::string(d, 11), std::string("ABCDEF   \0x", 11));
    }
    {
        char d[8];
        std::memset(d, 'x', sizeof d);
        EXPECT_EQ(kel_setntbstringnull(d, 8, "ab\0cd", 5), 2);
        EXPECT_EQ(std::string(d, 3), std::string("ab\0", 3));
    }
    {
        unsigned char d[6];
        std::memset(d, 'x', sizeof d);
        EXPECT_EQ(kel_setbinarynull(d, 5, "\x01\x02", 2), 2);
        const unsigned char want[6] = {1, 2, 0, 0, 0, 'x'};
        EXPECT_EQ(std::memcmp(d, want, sizeof d), 0);
    }
    {
        const int32_t value = 0x11223344;
        int32_t d = -1;
        EXPECT_EQ(kel_seti4null(&d, 0, &value, 1), 4);  // the length is only tested for 0
        EXPECT_EQ(d, value);
    }
    {
        kel_varybin d;
        d.len = -1;
        EXPECT_EQ(kel_setvarybinnull(&d, 8, "\x07\x08\x09", 3), 3);
        EXPECT_EQ(d.len, 3);
        EXPECT_EQ(std::memcmp(d.array, "\x07\x08\x09", 3), 0);
    }
}

// A destination length below -1 leaves char no room: nothing of the
// substitute is written and the setter says so.
TEST(OldNullSet, CharBelowMinusOneCopiesNothing) {
    for (int32_t dstlen : {-2, -100, std::numeric_limits<int32_t>::min()}) {
        SCOPED_TRACE(dstlen);
        char d[4] = {'x', 'x', 'x', 'x'};
        EXPECT_EQ(kel_setcharnull(d, dstlen, "abc", 3), KEL_OLD_NULLSUBST);
        EXPECT_EQ(std::string(d, 4), "xxxx");
        EXPECT_EQ(kel_setcharnull(d, dstlen, nullptr, 3), 0);
        EXPECT_EQ(std::string(d, 4), "xxxx");
    }
}

}  // namespace
