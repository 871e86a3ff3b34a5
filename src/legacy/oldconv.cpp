// oldconv.cpp - the type-pair members of the older conversion interface.
// Each family's rules are in its legacy/kelold_*.h header; its rows of
// kelold_members.def become the exported definitions here.

#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\oldconv")

#include "legacy/kelold_date.h"
#include "legacy/kelold_fromtext.h"
#include "legacy/kelold_money.h"
#include "legacy/kelold_null.h"
#include "legacy/kelold_num.h"
#include "legacy/kelold_text.h"

#define KELOLD_NUM_MEMBER KELOLD_NUM_EMIT
#define KELOLD_MONEY_MEMBER KELOLD_MONEY_EMIT
#define KELOLD_TEXT_MEMBER KELOLD_TEXT_EMIT
#define KELOLD_FROMTEXT_MEMBER KELOLD_FROMTEXT_EMIT
#define KELOLD_DATE_MEMBER KELOLD_DATE_EMIT
#define KELOLD_NULL_MEMBER KELOLD_NULL_EMIT
#include "legacy/kelold_members.def"
#undef KELOLD_NUM_MEMBER
#undef KELOLD_MONEY_MEMBER
#undef KELOLD_TEXT_MEMBER
#undef KELOLD_FROMTEXT_MEMBER
#undef KELOLD_DATE_MEMBER
#undef KELOLD_NULL_MEMBER
