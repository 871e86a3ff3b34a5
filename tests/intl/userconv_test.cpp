// The caller's character-set conversion routines: get, set and clear by
// any spelling of the names, the growth factor, names kept as first given
// and bounded by their field, and dropping the list.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kel_context.h"
#include "kel_intl.h"
#include "kel_objid.h"
#include "kel_test_util.h"
#include "kel_userconv.h"
#include "tbxintl.h"

namespace {

// Exercises a per-context list of registrations, each tying an ordered pair of character sets to a
// routine and a growth factor. One entry point does set, get and clear, picked by its second
// argument; the fixture's helpers wrap it with measured names and expect names to resolve through
// an identifier table that SetUp writes to a temporary directory and loads. The tests then look at
// results both through get and directly in ctx.user_charconv_list. The routines are compared by
// address and not run by the tests.
int32_t routine_a(kel_context *, const kel_datafmt *, const void *, const kel_datafmt *, void *, int32_t *) {
    return 1;
}
// Returns something other than routine_a does, so the two bodies differ and keep separate
// addresses even where a linker folds identical functions.
int32_t routine_b(kel_context *, const kel_datafmt *, const void *, const kel_datafmt *, void *, int32_t *) {
    return -117;
}

const std::string kLongName(300, 'l');  // longer than a registration holds

// A context whose object-identifier table knows a few character sets, one
// of them by a name longer than a registration's field.
class UserConv : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(home_.path() / "ini");
        // Names on one line are spellings of one identifier, which is why "utf8" and "UTF-8" later
        // reach the same registration. The 300-byte and 256-byte names are in the table so that
        // length, not a failed lookup, decides their tests.
        kel_test::write_file(home_.file("ini/objectid.dat"),
                             "[charset]\n"
                             "1.3.6.1.4.1.99999.1.1 = utf8, utf-8\n"
                             "1.3.6.1.4.1.99999.1.2 = iso_1, iso-8859-1\n"
                             "1.3.6.1.4.1.99999.1.3 = roman8\n"
                             "1.3.6.1.4.1.99999.1.4 = " + kLongName + "\n"
                             "1.3.6.1.4.1.99999.1.5 = " + std::string(256, 'm') + "\n"
                             "[natlang]\n"
                             "1.3.6.1.4.1.99999.2.1 = us_english\n");
        // Must come before the load, which finds ini/objectid.dat through this variable.
        home_env_.emplace("TABRIX", home_.path().string());
        ASSERT_EQ(keln_intl_load_globalid(&ctx, &globals.gid_table), 1);
        ctx.intl_globals = &globals;
    }
    void TearDown() override {
        // The registrations point at records of the identifier table (src_id, dst_id), so the list
        // goes before the table does.
        keln_drop_user_charconv_list(&ctx);
        keln_intl_drop_globalid(&ctx, globals.gid_table);
        home_env_.reset();
    }

    // Returns the raw status so tests can expect failures. The routine travels by pointer because
    // get uses the same argument as its output.
    int32_t set(const std::string &src, const std::string &dst, kel_conv_fn fn, uint32_t *factor = nullptr) {
        return keln_set_user_charset_convert(&ctx, KEL_USERCONV_SET, src.data(), int32_t(src.size()), dst.data(),
                                             int32_t(dst.size()), factor, &fn);
    }
    // The routine registered for the pair (null when none) and its factor.
    kel_conv_fn get(const std::string &src, const std::string &dst, uint32_t *factor = nullptr) {
        // Starts non-null, so a null result shows that the call stored it. A pair without a
        // registration still returns 1.
        kel_conv_fn fn = &routine_b;
        EXPECT_EQ(keln_set_user_charset_convert(&ctx, KEL_USERCONV_GET, src.data(), int32_t(src.size()),
                                                dst.data(), int32_t(dst.size()), factor, &fn),
                  1);
        return fn;
    }
    // Clear needs neither a factor nor a routine, so both are null.
    int32_t clear(const std::string &src, const std::string &dst) {
        return keln_set_user_charset_convert(&ctx, KEL_USERCONV_CLEAR, src.data(), int32_t(src.size()), dst.data(),
                                             int32_t(dst.size()), nullptr, nullptr);
    }
    size_t count() const {
        size_t n = 0;
        for (const kel_user_charconv *r = ctx.user_charconv_list; r != nullptr; r = r->next) ++n;
        return n;
    }

    kel_test::TempDir home_;
    // Optional because the path is known only in SetUp, and so that TearDown can restore the
    // environment before the directory goes.
    std::optional<kel_test::ScopedEnv> home_env_;
    kel_intl_globals globals{};
    // Value-initialized, so each test starts with an empty list.
    kel_context ctx{};
};

TEST_F(UserConv, SetGetAndTheFactor) {
    EXPECT_EQ(get("utf8", "iso_1"), nullptr);  // never set
    uint32_t factor = 77;
    EXPECT_EQ(get("utf8", "iso_1", &factor), nullptr);
    EXPECT_EQ(factor, 77u);  // untouched without a registration

    ASSERT_EQ(set("utf8", "iso_1", &routine_a), 1);
    EXPECT_EQ(get("utf8", "iso_1", &factor), &routine_a);
    EXPECT_EQ(factor, 1u);  // none given
    EXPECT_EQ(get("iso_1", "utf8"), nullptr);  // the pair has a direction

    uint32_t three = 3;
    // Other spellings resolve to the same two records, so this updates in place: the count stays 1
    // while routine_a with factor 1 becomes routine_b with factor 3.
    ASSERT_EQ(set("UTF-8", "ISO-8859-1", &routine_b, &three), 1);  // the same pair
    EXPECT_EQ(count(), 1u);
    EXPECT_EQ(get("Utf8", "iso_1", &factor), &routine_b);
    EXPECT_EQ(factor, 3u);
    // The names keep their first spelling, and the identifiers are the
    // table's records.
    const kel_user_charconv *r = ctx.user_charconv_list;
    EXPECT_EQ(std::string(r->src_name, r->src_name_len), "utf8");
    EXPECT_EQ(std::string(r->dst_name, r->dst_name_len), "iso_1");
    // The class list follows the file's order: utf8 is the first record and iso_1 the next.
    EXPECT_EQ(r->src_id, globals.gid_table->classes[KEL_GID_CHARSET]);
    EXPECT_EQ(r->dst_id, globals.gid_table->classes[KEL_GID_CHARSET]->next);

    kel_user_charconv *found = nullptr;
    EXPECT_EQ(kel__user_charconv_find(&ctx, r->src_id, r->dst_id, &found), 1);
    EXPECT_EQ(found, r);
    // A miss returns 0 and overwrites the pointer left by the previous hit with null.
    EXPECT_EQ(kel__user_charconv_find(&ctx, r->dst_id, r->src_id, &found), 0);
    EXPECT_EQ(found, nullptr);
}

TEST_F(UserConv, UnknownNamesChangeNothing) {
    ASSERT_EQ(set("utf8", "iso_1", &routine_a), 1);
    EXPECT_EQ(set("utf9", "iso_1", &routine_b), KEL_E_NOOBJID);
    // us_english is in the table, but under [natlang]; the lookup stays within character sets.
    EXPECT_EQ(set("utf8", "us_english", &routine_b), KEL_E_NOOBJID);  // another class
    EXPECT_EQ(clear("utf8", "nothing"), KEL_E_NOOBJID);
    kel_conv_fn fn = &routine_a;
    EXPECT_EQ(keln_set_user_charset_convert(&ctx, KEL_USERCONV_GET, "", 0, "utf8", 4, nullptr, &fn), KEL_E_NOOBJID);
    // A name that fails to resolve leaves the output alone, unlike a known pair without a
    // registration, which stores null.
    EXPECT_EQ(fn, &routine_a);
    EXPECT_EQ(count(), 1u);
    EXPECT_EQ(get("utf8", "iso_1"), &routine_a);
}

TEST_F(UserConv, NamesAreBoundedByTheirField) {
    // Found in the table, but longer than a registration holds: refused.
    EXPECT_EQ(set(kLongName, "utf8", &routine_a), KEL_E_SYNTAX);
    // The limit holds for the destination name as well.
    EXPECT_EQ(set("utf8", kLongName, &routine_a), KEL_E_SYNTAX);
    EXPECT_EQ(count(), 0u);
    // 256 bytes just fit.
    const std::string full(256, 'm');
    ASSERT_EQ(set(full, "utf8", &routine_a), 1);
    EXPECT_EQ(std::string(ctx.user_charconv_list->src_name, ctx.user_charconv_list->src_name_len), full);
    EXPECT_EQ(std::string(ctx.user_charconv_list->dst_name, ctx.user_charconv_list->dst_name_len), "utf8");
}

TEST_F(UserConv, MeasuredNames) {
    kel_conv_fn fn = &routine_a;
    // A new registration needs the lengths...
    EXPECT_EQ(keln_set_user_charset_convert(&ctx, KEL_USERCONV_SET, "utf8", KEL_NULLTERM, "iso_1", 5, nullptr, &fn),
              KEL_E_SYNTAX);
    EXPECT_EQ(count(), 0u);
    // ...while get, clear and a set of an existing pair measure the names.
    ASSERT_EQ(set("utf8", "iso_1", &routine_a), 1);
    fn = &routine_b;
    EXPECT_EQ(keln_set_user_charset_convert(&ctx, KEL_USERCONV_SET, "utf8", KEL_NULLTERM, "iso_1", KEL_NULLTERM,
                                            nullptr, &fn),
              1);
    // Reset so that routine_b below can only come from the get.
    fn = nullptr;
    EXPECT_EQ(keln_set_user_charset_convert(&ctx, KEL_USERCONV_GET, "UTF8", KEL_NULLTERM, "iso_1", KEL_NULLTERM,
                                            nullptr, &fn),
              1);
    EXPECT_EQ(fn, &routine_b);
    EXPECT_EQ(keln_set_user_charset_convert(&ctx, KEL_USERCONV_CLEAR, "utf8", KEL_NULLTERM, "iso_1", KEL_NULLTERM,
                                            nullptr, nullptr),
              1);
    EXPECT_EQ(count(), 0u);
}

TEST_F(UserConv, ClearFromAnyPlace) {
    // Registered in this order, so the list is (roman8 -> utf8) first.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"utf8", "iso_1"}, {"iso_1", "roman8"}, {"roman8", "utf8"}};
    // New registrations go to the head, so gone = 0 removes the tail, 1 the middle and 2 the head;
    // the gets then show that the other two are still linked.
    for (size_t gone = 0; gone < pairs.size(); ++gone) {
        for (const auto &p : pairs) ASSERT_EQ(set(p.first, p.second, &routine_a), 1);
        EXPECT_EQ(clear(pairs[gone].first, pairs[gone].second), 1);
        EXPECT_EQ(count(), 2u);
        for (size_t i = 0; i < pairs.size(); ++i)
            EXPECT_EQ(get(pairs[i].first, pairs[i].second), i == gone ? nullptr : &routine_a) << gone << " " << i;
        EXPECT_EQ(clear(pairs[gone].first, pairs[gone].second), 1);  // again: nothing to clear
        // Empties the list for the next round, which registers all three pairs again.
        keln_drop_user_charconv_list(&ctx);
        EXPECT_EQ(ctx.user_charconv_list, nullptr);
    }
}

TEST_F(UserConv, NoMemory) {
    // Makes the first allocation fail; set must then return -1 and link nothing.
    intl_fault_fail_nth(1);
    EXPECT_EQ(set("utf8", "iso_1", &routine_a), -1);
    // Ends the forced failure before the fixture is used again.
    intl_fault_fail_nth(0);
    EXPECT_EQ(count(), 0u);
}

TEST_F(UserConv, DropOfAnEmptyList) {
    // TearDown drops the list once more, so a repeated drop must also be harmless.
    keln_drop_user_charconv_list(&ctx);
    EXPECT_EQ(ctx.user_charconv_list, nullptr);
}

TEST_F(UserConv, BrokenArgumentsStopTheProcess) {
    kel_conv_fn fn = &routine_a;
    // Each death test runs its statement in a child process, so ctx here survives; the string must
    // match what the child writes to stderr.
    EXPECT_DEATH(keln_set_user_charset_convert(&ctx, 36, "utf8", 4, "iso_1", 5, nullptr, &fn), "kel_userconv");
    // Get has to have somewhere to store the routine, whereas clear accepts null there.
    EXPECT_DEATH(keln_set_user_charset_convert(&ctx, KEL_USERCONV_GET, "utf8", 4, "iso_1", 5, nullptr, nullptr),
                 "kel_userconv");
    EXPECT_DEATH(keln_drop_user_charconv_list(nullptr), "kel_userconv");
    kel_user_charconv *reg = nullptr;
    EXPECT_DEATH(kel__user_charconv_find(nullptr, nullptr, nullptr, &reg), "kel_userconv");
}

}  // namespace
