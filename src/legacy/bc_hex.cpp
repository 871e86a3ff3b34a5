// bc_hex.cpp - the no-bounds conversions between 4- and 8-byte integers
// and their hexadecimal text (legacy/kelnb_conv.h: hex_out, hex_in).  The
// integer is always its unsigned bit pattern, so the unsigned members are
// the signed ones.

#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\bc_hex")

#include <type_traits>

#include "legacy/kelnb_conv.h"

namespace kel::nbconv {
namespace {

enum class Way { OUT, IN };

template <int32_t Width>
using Word = std::conditional_t<Width == 4, uint32_t, uint64_t>;

// A row's member: its own rule, or (Target not null) the member it calls.
template <auto Target, Way W, int32_t Width>
int32_t hex_member(const kelnb_conv_ctx *ctx, const kelnb_value *src, kelnb_value *dst) {
    static_assert(Width == 4 || Width == 8);
    if constexpr (!std::is_null_pointer_v<decltype(Target)>)
        return Target(ctx, src, dst);
    else if constexpr (W == Way::OUT)
        return hex_out<Word<Width>>(src, dst);
    else
        return hex_in<Word<Width>>(ctx, src, dst);
}

}  // namespace
}  // namespace kel::nbconv

#define SELF nullptr
#define KELNB_HEX_MEMBER(name, way, width, calls)                                                      \
    extern "C" KEL_API int32_t name(const kelnb_conv_ctx *ctx, const kelnb_value *src, kelnb_value *dst) { \
        using namespace kel::nbconv;                                                                   \
        return hex_member<calls, Way::way, width>(ctx, src, dst);                                      \
    }
#include "legacy/kelnb_members.def"
#undef KELNB_HEX_MEMBER
#undef SELF
