// The no-bounds conversions beside the peers that do the same job, on the
// same 1024 values each:
//   - kelnb_i4tochar and kelnb_i8tochar beside std::to_chars into the same
//     room;
//   - kelnb_i8toi4 (a narrowing member) beside std::clamp and a cast;
//   - kelnb_i8tohex beside std::to_chars base 16 (which writes lower-case
//     digits without the zero fill: the same value, a shorter text);
//   - kelnb_hextoi8 beside std::from_chars base 16 on texts of 1 to 16
//     digits.
// Before anything is timed, each pair must agree on every value.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kel_nobounds.h"

namespace {

void check(bool ok, const char *what) {
    if (!ok) {
        std::fprintf(stderr, "benchmark setup: %s disagree\n", what);
        std::abort();
    }
}

using NbFn = int32_t (*)(const kelnb_conv_ctx *, const kelnb_value *, kelnb_value *);

// Values of every length of text, both signs.
template <class T>
std::vector<T> values(uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<T> v;
    for (int i = 0; i < 1024; ++i) {
        // Gives 1 to 31 bits for int32_t and 1 to 63 for int64_t. The sign bit therefore stays
        // clear, and the shift below stays between 1 and 63, never the undefined 64.
        const int bits = 1 + int(rng() % (8 * sizeof(T) - 1));
        // Keeps the top bits of the draw: with bits at 5 the shift is 59, leaving a value from 0
        // to 31.
        T x = T(rng() >> (64 - bits));
        // Every third value is negated, starting with the first. As x is never negative here, the
        // negation cannot overflow, and the type's minimum never occurs.
        v.push_back(i % 3 == 0 ? T(-x) : x);
    }
    return v;
}

// A caller's column: the context and the records are made once; a call
// points the source at the value.
template <class T>
int32_t ours(NbFn fn, T v, char *out, int32_t room) {
    static const kelnb_conv_ctx ctx{};
    kelnb_value src{};
    // Points at this call's own copy of v, so the source record is good only until the function
    // returns.
    src.data = reinterpret_cast<uint8_t *>(&v);
    kelnb_value dst{};
    dst.maxlen_bytes = room;
    dst.data = reinterpret_cast<uint8_t *>(out);
    // The return code is dropped and callers get the length instead; it remains 0 if the
    // conversion doesn't set it. Callers that need the value rather than a length read it from
    // out.
    fn(&ctx, &src, &dst);
    return dst.len_bytes;
}

// Zero marks a text that did not fit. It can't be confused with a result, as an integer has at
// least one digit. No terminator is written, so the length is the only end mark.
template <class T>
int32_t peer_text(T v, char *out, int32_t room) {
    const auto r = std::to_chars(out, out + room, v);
    return r.ec == std::errc() ? int32_t(r.ptr - out) : 0;
}

// ---- Integers to text -------------------------------------------------------

template <class T>
const std::vector<T> &text_values(NbFn fn, int32_t room) {
    // There is one list for each T, checked with the fn and room of the first call; later calls
    // ignore theirs. That holds while each T is used with a single member and room, as it is
    // below.
    static const std::vector<T> vals = [&] {
        std::vector<T> v = values<T>(sizeof(T));
        for (T x : v) {
            char a[32], b[32];
            const int32_t na = ours(fn, x, a, room), nb = peer_text(x, b, room);
            check(na == nb && std::memcmp(a, b, size_t(na)) == 0, "integer texts");
        }
        return v;
    }();
    return vals;
}

template <class T>
void text_ours(benchmark::State &state, NbFn fn, int32_t room) {
    const auto &v = text_values<T>(fn, room);
    char out[32];
    for (auto _ : state)
        for (T x : v) benchmark::DoNotOptimize(ours(fn, x, out, room));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}

template <class T>
void text_peer(benchmark::State &state, NbFn fn, int32_t room) {
    // The peer takes fn only to reach the same checked list; its loop never calls it.
    const auto &v = text_values<T>(fn, room);
    char out[32];
    for (auto _ : state)
        for (T x : v) {
            benchmark::DoNotOptimize(peer_text(x, out, room));
            benchmark::DoNotOptimize(out);
            benchmark::ClobberMemory();
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}

// The room is the longest text without a terminator: 11 characters for -2147483648, and 20 for the
// int64_t minimum further down.
void BM_NbI4ToChar(benchmark::State &state) { text_ours<int32_t>(state, &kelnb_i4tochar, 11); }
void BM_NbToCharsInt32(benchmark::State &state) { text_peer<int32_t>(state, &kelnb_i4tochar, 11); }
void BM_NbI8ToChar(benchmark::State &state) { text_ours<int64_t>(state, &kelnb_i8tochar, 20); }
void BM_NbToCharsInt64(benchmark::State &state) { text_peer<int64_t>(state, &kelnb_i8tochar, 20); }
BENCHMARK(BM_NbI4ToChar);
BENCHMARK(BM_NbToCharsInt32);
BENCHMARK(BM_NbI8ToChar);
BENCHMARK(BM_NbToCharsInt64);

// ---- Narrowing ----------------------------------------------------------------

int32_t ours_narrow(int64_t v) {
    int32_t out = 0;
    // The destination is the integer itself, passed as raw bytes to reuse ours(). The room of 0
    // and the returned length play no part in the result read here.
    ours(&kelnb_i8toi4, v, reinterpret_cast<char *>(&out), 0);
    return out;
}

// Clamping has to come before the cast: 3000000000 becomes 2147483647, where a bare cast would
// wrap to -1294967296.
int32_t peer_narrow(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

const std::vector<int64_t> &narrow_values() {
    static const std::vector<int64_t> v = [] {
        // Magnitudes of 1 to 63 bits bring in both values that fit 32 bits and values that must
        // stop at a limit, on either side of zero.
        std::vector<int64_t> x = values<int64_t>(77);
        for (int64_t a : x) check(ours_narrow(a) == peer_narrow(a), "narrowed integers");
        return x;
    }();
    return v;
}

void BM_NbI8ToI4(benchmark::State &state) {
    const auto &v = narrow_values();
    for (auto _ : state) {
        int64_t sum = 0;
        // The sum keeps the results in use. With 1024 terms of at most 2^31 in magnitude, it stays
        // far inside int64_t.
        for (int64_t x : v) sum += ours_narrow(x);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_NbI8ToI4);

void BM_NbClampCast(benchmark::State &state) {
    const auto &v = narrow_values();
    for (auto _ : state) {
        int64_t sum = 0;
        for (int64_t x : v) {
            // Makes the compiler treat x as unknown for each value, so it can't merge the inlined
            // clamps into one vectorised loop and time something other than single conversions.
            benchmark::DoNotOptimize(x);
            sum += peer_narrow(x);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_NbClampCast);

// ---- Hexadecimal text ------------------------------------------------------------

constexpr int32_t kHexRoom = 17;  // 16 digits and the NUL

int32_t peer_hex_out(int64_t v, char *out) {
    // The cast to unsigned gives the two's complement digits: -1 becomes sixteen f's, where the
    // signed overload would write "-1". Sixteen digits are the most possible, so the room always
    // suffices.
    const auto r = std::to_chars(out, out + kHexRoom, uint64_t(v), 16);
    return int32_t(r.ptr - out);
}

const std::vector<int64_t> &hex_out_values() {
    static const std::vector<int64_t> v = [] {
        std::vector<int64_t> x = values<int64_t>(16);
        for (int64_t a : x) {
            char ours_text[kHexRoom], peer[kHexRoom];
            ours(&kelnb_i8tohex, a, ours_text, kHexRoom);
            const int32_t n = peer_hex_out(a, peer);
            uint64_t back = 0, want = 0;
            // Both texts are read back as numbers because their case and zero fill differ, which
            // rules out memcmp. The range stops before the last character, the place of the NUL.
            std::from_chars(ours_text, ours_text + kHexRoom - 1, back, 16);
            std::from_chars(peer, peer + n, want, 16);
            // Comparing with a as well catches the case where both texts agree on a wrong value.
            check(back == want && back == uint64_t(a), "hexadecimal texts");
        }
        return x;
    }();
    return v;
}

void BM_NbI8ToHex(benchmark::State &state) {
    const auto &v = hex_out_values();
    char out[kHexRoom];
    for (auto _ : state)
        for (int64_t x : v) {
            benchmark::DoNotOptimize(ours(&kelnb_i8tohex, x, out, kHexRoom));
            benchmark::ClobberMemory();
        }
    // An item is one converted value, so the rate does not depend on how many digits each side
    // writes.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_NbI8ToHex);

void BM_NbToCharsHex64(benchmark::State &state) {
    const auto &v = hex_out_values();
    char out[kHexRoom];
    for (auto _ : state)
        for (int64_t x : v) {
            benchmark::DoNotOptimize(peer_hex_out(x, out));
            benchmark::DoNotOptimize(out);
            benchmark::ClobberMemory();
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_NbToCharsHex64);

// Texts of 1 to 16 digits of mixed case.
const std::vector<std::string> &hex_texts() {
    static const std::vector<std::string> t = [] {
        std::mt19937_64 rng(1016);
        std::vector<std::string> x;
        static const char digits[] = "0123456789abcdefABCDEF";
        for (int i = 0; i < 1024; ++i) {
            // Sixteen digits fill exactly 64 bits, so no text can overflow the result on either
            // side.
            std::string s(1 + rng() % 16, '0');
            // The 22 covers ten digits and six letters in each case, leaving out the array's
            // terminating NUL. Leading zeros can occur.
            for (char &c : s) c = digits[rng() % 22];
            x.push_back(s);
        }
        for (const std::string &s : x) {
            kelnb_conv_ctx ctx{};
            kelnb_value src{};
            src.len_bytes = int32_t(s.size());
            // The cast only satisfies the record's non-const pointer type; the string's own
            // storage serves as the source.
            src.data = reinterpret_cast<uint8_t *>(const_cast<char *>(s.data()));
            uint64_t ours_v = 0, peer_v = 0;
            kelnb_value dst{};
            dst.data = reinterpret_cast<uint8_t *>(&ours_v);
            const int32_t rc = kelnb_hextoi8(&ctx, &src, &dst);
            const auto r = std::from_chars(s.data(), s.data() + s.size(), peer_v, 16);
            // The two success codes are tested along with the values, since both results start at
            // 0 and would match if both conversions failed.
            check(rc == 1 && r.ec == std::errc() && ours_v == peer_v, "hexadecimal values");
        }
        return x;
    }();
    return t;
}

void BM_NbHexToI8(benchmark::State &state) {
    const auto &t = hex_texts();
    static const kelnb_conv_ctx ctx{};
    for (auto _ : state)
        for (const std::string &s : t) {
            // The records are filled anew for each text, so this set-up is part of the measured
            // time; only the context is shared.
            kelnb_value src{};
            src.len_bytes = int32_t(s.size());
            src.data = reinterpret_cast<uint8_t *>(const_cast<char *>(s.data()));
            uint64_t v = 0;
            kelnb_value dst{};
            dst.data = reinterpret_cast<uint8_t *>(&v);
            benchmark::DoNotOptimize(kelnb_hextoi8(&ctx, &src, &dst));
            // Forces the stored value to be produced, not just the return code.
            benchmark::DoNotOptimize(v);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(t.size()));
}
BENCHMARK(BM_NbHexToI8);

void BM_NbFromCharsHex64(benchmark::State &state) {
    const auto &t = hex_texts();
    for (auto _ : state)
        for (const std::string &s : t) {
            uint64_t v = 0;
            // Base 16 accepts letters of either case and expects no 0x prefix, so the mixed-case
            // texts can be passed as they are.
            benchmark::DoNotOptimize(std::from_chars(s.data(), s.data() + s.size(), v, 16));
            benchmark::DoNotOptimize(v);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(t.size()));
}
BENCHMARK(BM_NbFromCharsHex64);

}  // namespace
