// kel_varc.cpp - conversions of a varchar (datatype 18) to numbers, binary,
// text and the date and time forms.
//
// Each member is the twin of a character-text member: the same core runs on
// the varchar's text, whose length is its length word (0 to 256; any other
// word is refused with -105 before anything is written).  The differences
// from the twins are the fields of the varchar Twin record
// (kel_textconv.h): the exact-numeric member reports 35 bytes, refuses a
// -2562 precision and reports digits past the scale as out of range; the
// binary member reports digits left over as out of range; the varbinary
// member wants its format's room above the byte count; the text member
// doubles no quotes.  The date members, like their twins, size their work
// buffer from the text (the length word here).

#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\kel_varc")

#include "conv/kel_textconv.h"

#define KEL_TEXT_MEMBER(name, source, dsts, core, checks, exported) \
    KEL_TEXT_EMIT(source, VARCHAR)(name, dsts, core, checks, exported)
#include "conv/kel_members.def"
#undef KEL_TEXT_MEMBER
