// Locale queries: names of a locale's parts, whether two locales share a
// part, the locale name the environment asks for, and a loaded entry's
// name in its own character set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>
#include <string>

#include "intl/chardesc_home.h"
#include "kel_intl.h"
#include "tbxintl.h"

using namespace kel_test;

namespace {

// Sets or unsets the variables of one case and puts the old values back.
class EnvVars {
public:
    // Clears every listed variable after saving it, so a case starts with none set and the
    // machine's own locale settings cannot change a result.
    EnvVars() {
        for (const char *n : kNames) {
            const char *v = std::getenv(n);
            // The value is copied before unsetenv, which may invalidate getenv's pointer. An empty
            // optional keeps "was not set" apart from "was set to an empty string".
            saved_.push_back(v != nullptr ? std::optional<std::string>(v) : std::nullopt);
            unsetenv(n);
        }
    }
    // saved_ runs parallel to kNames, so index i pairs a name with its old value. A variable that
    // was unset before is removed again, even if the case set it.
    ~EnvVars() {
        for (size_t i = 0; i < std::size(kNames); ++i) {
            if (saved_[i]) setenv(kNames[i], saved_[i]->c_str(), 1);
            else unsetenv(kNames[i]);
        }
    }
    // A copy's destructor would restore the variables a second time, possibly in the middle of a
    // later case.
    EnvVars(const EnvVars &) = delete;
    EnvVars &operator=(const EnvVars &) = delete;
    // A case may set only names listed here; another name would stay set for the tests that
    // follow. LC_MESSAGES is listed beside LC_MESSAGE because one row sets it.
    static constexpr const char *kNames[] = {"LC_COLLATE", "LC_CTYPE", "LC_MESSAGE", "LC_MONETARY", "LC_NUMERIC",
                                             "LC_TIME",    "LC_ALL",   "LANG",       "LC_MESSAGES"};

private:
    std::vector<std::optional<std::string>> saved_;
};

// The entry borrows the three strings, so the caller's arrays must outlive it. The lengths leave
// out the terminator: "utf8" gives 4.
kel_intl_entry named_entry(char *cs, char *lang, char *so) {
    kel_intl_entry e{};
    e.charset_name = cs, e.charset_name_len = int32_t(std::strlen(cs));
    e.language_name = lang, e.language_name_len = int32_t(std::strlen(lang));
    e.sortorder_name = so, e.sortorder_name_len = int32_t(std::strlen(so));
    return e;
}

// With one entry in all six slots, the answer cannot depend on the category asked for.
void fill(kel_locale &loc, kel_intl_entry *e) {
    loc.collate = loc.ctype = loc.message = loc.monetary = loc.numeric = loc.time = e;
}

}  // namespace

// Each row: kind, buffer length, the result and the text written.
TEST(LocQuery, GetstrKindsAndRoom) {
    char cs[] = "utf8", lang[] = "french", so[] = "nocase";
    kel_intl_entry e = named_entry(cs, lang, so);
    kel_locale loc{};
    fill(loc, &e);
    struct Case {
        // The length needed is that of the text alone. Language and character set are joined by a
        // dot, 6 + 1 + 4 = 11 bytes for "french.utf8", so 11 fits and 10 gives 0.
        int32_t kind, buf_len, rc;
        const char *text;
    } cases[] = {
        {KEL_LOCSTR_CHARSET, 4, 1, "utf8"},   {KEL_LOCSTR_CHARSET, 3, 0, nullptr},
        {KEL_LOCSTR_LANGUAGE, 6, 1, "french"}, {KEL_LOCSTR_LANGUAGE, 5, 0, nullptr},
        {KEL_LOCSTR_SORTORDER, 9, 1, "nocase"}, {KEL_LOCSTR_LANG_CS, 11, 1, "french.utf8"},
        {KEL_LOCSTR_LANG_CS, 10, 0, nullptr},
    };
    for (const Case &c : cases) {
        for (int32_t category = KEL_LC_COLLATE; category <= KEL_LC_TIME; ++category) {
            SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.buf_len) + "/" + std::to_string(category));
            char buf[16];
            // The '#' fill and the -7 below are marks: a call that fails must leave both as they
            // were.
            std::memset(buf, '#', sizeof buf);
            int32_t len = -7;
            EXPECT_EQ(kel_intl_getstr(&loc, category, c.kind, buf, c.buf_len, &len), c.rc);
            if (c.rc == 1) {
                EXPECT_EQ(std::string(buf, size_t(len)), c.text);
                // The longest text is 11 bytes, so this index stays inside the 16-byte buffer.
                EXPECT_EQ(buf[len], '#') << "no terminator";
            } else {
                EXPECT_EQ(len, -7);
                EXPECT_EQ(buf[0], '#');
            }
        }
    }
    // Kind 4 with its working block failing.
    char buf[16];
    int32_t len = -7;
    // The fault is armed just before the call and switched off right after it, so that it cannot
    // reach later allocations.
    intl_fault_fail_nth(1);
    EXPECT_EQ(kel_intl_getstr(&loc, KEL_LC_CTYPE, KEL_LOCSTR_LANG_CS, buf, sizeof buf, &len), PV_MEM_ERROR);
    intl_fault_fail_nth(0);
    EXPECT_EQ(len, -7);
}

TEST(LocQuery, LoccmpComparesTheLoadedParts) {
    kel_chardesc_node cs1{}, cs2{};
    int so1 = 0, so2 = 0, msg1 = 0;
    kel_intl_entry a{}, b{}, c{};
    // The ints only lend distinct addresses for the sort order and message parts; they are not
    // real nodes, so the comparison must go by pointer and not read through them.
    a.charset = &cs1, a.sortorder = reinterpret_cast<kel_sortorder_node *>(&so1);
    a.messages = reinterpret_cast<kel_msg_node *>(&msg1);
    b = a;  // another entry sharing every part
    c.charset = &cs2, c.sortorder = reinterpret_cast<kel_sortorder_node *>(&so2);
    c.messages = reinterpret_cast<kel_msg_node *>(&msg1);
    kel_locale la{}, lb{}, lc{};
    fill(la, &a), fill(lb, &b), fill(lc, &c);
    for (int32_t kind = 1; kind <= 3; ++kind) {
        EXPECT_EQ(kel_intl_loccmp(KEL_LC_CTYPE, kind, &la, &la), 0);
        // The entries a and b lie at different addresses, so 0 here must come from comparing the
        // parts and not the entry pointers.
        EXPECT_EQ(kel_intl_loccmp(KEL_LC_CTYPE, kind, &la, &lb), 0) << kind;
    }
    // Between a and c only the messages are shared, so kind 2 gives 0 while kind 1 (character set)
    // and kind 3 (sort order) give 1.
    EXPECT_EQ(kel_intl_loccmp(KEL_LC_CTYPE, 1, &la, &lc), 1);
    EXPECT_EQ(kel_intl_loccmp(KEL_LC_MESSAGE, 2, &la, &lc), 0);
    EXPECT_EQ(kel_intl_loccmp(KEL_LC_COLLATE, 3, &la, &lc), 1);
    // A slot holding the same entry shares every part.
    lc.time = &a;
    // The same kind gave 1 for the ctype slot above; only the time slot was changed, so the
    // category decides which slot is compared.
    EXPECT_EQ(kel_intl_loccmp(KEL_LC_TIME, 1, &la, &lc), 0);
}

// Each row: the variables set, the category, the buffer length, the
// result and the name.
TEST(LocQuery, EnvlocVariables) {
    struct Case {
        std::vector<std::pair<const char *, const char *>> vars;
        // Here the length must also hold the terminator: "default" needs 8 and "japanese" 9. The
        // category's own variable wins over LANG, then "default" applies; LC_ALL counts only when
        // the category is KEL_LC_ALL.
        int32_t category, buf_len, rc;
        const char *name;
    } cases[] = {
        {{}, KEL_LC_CTYPE, 64, 1, "default"},
        {{}, KEL_LC_CTYPE, 8, 1, "default"},
        {{}, KEL_LC_CTYPE, 7, KEL_E_LOCREAD, nullptr},
        {{{"LANG", "french"}}, KEL_LC_CTYPE, 64, 1, "french"},
        {{{"LANG", "french"}, {"LC_CTYPE", "german"}}, KEL_LC_CTYPE, 64, 1, "german"},
        {{{"LC_ALL", "german"}}, KEL_LC_CTYPE, 64, 1, "default"},
        {{{"LC_ALL", "german"}, {"LANG", "french"}}, KEL_LC_CTYPE, 64, 1, "french"},
        {{{"LC_ALL", "german"}, {"LANG", "french"}}, KEL_LC_ALL, 64, 1, "german"},
        {{{"LC_COLLATE", "a"}}, KEL_LC_COLLATE, 64, 1, "a"},
        {{{"LC_MESSAGE", "b"}}, KEL_LC_MESSAGE, 64, 1, "b"},
        {{{"LC_MESSAGES", "b"}}, KEL_LC_MESSAGE, 64, 1, "default"},
        {{{"LC_MONETARY", "c"}}, KEL_LC_MONETARY, 64, 1, "c"},
        {{{"LC_NUMERIC", "d"}}, KEL_LC_NUMERIC, 64, 1, "d"},
        {{{"LC_TIME", "e"}}, KEL_LC_TIME, 64, 1, "e"},
        {{{"LC_TIME", "japanese"}}, KEL_LC_TIME, 9, 1, "japanese"},
        {{{"LC_TIME", "japanese"}}, KEL_LC_TIME, 8, KEL_E_LOCREAD, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.category) + " " + (c.vars.empty() ? "" : c.vars[0].first));
        // Must come before the setenv calls, since its constructor clears the variables. It is
        // destroyed at the end of each round, which restores them before the next row.
        EnvVars env;
        for (auto [n, v] : c.vars) setenv(n, v, 1);
        kel_context ctx{};
        // A nonzero start value shows whether the call wrote to the field at all, even if it were
        // to write 0.
        ctx.last_reader_error = 5;
        char buf[64] = "untouched";
        EXPECT_EQ(kel_intl_envloc(&ctx, c.category, buf, c.buf_len), c.rc);
        if (c.rc == 1) {
            EXPECT_STREQ(buf, c.name);
            EXPECT_EQ(ctx.last_reader_error, 5);
        } else {
            // A value too long is the reader's failure; "default" that
            // does not fit leaves the context alone.
            EXPECT_EQ(ctx.last_reader_error, c.vars.empty() ? 5 : INTL_E_NOROOM);
        }
    }
}

TEST(LocQuery, LocnameInTheEntrysCharacterSet) {
    HomeVar home(tree_home());
    LocContext lc;
    ASSERT_EQ(lc.load_table(), 1);
    kel_intl_entry *u = lc.entry("utf8");
    char path[KEL_PATH_OPEN_ROOM];
    ASSERT_EQ(kel_intl_chardesc_load(&lc.ctx, lc.lookup("utf8", KEL_GID_CHARSET), u, path, sizeof path), 1);
    // Takes the descriptor loaded just above, which is why utf8 is loaded before iso_1.
    lc.g.utf8 = u->charset;
    kel_intl_entry *e = lc.entry("iso_1");
    ASSERT_EQ(kel_intl_chardesc_load(&lc.ctx, lc.lookup("iso_1", KEL_GID_CHARSET), e, path, sizeof path), 1);
    // The literal is split because a hex escape takes in every hex digit that follows, and the "a"
    // of "ais" would become part of it.
    char name[] = "fran\xc3\xa7" "ais";
    e->locale_name = name;
    // Nine bytes without the terminator. The two-byte c3 a7 becomes the single byte e7, so the
    // converted name has eight.
    e->locale_name_len = int32_t(sizeof name - 1);
    char buf[16] = {};
    int32_t len = -1;
    EXPECT_EQ(kel_intl_get_locname(&lc.ctx, e, buf, sizeof buf, &len), 1);
    EXPECT_EQ(std::string(buf, size_t(len)), "fran\xe7" "ais");
    // Four bytes would hold "fran" but not the whole eight-byte name, and the result code reports
    // the cut.
    EXPECT_EQ(kel_intl_get_locname(&lc.ctx, e, buf, 4, &len), KEL_E_TRUNCATED);
    // A nameless (derived) entry: length 0.
    e->locale_name = nullptr;
    e->locale_name_len = 0;
    len = -1;
    // With no name to write, a null buffer of length 0 is accepted; len starts at -1 to show that
    // the 0 is really stored.
    EXPECT_EQ(kel_intl_get_locname(&lc.ctx, e, nullptr, 0, &len), 1);
    EXPECT_EQ(len, 0);
}
