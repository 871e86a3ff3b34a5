// kel_dtnames_builtin.h - the built-in English date names and defaults, for the
// library's own date formatting, parsing and date-time queries.
//
// The tables are constants shared by every thread.  Only the month, short
// month and weekday getters are exported (kel_dtnames.h in include/); the
// others serve the library itself.
#ifndef KEL_DTNAMES_BUILTIN_H
#define KEL_DTNAMES_BUILTIN_H

#include <cstdint>

#include "kel_dtnames.h"

namespace kel {

// Index 0 = January.
inline constexpr const char *kMonthNames[12] = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
// Index 0 = January.
inline constexpr const char *kShortMonthNames[12] = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Index 0 = Sunday.
inline constexpr const char *kWeekdayNames[7] = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
// Index 0 = Sunday.
inline constexpr const char *kShortWeekdayNames[7] = {"Sun", "Mon", "Tue", "Wed",
                                                      "Thu", "Fri", "Sat"};
// Index 0 = before noon, 1 = from noon.
inline constexpr const char *kMeridianNames[2] = {"AM", "PM"};

}  // namespace kel

// Seven pointers, "Sun" to "Sat".
inline const char *const *kel__get_shortdays() { return kel::kShortWeekdayNames; }
// Two pointers, "AM" then "PM".
inline const char *const *kel__get_ampm() { return kel::kMeridianNames; }
// The default first day of the week: 7, Sunday (1 = Monday).
inline int32_t kel__get_firstday() { return 7; }
// The default date order text.
inline const char *kel__get_dateorder() { return "mdy"; }
// The id of the default date order: 1, month-day-year.
inline int32_t kel__get_dateorder_id() { return 1; }

#endif  // KEL_DTNAMES_BUILTIN_H
