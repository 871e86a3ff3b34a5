// Fuzzes the null setters of the older interface with random setters,
// destination lengths and substitutes.  Input: byte 0 picks the setter,
// byte 1 the destination length (below 0xf0: the byte less 8, so -8 to
// 231; above: one of the lengths around a length word's 32767 and the
// int32 limits), byte 2 the substitute (0: none, 1: length 0, 2: length
// -1, 3: the most negative length, else every remaining byte); the rest is
// the substitute, in a heap block of exactly its bytes (a fixed-size
// setter's whole value at least, which it always reads).
//
// Property: every call returns -5 or a length from 0 up to the room it was
// given, and writes nothing outside the room that its form and the
// destination length give (a guard zone on both sides is checked).

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "kel_oldconv.h"

namespace {

using SetFn = int32_t (*)(void *, int32_t, const void *, int32_t);

enum class Form { Fixed, Char, String, Binary, Varying };

struct Setter {
    SetFn fn;
    Form form;
    int32_t size;  // the fixed forms' value size
};

const Setter kSetters[] = {
    {kel_setbitnull, Form::Fixed, 1},      {kel_seti1null, Form::Fixed, 1},
    {kel_seti2null, Form::Fixed, 2},       {kel_seti4null, Form::Fixed, 4},
    {kel_setflt4null, Form::Fixed, 4},     {kel_setflt8null, Form::Fixed, 8},
    {kel_setmny4null, Form::Fixed, 4},     {kel_setmoneynull, Form::Fixed, 8},
    {kel_setdatetimenull, Form::Fixed, 8}, {kel_setdatetime4null, Form::Fixed, 4},
    {kel_setcharnull, Form::Char, 0},      {kel_setstringnull, Form::String, 0},
    {kel_setntbstringnull, Form::String, 0}, {kel_setbinarynull, Form::Binary, 0},
    {kel_setvarycharnull, Form::Varying, 0}, {kel_setvarybinnull, Form::Varying, 0},
};
constexpr size_t kSetterCount = sizeof kSetters / sizeof kSetters[0];

constexpr int32_t kBigLengths[] = {32766, 32767, 32768, 40000, 65535, 65536,
                                   std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(),
                                   -9, -99999, -32768, -65536, 1 << 20, 3, 5, 7};

constexpr size_t kGuardBytes = 32;
constexpr unsigned char kGuard = 0xa5;

// The bytes a setter may write: its value, the room dstlen gives, or the
// whole substitute (and its NUL) where dstlen is unbounded.
int64_t room_of(const Setter &s, int32_t dstlen, int32_t substlen) {
    const int64_t whole = substlen < 0 ? 0 : substlen;
    switch (s.form) {
    case Form::Fixed: return s.size;
    case Form::Char: return dstlen == -1 ? whole : (dstlen < 0 ? 0 : dstlen);
    case Form::String: return dstlen < 1 ? whole + 1 : dstlen;
    case Form::Binary: return dstlen < 1 ? whole : dstlen;
    case Form::Varying: {
        const int64_t after = dstlen == -1 ? KEL_VARY_MAXLEN : (dstlen < 0 ? 0 : dstlen);
        return 2 + (after < KEL_VARY_MAXLEN ? after : KEL_VARY_MAXLEN);
    }
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3) return 0;
    const Setter &s = kSetters[data[0] % kSetterCount];
    const int32_t dstlen = data[1] < 0xf0 ? int32_t(data[1]) - 8 : kBigLengths[data[1] - 0xf0];
    const uint8_t *body = data + 3;
    const size_t body_len = size - 3;

    const bool given_ptr = data[2] != 0;
    int32_t substlen = int32_t(body_len);
    if (data[2] == 1) substlen = 0;
    if (data[2] == 2) substlen = -1;
    if (data[2] == 3) substlen = std::numeric_limits<int32_t>::min();
    const size_t block = body_len > size_t(s.size) ? body_len : size_t(s.size);
    std::unique_ptr<uint8_t[]> subst(given_ptr ? new uint8_t[block == 0 ? 1 : block]() : nullptr);
    if (given_ptr && body_len > 0) std::memcpy(subst.get(), body, body_len);

    const int64_t room = room_of(s, dstlen, substlen);
    if (room > (int64_t(1) << 20)) return 0;  // a room this size is not laid out here
    std::vector<uint8_t> buf(size_t(room) + 2 * kGuardBytes, kGuard);
    uint8_t *dst = buf.data() + kGuardBytes;
    const int32_t rc = s.fn(dst, dstlen, subst.get(), substlen);

    if (rc != KEL_OLD_NULLSUBST && (rc < 0 || rc > room)) std::abort();
    for (size_t i = 0; i < kGuardBytes; ++i)
        if (buf[i] != kGuard || buf[buf.size() - 1 - i] != kGuard) std::abort();
    if (s.form == Form::Varying) {
        int16_t word;
        std::memcpy(&word, dst, sizeof word);
        if (word < 0 || (rc != KEL_OLD_NULLSUBST && rc != word)) std::abort();
    }
    return 0;
}
