// Every row of the older interface's member list: its public declaration
// has the shape the row names, and the library exports it by that name.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "kel_oldconv.h"

namespace shape {
using PAIR = int32_t(const void *, int32_t, void *, int32_t);
using FLTTEXT = int32_t(const void *, int32_t, void *, int32_t, int32_t);
using MB = int32_t(const void *, int32_t, void *, int32_t, const kel_char_attrib *);
using DATETEXT = int32_t(const void *, int32_t, void *, int32_t, const char *const *);
using DATETEXT_EX = int32_t(const void *, int32_t, void *, int32_t, const char *const *, int32_t);
using TEXTDATE = int32_t(const void *, int32_t, void *, int32_t, const char *const *, const char *const *, int32_t);
using MB_TEXTDATE = int32_t(const void *, int32_t, void *, int32_t, const char *const *, const char *const *, int32_t,
                            const kel_char_attrib *);
using TONUM = int32_t(const void *, int32_t, void *, int32_t, int32_t, int32_t);
using MB_TONUM = int32_t(const void *, int32_t, void *, int32_t, int32_t, int32_t, const kel_char_attrib *);
using NULLSET = int32_t(void *, int32_t, const void *, int32_t);
using NUMNULL = int32_t(void *, int32_t, const void *, int32_t, int32_t, int32_t);
}  // namespace shape

// Turns each row that reaches this macro into a compile-time check. decltype of a function name is
// its function type, so the return type, the parameter types and the const behind each pointer
// must match exactly. A shape name that namespace shape lacks stops the build as well.
#define KELOLD_ANY_MEMBER(name, sh) \
    static_assert(std::is_same_v<decltype(name), shape::sh>, #name " is not declared with shape " #sh);
#include "legacy/kelold_members.def"
#undef KELOLD_ANY_MEMBER

namespace {

struct Row {
    const char *name;
    const char *shape;
};

std::vector<Row> rows() {
    std::vector<Row> out;
// The same list expanded under a second definition, now into strings, so the names looked up at
// run time cannot drift from the rows checked at compile time.
#define KELOLD_ANY_MEMBER(name, sh) out.push_back({#name, #sh});
#include "legacy/kelold_members.def"
#undef KELOLD_ANY_MEMBER
    return out;
}

TEST(OldMembers, EveryRowIsExportedUnderItsName) {
    std::vector<std::string> names;
    for (const Row &r : rows()) {
        SCOPED_TRACE(r.name);
        // The look-up goes by plain string at run time, so a member that is declared but not
        // exported, or exported only under a C++ mangled name, comes back null.
        EXPECT_NE(dlsym(RTLD_DEFAULT, r.name), nullptr);
        names.emplace_back(r.name);
    }
    // adjacent_find compares neighbours only, so the sort has to come first to bring a repeated
    // name together.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "a member is listed twice";
}

}  // namespace
