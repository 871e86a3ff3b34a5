// kel_vers.cpp - the library's version identity and the driver version
// suffix.
//
// The version record is a constant '/'-separated text: product, version,
// patch level, platform, build identifier, build kind and build time (in the
// runtime's asctime form without its newline), followed by a pointer to that
// text and one to a notice.  Only the internal accessor reads it.

#include "kel_version.h"
#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\kel_vers")

namespace {

struct VersionRecord {
    const char *text;    // the '/'-separated version text
    const char *notice;  // the library's notice
};

// __DATE__ is "Mmm dd yyyy" and __TIME__ "hh:mm:ss"; asctime writes
// "Www Mmm dd hh:mm:ss yyyy".  The weekday is not known to the preprocessor,
// so the build time keeps the asctime layout from the month on.
constexpr char kVersionText[] =
    "Tabrix Kelmar-Library/15.7/P0/X64/linux-gnu/DEBUG/" __DATE__ " " __TIME__;

constexpr VersionRecord kVersionRecord = {
    kVersionText,
    "libtbxkeln64, the shared support library of the Tabrix client/server family.",
};

char g_driver_version_suffix[10] = {};

}  // namespace

namespace kel {

// The library's version text, for diagnostics.
const char *version_text() { return kVersionRecord.text; }

}  // namespace kel

extern "C" {

KEL_API void kel_version(int32_t *version, int32_t *status) {
    KEL_REQUIRE_PTR(version);
    KEL_REQUIRE_PTR(status);
    *version = KEL_VERSION_NUMBER;
    *status = 1;
}

KEL_API char *kel_get_driverversionsuffix(void) { return g_driver_version_suffix; }

}  // extern "C"
