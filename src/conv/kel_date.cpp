// kel_date.cpp - conversions of the datetime (datatype 12: a day number from
// 1900-01-01 and 1/300-second ticks since midnight) and the datea (27: a day
// number alone, 0001-01-01 to 9999-12-31) to the other date and time forms,
// to text and to binary; the bigdatetime's day number; and the date style
// of a destination's text.  The rules are those of kel_dateconv.h; the
// members are the DATE rows of kel_members.def.

#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\kel_date")

#include "conv/kel_dateconv.h"
#include "kel_dtloc.h"

#define KEL_DATE_FILE_DATE EMIT
#include "conv/kel_members.def"

// Contract in kel_conv.h.
extern "C" KEL_API int32_t keln_get_datetochar_fmt(kel_context *ctx, const kel_datafmt *dst_fmt) {
    KEL_EXPECT_PTR(dst_fmt, 0);
    const int32_t style = keln_intl_get_dtfmt(ctx, dst_fmt->locale);
    return kel::dateconv::is_known_style(style) ? style : 0;
}
