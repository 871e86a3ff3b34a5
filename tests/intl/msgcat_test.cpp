// msgcat_test.cpp - the message catalogue: reading the library's file,
// look-ups on demand, the entry syntax, the SQLSTATE copy, the bounded
// cache, texts in another character set, allocation failures and threads.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "intl/msgcat_home.h"
#include "kel_msg.h"
#include "tbxintl.h"

using kel_test::Catalogue;
using kel_test::kDefaults;
using kel_test::kelnlib;
using kel_test::MsgHome;

namespace {

// A kelapierror section of n messages "message I" with SQLSTATE SI.
std::string numbered(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += std::to_string(i) + " = S" + std::to_string(i) + ", \"message " + std::to_string(i) + "\"\n";
    return s;
}

TEST(MsgCat, ErrinitReadsTheTreesCatalogueAndLoadsOnDemand) {
    Catalogue c(kel_test::tree_home(), "us_english");
    ASSERT_EQ(kel_errinit(c.ctx()), 1);
    ASSERT_NE(c.handle(), nullptr);
    EXPECT_STREQ(c.handle()->file_name, "kelnlib.loc");
    EXPECT_EQ(c.node()->count, 4);  // the four defaults
    EXPECT_EQ(c.msg(4, 3), std::make_pair(1, std::string("The configuration file %1 cannot be opened.")));
    EXPECT_EQ(c.node()->count, 5);
    EXPECT_EQ(c.msg(2, 1), std::make_pair(1, std::string("support library")));
    EXPECT_EQ(c.msg(4, 200).first, 0);  // no such entry
    EXPECT_EQ(c.msg(9, 1).first, 0);    // no such layer
    // A second kel_errinit reads nothing new and keeps one file record.
    ASSERT_EQ(kel_errinit(c.ctx()), 1);
    EXPECT_EQ(c.node()->count, 6);
}

TEST(MsgCat, MissingFileAndMissingSection) {
    MsgHome home("missing");
    home.write("partial", "kelnlib.loc", "[keldefaults]\n" + kDefaults + "[kellayer]\n[kelapierror]\n");
    {
        Catalogue c(home.path(), "nolang");
        EXPECT_EQ(kel_errinit(c.ctx()), KEL_E_LOCOPEN);
        EXPECT_LT(c.ctx()->last_reader_error, 0);
        EXPECT_NE(c.handle(), nullptr);  // the handle stays; kel_errdrop frees it
        EXPECT_EQ(kel_errdrop(c.ctx()), 1);
        EXPECT_EQ(c.ctx()->msg_handle, nullptr);
        EXPECT_EQ(kel_errdrop(c.ctx()), 1);
    }
    {
        Catalogue c(home.path(), "partial");
        EXPECT_EQ(kel_errinit(c.ctx()), 0);  // no kelorigin
        EXPECT_EQ(c.node()->count, 0);       // the defaults read first are gone again
        EXPECT_EQ(c.node()->newest, nullptr);
        EXPECT_EQ(c.node()->files, nullptr);
    }
}

TEST(MsgCat, EntrySyntax) {
    struct Case {
        const char *entry;     // the entry of message 7 in kelapierror
        int32_t code;
        const char *text;      // when code is 1
        const char *sqlstate;  // when code is 1
    } cases[] = {
        {"7 = 42000XYZ, \"seven\"", 1, "seven", "42000XY"},
        {"7 = 22003, \"line\\none\"", 1, "line\none", "22003"},
        {"7 = 22003, \"a\\qb\"", 1, "a\\b", "22003"},
        {"7 = 22003, \"a\\\\b\"", 1, "a\\b", "22003"},
        {"7 = 22003, \"q\\\"t\\\" \\t\\r\\b\\f\"", 1, "q\"t\" \t\r\b\f", "22003"},
        {"7 = 22003, ends\\", 1, "ends\\", "22003"},
        {"7 = 22003, \"one \", \"two \", three", 1, "one two three", "22003"},
        {"7 = , \"no state\"", 1, "no state", ""},
        {"7 = 22003, \"\"", 1, "", "22003"},
        {"7 = 22003", 0, nullptr, nullptr},  // a SQLSTATE and no text
        {"7 =", 0, nullptr, nullptr},
        {"+7 = S, \"signed key\"", 1, "signed key", "S"},
        {"007 = S, \"leading zeros\"", 1, "leading zeros", "S"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.entry);
        MsgHome home("syntax");
        home.write("xx", "kelnlib.loc", kelnlib(kDefaults, "", "", std::string(k.entry) + "\n"));
        Catalogue c(home.path(), "xx");
        ASSERT_EQ(kel_errinit(c.ctx()), 1);
        auto [rc, text] = c.msg(4, 7);
        EXPECT_EQ(rc, k.code);
        if (k.code != 1) continue;
        EXPECT_EQ(text, k.text);
        char buf[8];
        int32_t len = -1;
        EXPECT_EQ(kel_err_sqlstate(c.ctx(), c.handle(), 7, 4, buf, sizeof buf, &len), 1);
        EXPECT_EQ(std::string(buf, size_t(len)), k.sqlstate);
    }
}

TEST(MsgCat, SqlstateBufferSizes) {
    MsgHome home("sqlstate");
    home.write("xx", "kelnlib.loc", kelnlib(kDefaults, "", "", "1 = 42S02, \"x\"\n"));
    Catalogue c(home.path(), "xx");
    ASSERT_EQ(kel_errinit(c.ctx()), 1);
    char buf[8];
    int32_t len = -1;
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(kel_err_sqlstate(c.ctx(), c.handle(), 1, 4, buf, 5, &len), 1);
    EXPECT_EQ(len, 5);
    EXPECT_EQ(std::string(buf, 6), "42S02#");  // no terminator when it fills the buffer
    EXPECT_EQ(kel_err_sqlstate(c.ctx(), c.handle(), 1, 4, buf, 7, &len), 1);
    EXPECT_EQ(std::string(buf, 8), std::string("42S02\0\0#", 8));  // zero padded
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(kel_err_sqlstate(c.ctx(), c.handle(), 1, 4, buf, 4, &len), 0);
    EXPECT_EQ(len, 5);
    EXPECT_EQ(buf[0], '#');
    EXPECT_EQ(kel_err_sqlstate(c.ctx(), c.handle(), 2, 4, buf, 8, &len), 0);  // no message 2
}

TEST(MsgCat, LayerNotReadIsNotLookedForInTheFile) {
    MsgHome home("layers");
    home.write("xx", "kelnlib.loc", kelnlib(kDefaults, "", "", "1 = S, \"one\"\n") + "[other]\n1 = S, \"x\"\n");
    Catalogue c(home.path(), "xx");
    ASSERT_EQ(kel_errinit(c.ctx()), 1);
    home.remove("xx", "kelnlib.loc");
    EXPECT_EQ(c.msg(5, 1).first, 0);               // not -414: the file is not opened
    EXPECT_EQ(c.msg(4, 1).first, KEL_E_LOCOPEN);   // a miss of a known layer opens it
    EXPECT_EQ(c.msg(1, 4), std::make_pair(1, std::string("default message")));  // cached
}

TEST(MsgCat, CacheHoldsAHundredAndEvictsTheOldestAdded) {
    MsgHome home("bound");
    home.write("xx", "kelnlib.loc", kelnlib(kDefaults, "", "", numbered(150)));
    Catalogue c(home.path(), "xx");
    ASSERT_EQ(kel_errinit(c.ctx()), 1);  // adds defaults 1, 2, 3, 4 in that order
    for (uint32_t i = 1; i <= 96; ++i) ASSERT_EQ(c.msg(4, i).first, 1);
    EXPECT_EQ(c.node()->count, 100);
    // Looking the oldest up does not make it younger.
    EXPECT_EQ(c.msg(1, 1), std::make_pair(1, std::string("default memory")));
    EXPECT_EQ(c.msg(4, 97), std::make_pair(1, std::string("message 97")));
    EXPECT_EQ(c.node()->count, 100);
    // Default 1 is gone (it needs the file now), default 2 is still cached.
    home.remove("xx", "kelnlib.loc");
    EXPECT_EQ(c.msg(1, 1).first, KEL_E_LOCOPEN);
    EXPECT_EQ(c.msg(1, 2), std::make_pair(1, std::string("default layer")));
    EXPECT_EQ(c.msg(4, 97).first, 1);
    EXPECT_EQ(c.msg(4, 1).first, 1);
}

TEST(MsgCat, TextsAreConvertedIntoTheLocalesSet) {
    MsgHome home("iso1");
    home.write("fr", "kelnlib.loc", kelnlib(kDefaults, "", "", "1 = S\xc3\x89, \"caf\xc3\xa9 cr\xc3\xa8me\"\n"));
    Catalogue c(home.path(), "fr", "iso_1");
    ASSERT_EQ(kel_errinit(c.ctx()), 1);
    EXPECT_EQ(c.msg(4, 1), std::make_pair(1, std::string("caf\xe9 cr\xe8me")));
    char buf[8];
    int32_t len = 0;
    EXPECT_EQ(kel_err_sqlstate(c.ctx(), c.handle(), 1, 4, buf, sizeof buf, &len), 1);
    EXPECT_EQ(std::string(buf, size_t(len)), "S\xc9");
}

TEST(MsgCat, NodesAreSharedPerLanguageAndSet) {
    Catalogue c(kel_test::tree_home(), "us_english");
    kel_intl_entry *same = c.lc.entry("utf8");
    same->charset = c.entry->charset;
    keln_gid_entry *lang = c.node()->language_id;
    EXPECT_EQ(kel__msg_node_attach(c.ctx(), lang, same, nullptr), 1);
    EXPECT_EQ(same->messages, c.node());
    kel_intl_entry *other = c.lc.entry("iso_1");
    char path[KEL_PATH_OPEN_ROOM];
    ASSERT_EQ(kel_intl_chardesc_load(c.ctx(), c.lc.id("iso_1"), other, path, sizeof path), 1);
    EXPECT_EQ(kel__msg_node_attach(c.ctx(), lang, other, nullptr), 1);
    EXPECT_NE(other->messages, c.node());
    EXPECT_EQ(c.lc.g.msg_nodes, other->messages);  // pushed at the head
    keln_intl_message_drop(c.ctx());
    EXPECT_EQ(c.lc.g.msg_nodes, nullptr);
}

// Every allocation of kel_errinit and of a look-up failing in turn: the
// failure is reported and leaves nothing half-made (ASan checks for leaks).
TEST(MsgCat, EveryAllocationFailingInTurn) {
    MsgHome home("faults");
    home.write("xx", "kelnlib.loc", kelnlib(kDefaults, "1 = , \"layer\"\n", "", numbered(3)));
    for (int32_t n = 1;; ++n) {
        SCOPED_TRACE(n);
        Catalogue c(home.path(), "xx");
        intl_fault_fail_nth(n);
        const int32_t init = kel_errinit(c.ctx());
        const auto looked = init == 1 ? c.msg(4, 2) : std::make_pair(0, std::string());
        const bool fired = intl_fault_fail_nth(0) == 0;
        if (!fired) {
            EXPECT_EQ(init, 1);
            EXPECT_EQ(looked, std::make_pair(1, std::string("message 2")));
            EXPECT_GT(n, 5);
            break;
        }
        // No memory in the library, or in the reader's open (-414) or read (-301).
        auto out_of_memory = [](int32_t rc) {
            return rc == PV_MEM_ERROR || rc == KEL_E_LOCOPEN || rc == KEL_E_LOCREAD;
        };
        EXPECT_TRUE(init == 1 || out_of_memory(init)) << init;
        if (init != 1) {
            EXPECT_EQ(c.node()->files, nullptr);
            EXPECT_EQ(c.node()->count, 0);
            continue;
        }
        EXPECT_TRUE(out_of_memory(looked.first)) << looked.first;
        EXPECT_EQ(c.node()->count, 4 + (c.msg(4, 2).first == 1 ? 1 : 0));
    }
}

// Threads sharing one node: every text they get is the one asked for,
// while the cache keeps evicting under them.
TEST(MsgCatThreads, LookupsInOneNodeFromSeveralThreads) {
    MsgHome home("threads");
    home.write("xx", "kelnlib.loc", kelnlib(kDefaults, "", "", numbered(180)));
    Catalogue c(home.path(), "xx");
    ASSERT_EQ(kel_errinit(c.ctx()), 1);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&c, &wrong, t] {
            for (int i = 0; i < 150; ++i) {
                const uint32_t n = uint32_t((i * 7 + t * 31) % 180 + 1);
                const kel_err_msgid id{4, n};
                char *text = nullptr;
                if (kel_err_msg(c.ctx(), c.handle(), &id, &text) != 1 || text == nullptr ||
                    std::string(text) != "message " + std::to_string(n))
                    ++wrong;
                keln_free(text);
            }
        });
    }
    for (auto &th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(c.node()->count, KEL_MSG_CACHE_MAX);
}

}  // namespace

namespace {

// A text handed out is the caller's own: evicting its message from the node
// (here by 100 later additions) leaves it intact (ASan would see a read of
// freed memory otherwise).
TEST(MsgCat, HandedOutTextsOutliveTheirEviction) {
    MsgHome home("evict");
    home.write("xx", "kelnlib.loc", kelnlib(kDefaults, "", "", numbered(120)));
    Catalogue c(home.path(), "xx");
    ASSERT_EQ(kel_errinit(c.ctx()), 1);
    const kel_err_msgid first{4, 1};
    char *text = nullptr;
    ASSERT_EQ(kel_err_msg(c.ctx(), c.handle(), &first, &text), 1);
    for (uint32_t i = 2; i <= 110; ++i) ASSERT_EQ(c.msg(4, i).first, 1);
    EXPECT_STREQ(text, "message 1");
    keln_free(text);
}

// A later kel_errinit moves the handle to the context's new default locale.
TEST(MsgCat, ErrinitFollowsTheDefaultLocale) {
    MsgHome home("follow");
    home.write("aa", "kelnlib.loc", kelnlib(kDefaults, "", "", "1 = S, \"from aa\"\n"));
    home.write("bb", "kelnlib.loc", kelnlib(kDefaults, "", "", "1 = S, \"from bb\"\n"));
    Catalogue c(home.path(), "aa");
    ASSERT_EQ(kel_errinit(c.ctx()), 1);
    EXPECT_EQ(c.msg(4, 1).second, "from aa");
    kel_intl_entry *bb = c.lc.entry("utf8");
    bb->charset = c.entry->charset;
    bb->language_name = const_cast<char *>("bb");
    bb->language_name_len = 2;
    ASSERT_EQ(kel__msg_node_attach(c.ctx(), c.lc.id("bb"), bb, nullptr), 1);
    kel_locale other{};
    other.message = bb;
    c.lc.ctx.default_locale = &other;
    kel_err_handle *before = c.handle();
    ASSERT_EQ(kel_errinit(c.ctx()), 1);
    EXPECT_EQ(c.handle(), before);
    EXPECT_EQ(c.handle()->locale, &other);
    EXPECT_EQ(c.msg(4, 1).second, "from bb");
    c.lc.ctx.default_locale = &c.lc.def;
}

}  // namespace
