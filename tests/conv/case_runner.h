// case_runner.h - one call of a type-pair member as the generated case
// tables describe it: the source at an odd address, a destination filled
// with 0xEE, the result length preset to 12345, and the check that the
// destination bytes match a pattern ("??" open) with the fill after it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "conv_fixture.h"
#include "kel_conv.h"
#include "kel_test_util.h"

namespace kel_test {

constexpr size_t kRoom = 1024;
constexpr uint8_t kFill = 0xEE;
constexpr int32_t kUntouched = 12345;

struct Call {
    int32_t code;
    int32_t result_len;
    uint8_t dst[kRoom];
};

// One call; the destination format must come back unchanged.
inline Call run(kel_conv_fn fn, int32_t src_type, const std::vector<uint8_t> &src, kel_datafmt df,
                int32_t src_len = 0) {
    TestContext tc;
    std::vector<uint8_t> unaligned(src.size() + 1);
    std::memcpy(unaligned.data() + 1, src.data(), src.size());
    const kel_datafmt sf = fmt(src_type, src_len);
    const kel_datafmt before = df;
    Call c{};
    std::memset(c.dst, kFill, sizeof c.dst);
    c.result_len = kUntouched;
    c.code = fn(tc.get(), &sf, unaligned.data() + 1, &df, c.dst, &c.result_len);
    EXPECT_EQ(std::memcmp(&before, &df, sizeof df), 0) << "destination format changed";
    return c;
}

// A call on a given context into an exact-size room followed by guard
// bytes that must stay: the code, the result length (kUntouched when not
// written) and the whole room.
struct RoomResult {
    int32_t code;
    int32_t result_len;
    std::vector<uint8_t> bytes;  // the whole room
};

inline RoomResult call_into_room(kel_conv_fn fn, kel_context *ctx, const kel_datafmt &sf, const void *src,
                                 const kel_datafmt &df) {
    std::vector<uint8_t> dst(size_t(df.maxlength) + 8, kFill);
    RoomResult o{0, kUntouched, {}};
    o.code = fn(ctx, &sf, src, &df, dst.data(), &o.result_len);
    for (size_t i = size_t(df.maxlength); i < dst.size(); ++i)
        EXPECT_EQ(dst[i], kFill) << "written past the room at " << i;
    o.bytes.assign(dst.begin(), dst.begin() + df.maxlength);
    return o;
}

// The whole expected image: the pattern's bytes ("??" open), the fill after it.
inline void expect_bytes(const Call &c, const std::string &pattern) {
    const size_t n = pattern.size() / 2;
    for (size_t i = 0; i < kRoom; ++i) {
        const std::string want = i < n ? pattern.substr(2 * i, 2) : "ee";
        if (want == "??") continue;
        if (to_hex(&c.dst[i], 1) != want) {
            ADD_FAILURE() << "byte " << i << ": got " << to_hex(c.dst, std::max<size_t>(n, 1) + 2) << " want "
                          << pattern;
            return;
        }
    }
}

}  // namespace kel_test
