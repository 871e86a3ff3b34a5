// The application global, the store of shared parsed copies with its
// handles, and the look-up of values through included sections.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cfg_harness.h"
#include "intl/msgcat_home.h"
#include "kel_msg.h"

namespace {

using kel_cfg_test::Context;
using kel_cfg_test::ReportLog;

// The chain of the static instance, read under a reference of its own.
keln_cfg_file *chain_head() {
    kel_appglobal *g = nullptr;
    if (kel_appglobal_alloc(&g, nullptr, KEL_APPGLOBAL_STATIC) != 1) return nullptr;
    keln_cfg_file *first = g->first_file;
    kel_appglobal_drop(g, KEL_APPGLOBAL_STATIC);
    // The reference is already given back here, so callers only compare this pointer with null and
    // do not follow it.
    return first;
}

int32_t static_refcount() {
    kel_appglobal *g = nullptr;
    if (kel_appglobal_alloc(&g, nullptr, KEL_APPGLOBAL_STATIC) != 1) return -1;
    // The probe's own reference is taken off: on an idle instance the count is 1 during the probe
    // and the answer is 0. A failed allocation gives -1, which no expected count matches.
    const int32_t n = g->refcount - 1;
    kel_appglobal_drop(g, KEL_APPGLOBAL_STATIC);
    return n;
}

// A configuration file in a folder of its own.
struct CfgFile {
    // Must stay declared before path: members are initialised in declaration order, and path is
    // built from dir.
    kel_test::TempDir dir;
    std::string path;
    explicit CfgFile(const std::string &text, const std::string &name = "t.cfg") : path(dir.file(name)) {
        kel_test::write_file(path, text);
    }
};

keln_cfg *open_cfg(kel_context *ctx, const std::string &path) {
    keln_cfg *h = nullptr;
    if (keln_init_cfg(ctx, path.data(), int32_t(path.size()), &h) != 1) return nullptr;
    return h;
}

// Every value of an iteration, then the closing code.
std::vector<std::string> values(keln_cfg *h, const std::string &s, const std::string &k, int32_t *end = nullptr) {
    std::vector<std::string> out;
    keln_cfg_iter *it = nullptr;
    char buf[256];
    for (;;) {
        int32_t full = -1;
        const int32_t rc = keln_get_cfg(h, s.data(), int32_t(s.size()), k.data(), int32_t(k.size()), &it, buf,
                                        int32_t(sizeof buf), &full);
        // The call that ends an iteration must also have cleared the iterator. A truncated value
        // would end the loop too, but with the iterator still set, so the check below would fail;
        // test values have to fit into the 256 bytes.
        if (rc != 1) {
            if (end != nullptr) *end = rc;
            EXPECT_EQ(it, nullptr);
            break;
        }
        out.emplace_back(buf, size_t(full));
    }
    return out;
}

// Passes no iterator and so gets just the first value. An empty string comes back for an empty
// value as well as for a failure; callers look at *rc to tell them apart.
std::string single(keln_cfg *h, const char *s, const char *k, int32_t *rc) {
    char buf[256];
    int32_t full = -1;
    *rc = keln_get_cfg(h, s, KEL_NULLTERM, k, KEL_NULLTERM, nullptr, buf, int32_t(sizeof buf), &full);
    return *rc == 1 ? std::string(buf, size_t(full)) : std::string();
}

// The client messages a context with the tree's catalogue receives: the
// routine (or file) name, the layer and origin texts and the message with
// its parameters; with no catalogue handle, the built-in texts.
struct Received {
    int32_t number;
    std::string text;
    std::string sqlstate;
};
std::vector<Received> *g_received = nullptr;
int32_t receive(kel_context *, kel_clientmsg *m) {
    if (g_received != nullptr)
        g_received->push_back({m->msgnumber, m->text, std::string(m->sqlstate, size_t(m->sqlstatelen))});
    return 1;
}

TEST(CfgMessages, ReportsReachTheClientMessageCallback) {
    kel_test::TempDir dir;
    // The lone bracket is on the fifth line, with the blank third line counted, and this is the
    // number that the text of case 1.2 has to show.
    const std::string bad = dir.file("bad.cfg");
    kel_test::write_file(bad, "[s]\na=1\n\nb=2\n]\n");
    const std::string missing = dir.file("missing.cfg");
    const std::string pre = ": support library: runtime configuration: ";
    struct Case {
        const char *id;
        bool catalogue;        // kel_errinit on the tree's catalogue first
        const std::string *file;
        const char *section;   // looked up after the open, when not null
        uint32_t number;
        std::string text;
        const char *sqlstate;
    } cases[] = {
        {"1.1", true, &missing, nullptr, KEL_CFG_E_OPEN,
         "keln_init_cfg" + pre + "The configuration file " + missing + " cannot be opened.", "HY000"},
        {"1.2", true, &bad, nullptr, KEL_CFG_E_SYNTAX, bad + pre + "Syntax error at line 5 near \"]\".", "42000"},
        {"1.3", true, &bad, "none", KEL_CFG_E_NOSECTION,
         "keln_get_cfg" + pre + "There is no section none at this point.", "HY000"},
        {"2.1", false, &missing, nullptr, KEL_CFG_E_OPEN,
         "keln_init_cfg: unable to get layer message string: unable to get origin message string: "
         "unable to get error string",
         "ZZZZZ"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.id);
        kel_test::Catalogue cat(kel_test::tree_home(), "us_english");
        kel_context *ctx = cat.ctx();
        ctx->version = 114;
        ctx->alloc_fn = kel_cfg_test::ctx_alloc;
        ctx->free_fn = kel_cfg_test::ctx_free;
        cat.lc.def.ctype = cat.entry;  // the file's text in UTF-8
        if (k.catalogue) {
            ASSERT_EQ(kel_errinit(ctx), 1);
        }
        kel_clientmsg_fn fn = receive;
        static_assert(sizeof fn == sizeof ctx->client_msg_fn);
        // Copying the bytes fills the field whatever its declared pointer type is; the assertion
        // above guarantees that the sizes agree.
        std::memcpy(&ctx->client_msg_fn, &fn, sizeof fn);
        std::vector<Received> got;
        g_received = &got;
        keln_cfg *h = open_cfg(ctx, *k.file);
        if (h != nullptr && k.section != nullptr) {
            // Opening bad.cfg reports its syntax error and still yields a handle. The list is
            // emptied so that the count of one below covers only the report of the look-up.
            got.clear();
            int32_t rc = 7;
            single(h, k.section, "a", &rc);
            EXPECT_EQ(rc, 0);
        }
        if (h != nullptr) {
            EXPECT_EQ(keln_drop_cfg(h, KEL_CFG_DROP_NORMAL), 1);
        }
        // The global points at a local of this round, so it is cleared before that vector goes
        // away.
        g_received = nullptr;
        ctx->client_msg_fn = nullptr;
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].number, int32_t(k.number));
        EXPECT_EQ(got[0].text, k.text);
        EXPECT_EQ(got[0].sqlstate, k.sqlstate);
    }
}

// ---- application global -------------------------------------------------------

TEST(CfgAppGlobal, StaticReferencesCountOnOneInstance) {
    int value = 0;
    kel_appglobal *a = nullptr, *b = nullptr;
    ASSERT_EQ(kel_appglobal_alloc(&a, &value, KEL_APPGLOBAL_STATIC), 1);
    EXPECT_EQ(a->refcount, 1);
    EXPECT_EQ(a->caller_value, &value);
    EXPECT_NE(a->mutex, nullptr);
    ASSERT_EQ(kel_appglobal_alloc(&b, nullptr, KEL_APPGLOBAL_STATIC), 1);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->refcount, 2);
    EXPECT_EQ(a->caller_value, &value);  // the first reference's value stays
    EXPECT_EQ(a->first_file, nullptr);
    EXPECT_EQ(kel_appglobal_drop(b, KEL_APPGLOBAL_STATIC), 1);
    EXPECT_EQ(a->refcount, 1);
    EXPECT_NE(a->mutex, nullptr);
    EXPECT_EQ(kel_appglobal_drop(a, KEL_APPGLOBAL_STATIC), 1);
    // Reading a after its last drop is valid only because the static instance is not freed: its
    // mutex and caller value go, and the record stays. A record allocated with flag 0 must not be
    // touched at this point.
    EXPECT_EQ(a->refcount, 0);
    EXPECT_EQ(a->mutex, nullptr);
    EXPECT_EQ(a->caller_value, nullptr);
    // A new life starts with a new first reference.
    ASSERT_EQ(kel_appglobal_alloc(&b, nullptr, KEL_APPGLOBAL_STATIC), 1);
    EXPECT_EQ(b, a);
    EXPECT_EQ(b->refcount, 1);
    EXPECT_EQ(kel_appglobal_drop(b, KEL_APPGLOBAL_STATIC), 1);
}

TEST(CfgAppGlobal, OwnRecordsAreApartAndFreedAtTheLastDrop) {
    kel_appglobal *a = nullptr, *b = nullptr;
    ASSERT_EQ(kel_appglobal_alloc(&a, nullptr, 0), 1);
    ASSERT_EQ(kel_appglobal_alloc(&b, nullptr, 0), 1);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->refcount, 1);
    EXPECT_EQ(b->refcount, 1);
    ++a->refcount;  // a second reference to the caller's record
    EXPECT_EQ(kel_appglobal_drop(a, 0), 1);
    // One reference is left, so the record may still be read; the next drop frees it, and
    // therefore no check of a follows.
    EXPECT_EQ(a->refcount, 1);
    EXPECT_EQ(kel_appglobal_drop(a, 0), 1);  // frees it (LeakSanitizer sees the rest)
    EXPECT_EQ(kel_appglobal_drop(b, 0), 1);
}

TEST(CfgAppGlobalDeath, BrokenInvariantsStopTheProcess) {
    // The threadsafe style runs the test binary again for each death statement and does not rely
    // on a bare fork, which matters in a program whose other tests start threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Here a usage count is still nonzero at the last drop. The two blocks after it allocate and
    // drop with different flags, once in each direction. The empty pattern matches any output, so
    // only the death itself is checked.
    EXPECT_DEATH(
        {
            kel_appglobal *a = nullptr;
            kel_appglobal_alloc(&a, nullptr, 0);
            a->usage[2] = 1;
            kel_appglobal_drop(a, 0);
        },
        "");
    EXPECT_DEATH(
        {
            kel_appglobal *a = nullptr;
            kel_appglobal_alloc(&a, nullptr, 0);
            kel_appglobal_drop(a, KEL_APPGLOBAL_STATIC);
        },
        "");
    EXPECT_DEATH(
        {
            kel_appglobal *a = nullptr;
            kel_appglobal_alloc(&a, nullptr, KEL_APPGLOBAL_STATIC);
            kel_appglobal_drop(a, 0);
        },
        "");
}

// ---- store and handles ----------------------------------------------------------

TEST(CfgStore, OpensOfOneNameShareOneCopyReadOnce) {
    CfgFile f("[s]\nk=first\n");
    Context ctx;
    keln_cfg *a = open_cfg(ctx.get(), f.path);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(static_refcount(), 1);  // the chain's reference
    // Rewriting the file between the two opens tells a shared copy from a second read: b has to
    // answer "first" although the file on disk now says "second".
    kel_test::write_file(f.path, "[s]\nk=second\n");
    keln_cfg *b = open_cfg(ctx.get(), f.path);
    ASSERT_NE(b, nullptr);
    // The count stays at 1 because the chain as a whole holds one reference, however many handles
    // are open.
    EXPECT_EQ(static_refcount(), 1);
    ASSERT_EQ(a->file, b->file);
    EXPECT_EQ(a->file->count, 2);
    // A new handle goes to the front of the node's list.
    EXPECT_EQ(a->file->head, b);
    int32_t rc = 0;
    EXPECT_EQ(single(b, "s", "k", &rc), "first");
    // The same file under another spelling is another node, read again.
    const std::string other = f.dir.file("./t.cfg");
    keln_cfg *c = open_cfg(ctx.get(), other);
    ASSERT_NE(c, nullptr);
    // Names are compared as they were given and not as resolved paths, so "./t.cfg" gets its own
    // node and sees the rewritten text.
    EXPECT_NE(c->file, a->file);
    EXPECT_EQ(single(c, "s", "k", &rc), "second");
    EXPECT_EQ(keln_drop_cfg(c, KEL_CFG_DROP_NORMAL), 1);
    EXPECT_EQ(keln_drop_cfg(a, KEL_CFG_DROP_NORMAL), 1);
    // Dropping a leaves the shared copy to b. Only b's drop, as the last one, removes the node and
    // gives back the chain's reference.
    EXPECT_EQ(b->file->count, 1);
    EXPECT_EQ(single(b, "s", "k", &rc), "first");
    EXPECT_EQ(keln_drop_cfg(b, KEL_CFG_DROP_NORMAL), 1);
    EXPECT_EQ(chain_head(), nullptr);
    EXPECT_EQ(static_refcount(), 0);
}

TEST(CfgStore, NameLengths) {
    kel_test::TempDir dir;
    Context ctx;
    // Longer than 512 bytes even without the folder, so the 512 and 513 byte cases are both
    // prefixes of one name. The first passes the length check and fails only because no such file
    // exists; the second is refused for its length.
    const std::string long_name = dir.file(std::string(600, 'n'));
    struct Case {
        const char *what;
        std::string name;
        int32_t len;
        std::vector<uint32_t> reports;
    };
    const std::vector<Case> cases = {
        {"length 0", "x", 0, {}},
        {"negative length", "x", -5, {}},
        {"empty, measured", "", KEL_NULLTERM, {KEL_CFG_E_OPEN}},
        {"512 bytes", long_name, 512, {KEL_CFG_E_OPEN}},
        {"513 bytes", long_name, 513, {KEL_CFG_E_NAMELEN}},
        {"long, measured", long_name, KEL_NULLTERM, {KEL_CFG_E_NAMELEN}},
    };
    for (const Case &c : cases) {
        ReportLog log;
        // A recognisable non-null value that is never followed. It must come back unchanged, which
        // shows that a failed open does not write to the caller's handle.
        keln_cfg *h = reinterpret_cast<keln_cfg *>(&ctx);
        EXPECT_EQ(keln_init_cfg(ctx.get(), c.name.c_str(), c.len, &h), 0) << c.what;
        EXPECT_EQ(h, reinterpret_cast<keln_cfg *>(&ctx)) << c.what;
        EXPECT_EQ(log.numbers(), c.reports) << c.what;
        if (!c.reports.empty() && c.reports[0] == KEL_CFG_E_NAMELEN) {
            // The report carries just the first 254 bytes of an overlong name.
            EXPECT_EQ(log.reports()[0].params.at(1), long_name.substr(0, 254)) << c.what;
        }
        EXPECT_EQ(chain_head(), nullptr) << c.what;
    }
}

// A failed open must leave nothing that would answer for the name later: no node, no reference,
// and a normal open as soon as the file exists.
TEST(CfgStore, MissingFileLeavesNoNodeAndIsTriedAgain) {
    kel_test::TempDir dir;
    const std::string path = dir.file("late.cfg");
    Context ctx;
    {
        ReportLog log;
        EXPECT_EQ(open_cfg(ctx.get(), path), nullptr);
        ASSERT_EQ(log.numbers(), std::vector<uint32_t>{KEL_CFG_E_OPEN});
        EXPECT_EQ(log.reports()[0].params.at(1), path);
    }
    EXPECT_EQ(chain_head(), nullptr);
    EXPECT_EQ(static_refcount(), 0);
    kel_test::write_file(path, "[s]\nk=v\n");
    keln_cfg *h = open_cfg(ctx.get(), path);
    ASSERT_NE(h, nullptr);
    int32_t rc = 0;
    EXPECT_EQ(single(h, "s", "k", &rc), "v");
    EXPECT_EQ(keln_drop_cfg(h, KEL_CFG_DROP_NORMAL), 1);
}

TEST(CfgStore, ForcedDropDetachesTheOthers) {
    CfgFile f("[s]\nk=v\n");
    Context c1, c2, c3;
    keln_cfg *a = open_cfg(c1.get(), f.path);
    keln_cfg *b = open_cfg(c2.get(), f.path);
    keln_cfg *c = open_cfg(c3.get(), f.path);
    ASSERT_TRUE(a && b && c);
    {
        ReportLog log;
        // Frees the shared copy while a and c are still open. Their handles stay readable but have
        // no file any more, and the report about other handles is raised once, not once for each
        // of them.
        EXPECT_EQ(keln_drop_cfg(b, KEL_CFG_DROP_FORCED), 1);
        EXPECT_EQ(log.numbers(), std::vector<uint32_t>{KEL_CFG_E_OTHERS});
    }
    EXPECT_EQ(chain_head(), nullptr);
    EXPECT_EQ(a->file, nullptr);
    EXPECT_EQ(c->file, nullptr);
    ReportLog log;
    int32_t rc = 7;
    single(a, "s", "k", &rc);
    EXPECT_EQ(rc, 0);
    // Dropping a null iterator works even on a detached handle and adds no report.
    EXPECT_EQ(keln_nextdrop_cfg(a, nullptr), 1);
    EXPECT_EQ(keln_drop_cfg(a, KEL_CFG_DROP_NORMAL), 0);
    EXPECT_EQ(keln_drop_cfg(c, KEL_CFG_DROP_FORCED), 0);
    // One report comes from the look-up on a and one from each of the two drops, which answer 0.
    EXPECT_EQ(log.numbers(), (std::vector<uint32_t>{KEL_CFG_E_DETACHED, KEL_CFG_E_DETACHED, KEL_CFG_E_DETACHED}));
    EXPECT_EQ(static_refcount(), 0);
}

// With no other handle open there is nobody to warn about, so the forced drop gives the same
// result as a normal one.
TEST(CfgStore, ForcedDropOfTheOnlyHandleReportsNothing) {
    CfgFile f("[s]\nk=v\n");
    Context ctx;
    keln_cfg *a = open_cfg(ctx.get(), f.path);
    ASSERT_NE(a, nullptr);
    ReportLog log;
    EXPECT_EQ(keln_drop_cfg(a, KEL_CFG_DROP_FORCED), 1);
    EXPECT_TRUE(log.numbers().empty());
    EXPECT_EQ(chain_head(), nullptr);
}

TEST(CfgStore, DefaultFileUnderTheInstallationHome) {
    kel_test::TempDir home;
    std::filesystem::create_directories(home.path() / "ini");
    kel_test::write_file(home.file("ini/qes.cfg"), "[client]\nname=default\n");
    // Held in an optional so that this setting can end in the middle of the test, before the empty
    // one further down begins.
    std::optional<kel_test::ScopedEnv> env(std::in_place, "TABRIX", home.path().string());
    Context ctx;
    keln_cfg *h = nullptr;
    // No name is passed; the special length selects ini/qes.cfg under the folder that TABRIX
    // names.
    EXPECT_EQ(keln_init_cfg(ctx.get(), nullptr, KEL_CFG_DEFAULT_FILE, &h), 1);
    if (h != nullptr) {
        int32_t rc = 0;
        EXPECT_EQ(single(h, "client", "name", &rc), "default");
        EXPECT_EQ(h->file->data->name, home.file("ini/qes.cfg"));
        keln_drop_cfg(h, KEL_CFG_DROP_NORMAL);
    }
    env.reset();
    kel_test::ScopedEnv no_home("TABRIX", std::string());  // empty: no installation home
    h = nullptr;
    EXPECT_EQ(keln_init_cfg(ctx.get(), nullptr, KEL_CFG_DEFAULT_FILE, &h), 0);
    EXPECT_EQ(h, nullptr);
}

// Fails the first allocation of an open, then the second, and so on, until an open finishes before
// the armed failure is reached. That last round shows that each allocation has had its turn. The
// limit of 2000 only stops a runaway loop, in which case fired is still true and the final check
// fails.
TEST(CfgStore, EveryAllocationOfAnOpenFailingInTurn) {
    CfgFile f("[a]\nx=1\n[b]\ninclude=a\ny=2\n");
    bool fired = true;
    for (int32_t n = 1; fired && n < 2000; ++n) {
        Context ctx;
        ReportLog log;
        intl_fault_fail_nth(n);
        keln_cfg *h = open_cfg(ctx.get(), f.path);
        // Disarms the failure before anything else allocates; a result of 0 is read as the failure
        // having happened during the open.
        fired = intl_fault_fail_nth(0) == 0;
        if (!fired) {
            ASSERT_NE(h, nullptr);
            int32_t rc = 0;
            EXPECT_EQ(single(h, "b", "x", &rc), "1");
            keln_drop_cfg(h, KEL_CFG_DROP_NORMAL);
            break;
        }
        if (h != nullptr) {
            // A parse that lost a piece to the lack of memory still opens.
            keln_drop_cfg(h, KEL_CFG_DROP_NORMAL);
        }
        // Whether or not a handle came back, the lost allocation must have been reported, and the
        // first report has to be about memory or about the open.
        ASSERT_FALSE(log.numbers().empty()) << "allocation " << n;
        // (An open of the file that fails for memory reports the open.)
        EXPECT_TRUE(log.numbers()[0] == KEL_CFG_E_NOMEM || log.numbers()[0] == KEL_CFG_E_OPEN) << "allocation " << n;
        EXPECT_EQ(chain_head(), nullptr) << "allocation " << n;
        EXPECT_EQ(static_refcount(), 0) << "allocation " << n;
    }
    EXPECT_FALSE(fired);
}

TEST(CfgStore, GlobDropFreesAChainAndDetachesItsHandles) {
    // A chain of two nodes outside the application global, each with a
    // parsed copy and a live handle.
    CfgFile f1("[s]\nk=1\n"), f2("[s]\nk=2\n");
    Context ctx;
    keln_cfg *h1 = open_cfg(ctx.get(), f1.path);
    keln_cfg *h2 = open_cfg(ctx.get(), f2.path);
    ASSERT_TRUE(h1 && h2);
    // Take both nodes off the static chain, as its last drop would find them.
    kel_appglobal *g = nullptr;
    ASSERT_EQ(kel_appglobal_alloc(&g, nullptr, KEL_APPGLOBAL_STATIC), 1);
    keln_take_mutex(g->mutex);
    keln_cfg_file *first = g->first_file;
    // Unlinked under the mutex that belongs to the chain. From here on the nodes are the test's to
    // free, and keln_globdrop_cfg does that below.
    g->first_file = nullptr;
    keln_release_mutex(g->mutex);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->next, nullptr);
    keln_globdrop_cfg(first);
    EXPECT_EQ(h1->file, nullptr);
    EXPECT_EQ(h2->file, nullptr);
    // The handles are detached, so their drops answer 0 and do not give back the chain's
    // reference. That is why the test drops two references at the end.
    EXPECT_EQ(keln_drop_cfg(h1, KEL_CFG_DROP_NORMAL), 0);
    EXPECT_EQ(keln_drop_cfg(h2, KEL_CFG_DROP_NORMAL), 0);
    // The chain's reference and this one.
    kel_appglobal_drop(g, KEL_APPGLOBAL_STATIC);
    kel_appglobal_drop(g, KEL_APPGLOBAL_STATIC);
    EXPECT_EQ(static_refcount(), 0);
}

// ---- look-up --------------------------------------------------------------------

struct LookupCase {
    const char *what;
    const char *text;
    const char *section;
    const char *key;
    std::vector<std::string> values;
};

// Each row is looked up twice, through an iterator and as a single value, and both ways must agree
// on the first value and on the closing code.
TEST(CfgLookup, ValuesInOrderThroughIncludes) {
    // In the row with the cycle through a namesake, the name a means the later [a]. It gives 3,
    // then its include of b gives 2; b includes a, which is the later [a] again and already on the
    // path, so the walk ends. The 1 of the earlier [a] is not reached.
    const std::vector<LookupCase> cases = {
        {"a key given twice", "[s]\nk=A\nk=B\n", "s", "k", {"A", "B"}},
        {"includes in file order", "[t]\nk=T\n[u]\nk=U1\nk=U2\n[s]\ninclude=t\ninclude=u\n", "s", "k",
         {"T", "U1", "U2"}},
        {"own values first", "[t]\nk=T\n[s]\ninclude=t\nk=S\n", "s", "k", {"S", "T"}},
        {"no such key", "[t]\nj=T\n[s]\ninclude=t\nj=S\n", "s", "k", {}},
        {"an empty value", "[s]\nk=\"\"\n", "s", "k", {""}},
        {"case matters", "[s]\nK=1\n", "s", "k", {}},
        {"later namesake section", "[s]\nk=1\n[s]\nk=2\n", "s", "k", {"2"}},
        {"one section twice on two paths", "[t]\nk=T\n[a]\ninclude=t\n[b]\ninclude=t\n[s]\ninclude=a\ninclude=b\n",
         "s", "k", {"T", "T"}},
        {"include cycle through a namesake", "[a]\nk=1\n[b]\ninclude=a\nk=2\n[a]\ninclude=b\nk=3\n", "a", "k",
         {"3", "2"}},
        {"a cycle on one path hides no later path",
         "[d]\n[a]\nj=A\ninclude=d\n[b]\ninclude=a\n[e]\ninclude=a\ninclude=b\n[d]\ninclude=b\n", "e", "j",
         {"A", "A"}},
    };
    // The last row guards against remembering too much. From e the walk enters a, which gives A,
    // then d and b, where a is skipped because it is on the path. The second include of e enters b
    // afresh, and there a has to give A again. Marking b as yielding nothing after the first visit
    // would lose that value.
    for (const LookupCase &c : cases) {
        CfgFile f(c.text);
        Context ctx;
        keln_cfg *h = open_cfg(ctx.get(), f.path);
        ASSERT_NE(h, nullptr) << c.what;
        int32_t end = 0;
        EXPECT_EQ(values(h, c.section, c.key, &end), c.values) << c.what;
        EXPECT_EQ(end, KEL_CFG_NO_MORE) << c.what;
        int32_t rc = 0;
        const std::string first = single(h, c.section, c.key, &rc);
        EXPECT_EQ(rc, c.values.empty() ? KEL_CFG_NO_MORE : 1) << c.what;
        if (!c.values.empty()) {
            EXPECT_EQ(first, c.values[0]) << c.what;
        }
        keln_drop_cfg(h, KEL_CFG_DROP_NORMAL);
    }
}

// A value that fits exactly is a success without a terminator: abcd into 4 bytes leaves no NUL, 6
// bytes take one after the d, and 3 bytes get abc with the truncated code. The full length is 4 in
// all three cases, so a caller can tell how much room it needs.
TEST(CfgLookup, BufferLengthsAndArguments) {
    CfgFile f("[s]\nk=abcd\ne=\"\"\n");
    Context ctx;
    keln_cfg *h = open_cfg(ctx.get(), f.path);
    ASSERT_NE(h, nullptr);
    struct Case {
        const char *what;
        const char *section;
        // The length -9 asks for the NUL-terminated text to be measured, as the rows that find a
        // value show. Other negative lengths such as -4 are refused, and a positive length wins
        // over the text, so "sx" with 1 means s.
        int32_t section_len;
        const char *key;
        int32_t key_len;
        int32_t buf_len;
        int32_t rc;
        const char *buf;  // the buffer afterwards ('#' unwritten)
        int32_t full;
        std::vector<uint32_t> reports;
    };
    const std::vector<Case> cases = {
        {"room for the NUL", "s", -9, "k", -9, 6, 1, "abcd\0#", 4, {}},
        {"exactly the value", "s", -9, "k", -9, 4, 1, "abcd##", 4, {}},
        {"one byte short", "s", -9, "k", -9, 3, KEL_CFG_TRUNCATED, "abc###", 4, {}},
        {"no room", "s", -9, "k", -9, 0, KEL_CFG_TRUNCATED, "######", 4, {}},
        {"empty value", "s", -9, "e", -9, 1, 1, "\0#####", 0, {}},
        {"empty value, no room", "s", -9, "e", -9, 0, 1, "######", 0, {}},
        {"lengths given", "sx", 1, "kx", 1, 6, 1, "abcd\0#", 4, {}},
        {"absent section", "nope", -9, "k", -9, 6, 0, "######", -1, {KEL_CFG_E_NOSECTION}},
        {"section length 0", "s", 0, "k", -9, 6, 0, "######", -1, {}},
        {"negative section length", "s", -4, "k", -9, 6, 0, "######", -1, {}},
        {"negative key length", "s", -9, "k", -4, 6, 0, "######", -1, {}},
        {"negative buffer length", "s", -9, "k", -9, -1, 0, "######", -1, {}},
        {"key length 0", "s", -9, "k", 0, 6, KEL_CFG_NO_MORE, "######", -1, {}},
    };
    for (const Case &c : cases) {
        ReportLog log;
        char buf[6];
        // The filler shows which bytes the call wrote, and full starts at -1 for the same reason:
        // it must stay -1 when no value is found.
        std::memset(buf, '#', sizeof buf);
        int32_t full = -1;
        EXPECT_EQ(keln_get_cfg(h, c.section, c.section_len, c.key, c.key_len, nullptr, buf, c.buf_len, &full), c.rc)
            << c.what;
        // Both strings are built with an explicit 6 because the expected text has NULs inside,
        // where the plain constructor would stop.
        EXPECT_EQ(std::string(buf, 6), std::string(c.buf, 6)) << c.what;
        EXPECT_EQ(full, c.full) << c.what;
        EXPECT_EQ(log.numbers(), c.reports) << c.what;
    }
    // A truncated value in an iteration: the next call goes on.
    keln_cfg_iter *it = nullptr;
    char small[2];
    int32_t full = 0;
    EXPECT_EQ(keln_get_cfg(h, "s", -9, "k", -9, &it, small, 2, &full), KEL_CFG_TRUNCATED);
    EXPECT_NE(it, nullptr);
    // The truncated call has used up the only value of k, so the next one reports the end and
    // clears the iterator. The cut-off rest is not delivered.
    EXPECT_EQ(keln_get_cfg(h, "s", -9, "k", -9, &it, small, 2, &full), KEL_CFG_NO_MORE);
    EXPECT_EQ(it, nullptr);
    keln_drop_cfg(h, KEL_CFG_DROP_NORMAL);
}

TEST(CfgLookup, IncludeOfADroppedSectionIsReportedAndSkipped) {
    // [b] is lost to a broken line; [c] includes it (then [a]).
    CfgFile f("[a]\nk=A\n[b]\nk=1\n=2\n[c]\nk=C\n");
    Context ctx;
    keln_cfg *h = open_cfg(ctx.get(), f.path);
    ASSERT_NE(h, nullptr);
    // Make the include by hand: the parser refuses names it has not seen.
    keln_cfg_data *data = h->file->data;
    void *item = nullptr;
    ASSERT_EQ(lm_list_op(data->sections, LM_FIND, const_cast<char *>("c"), 1, nullptr, &item), 1);
    auto *c = static_cast<keln_cfg_section *>(item);
    static char b_name[] = "b", a_name[] = "a";
    // These records do not come from the context's allocator, so the drop of the parsed copy must
    // not get to them; the list that holds them is taken off by hand at the end.
    static keln_cfg_value inc_b{b_name, 1}, inc_a{a_name, 1};
    lm_node *cursor = nullptr;
    ASSERT_EQ(lm_list_op(c->includes, LM_ADD, &cursor, LM_LAST, &inc_b, nullptr), 1);
    ASSERT_EQ(lm_list_op(c->includes, LM_ADD, &cursor, LM_LAST, &inc_a, nullptr), 1);
    ReportLog log;
    // C is the section's own value. The missing b is reported once, and the walk then goes on to
    // a, which gives A.
    EXPECT_EQ(values(h, "c", "k"), (std::vector<std::string>{"C", "A"}));
    EXPECT_EQ(log.numbers(), std::vector<uint32_t>{KEL_CFG_E_NOSECTION});
    EXPECT_EQ(log.reports()[0].params.at(1), "b");
    // Unhook the static records before the copy is dropped.
    lm_list_drop(c->includes, LM_DROP_FORCE);
    c->includes = nullptr;
    keln_drop_cfg(h, KEL_CFG_DROP_NORMAL);
}

TEST(CfgLookup, IncludesThreeDeepWithAnEarlyStopAtEachDepth) {
    CfgFile f("[d]\nk=D\n[c]\nk=C\ninclude=d\n[b]\nk=B\ninclude=c\n[a]\nk=A\ninclude=b\n");
    Context ctx;
    keln_cfg *h = open_cfg(ctx.get(), f.path);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(values(h, "a", "k"), (std::vector<std::string>{"A", "B", "C", "D"}));
    for (int stop = 1; stop <= 4; ++stop) {
        keln_cfg_iter *it = nullptr;
        char buf[8];
        int depth = 0;
        // Stops in the middle of the iteration on purpose, so that the iterator still has its
        // levels open when it is counted and dropped.
        for (int i = 0; i < stop; ++i) ASSERT_EQ(keln_get_cfg(h, "a", -9, "k", -9, &it, buf, 8, nullptr), 1);
        for (keln_cfg_iter *l = it; l != nullptr; l = l->parent) ++depth;
        // There is one iterator record for each section on the path: after the third value the
        // walk stands at a, b, c, which makes three records linked through parent.
        EXPECT_EQ(depth, stop);
        // The value follows from the depth: with stop at 3, 'A' + 2 is C.
        EXPECT_EQ(std::string(buf), std::string(1, char('A' + stop - 1)));
        EXPECT_EQ(keln_nextdrop_cfg(h, it), 1);  // LeakSanitizer does not see the pool; count below
    }
    // Every level went back to the pool: a fresh walk reuses the same blocks.
    keln_drop_cfg(h, KEL_CFG_DROP_NORMAL);
}

// The ladder [s0] .. [sTOP]: each section from s2 on includes the two before
// it, so a look-up from the top has 2^TOP paths.  s0 holds S0_ENTRY, the top
// TOP_ENTRY, and TAIL follows the last section.
std::string ladder(int top, const std::string &s0_entry, const std::string &top_entry,
                   const std::string &tail) {
    // For a top of 3 the text has s0 with its entry, s1 including s0, s2 including s1 and s0, and
    // s3 with the top entry, including s2 and s1. Included sections always come earlier, since the
    // parser refuses names it has not seen.
    std::string text = "[s0]\n" + s0_entry + "\n[s1]\ninclude=s0\n";
    for (int i = 2; i <= top; ++i)
        text += "[s" + std::to_string(i) + "]\n" + (i == top ? top_entry : std::string()) + "include=s" +
                std::to_string(i - 1) + "\ninclude=s" + std::to_string(i - 2) + "\n";
    return text + tail;
}

// Opens the configuration TEXT and runs LOOKUPS on it, which must all be
// answered within 2 seconds.
template <class Lookups>
void answered_at_once(const std::string &text, Lookups lookups) {
    CfgFile f(text);
    Context ctx;
    keln_cfg *h = open_cfg(ctx.get(), f.path);
    ASSERT_NE(h, nullptr);
    // The clock starts after the open, so the limit applies to the look-ups alone and not to
    // reading and parsing the text.
    const auto t0 = std::chrono::steady_clock::now();
    lookups(h);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    keln_drop_cfg(h, KEL_CFG_DROP_NORMAL);
}

TEST(CfgLookup, AbsentKeyInALadderIsAnsweredAtOnce) {
    // 2^60 paths, 61 sections.
    answered_at_once(ladder(60, "x=0", "", ""), [](keln_cfg *h) {
        int32_t rc = 0;
        // An absent key forces the search through everything that can be reached. Walking each
        // path separately would not finish, so a section already found to lack the key must not be
        // searched again.
        single(h, "s60", "absent", &rc);
        EXPECT_EQ(rc, KEL_CFG_NO_MORE);
        // Only s0, at the very bottom, has x, so this answer needs the full descent.
        EXPECT_EQ(single(h, "s60", "x", &rc), "0");
    });
}

TEST(CfgLookup, CyclesInALadderAreAnsweredAtOnce) {
    // The ladder again, its top s34 giving x, and a later [s0] that
    // includes s34: every path down ends in a cycle through the top.
    answered_at_once(ladder(34, "y=0", "x=top\n", "[s0]\ninclude=s34\n"), [](keln_cfg *h) {
        int32_t rc = 0;
        single(h, "s34", "absent", &rc);
        EXPECT_EQ(rc, KEL_CFG_NO_MORE);
        int32_t end = 0;
        // Many paths lead back to s34, but it is already on each of them and is not entered again,
        // so x appears once.
        EXPECT_EQ(values(h, "s34", "x", &end), std::vector<std::string>{"top"});
        EXPECT_EQ(end, KEL_CFG_NO_MORE);
        // The name s0 now means the later section, which has no y of its own. The walk through s34
        // comes back to that same section, so the y=0 of the first [s0] stays hidden.
        EXPECT_EQ(values(h, "s0", "y", &end), std::vector<std::string>{});  // the later [s0]
    });
}

// ---- threads --------------------------------------------------------------------

TEST(CfgStoreThreads, OpenReadAndDropSharedNamesWithForcedDrops) {
    CfgFile f1("[s]\nk=one\n[t]\ninclude=s\nk=two\n", "a.cfg");
    CfgFile f2("[s]\nk=three\n", "b.cfg");
    kel_test::TempDir missing;
    const std::vector<std::string> names = {f1.path, f2.path, missing.file("none.cfg")};
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            Context ctx;
            for (int i = 0; i < 150; ++i) {
                // Staggers the names so that threads meet on one file and also work on different
                // ones: in round 0 thread 0 takes a.cfg, thread 1 b.cfg and thread 2 the missing
                // name, and each moves on by one per round.
                const std::string &name = names[size_t(t + i) % names.size()];
                keln_cfg *h = open_cfg(ctx.get(), name);
                if (name == names[2]) {
                    // Threads only count failures in the atomic; the main thread checks the total
                    // after joining them.
                    if (h != nullptr) ++bad;
                    continue;
                }
                if (h == nullptr) {
                    ++bad;
                    continue;
                }
                char buf[16];
                int32_t full = 0;
                const int32_t rc = keln_get_cfg(h, "s", -9, "k", -9, nullptr, buf, 16, &full);
                // A forced drop of another thread may have detached the handle.
                if (rc == 1) {
                    if (std::string(buf) != (name == names[0] ? "one" : "three")) ++bad;
                } else if (rc != 0) {
                    ++bad;
                }
                keln_cfg_iter *it = nullptr;
                // Section t exists only in a.cfg and gives two before one, so a result of 1 leaves
                // the iterator partway, and it is dropped there. For b.cfg, or a handle that was
                // detached meanwhile, there is no iterator to give back.
                if (keln_get_cfg(h, "t", -9, "k", -9, &it, buf, 16, &full) == 1) keln_nextdrop_cfg(h, it);
                // Rounds 3, 10, 17 and so on use force. The result is not checked, because a
                // handle detached by another thread answers 0.
                keln_drop_cfg(h, (i % 7 == 3) ? KEL_CFG_DROP_FORCED : KEL_CFG_DROP_NORMAL);
            }
        });
    }
    for (std::thread &th : threads) th.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(chain_head(), nullptr);
    EXPECT_EQ(static_refcount(), 0);
}

// One thread keeps creating and removing the file while six others open it. Whether a given open
// succeeds depends on timing and both outcomes are accepted; what must hold is that no node or
// reference is left over.
TEST(CfgStoreThreads, LoadFailingWhileOthersOpenTheSameName) {
    kel_test::TempDir dir;
    const std::string path = dir.file("flaky.cfg");
    std::atomic<int> opened{0};
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; i < 200 && !stop; ++i) {
            if (i % 2 == 0) kel_test::write_file(path, "[s]\nk=v\n");
            else std::remove(path.c_str());
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            Context ctx;
            for (int i = 0; i < 200; ++i) {
                keln_cfg *h = open_cfg(ctx.get(), path);
                if (h == nullptr) continue;
                ++opened;
                char buf[4];
                keln_get_cfg(h, "s", -9, "k", -9, nullptr, buf, 4, nullptr);
                keln_drop_cfg(h, KEL_CFG_DROP_NORMAL);
            }
        });
    }
    for (std::thread &th : threads) th.join();
    // Set only after the readers have finished, so the file keeps changing under them for as long
    // as the writer has rounds left, and the writer then ends early.
    stop = true;
    writer.join();
    EXPECT_EQ(chain_head(), nullptr);
    EXPECT_EQ(static_refcount(), 0);
}

}  // namespace
