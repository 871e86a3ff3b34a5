// errmsg_test.cpp - error texts of error numbers: the four parts, the
// parameters put into the message, the fallbacks, the fit flag, and the
// client message handed to the callback.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "intl/msgcat_home.h"
#include "kel_msg.h"
#include "tbxintl.h"

using kel_test::Catalogue;
using kel_test::kDefaults;
using kel_test::kelnlib;
using kel_test::MsgHome;

namespace {

// Packs four byte-wide fields, the layer in the top byte: errnum(1, 4, 6, 2) is 0x01040602, or
// 17040898 in decimal. Nothing is masked, so a field above 255 would spill into the one above it.
constexpr uint32_t errnum(uint32_t layer, uint32_t origin, uint32_t severity, uint32_t msg) {
    return layer << 24 | origin << 16 | severity << 8 | msg;
}

// Passes no message text, so the message part has to come from the catalogue. On rc 1 the result
// is cut to the reported length; on any other rc the whole buffer comes back, guard bytes
// included, so a caller can check that nothing was written.
std::string build(Catalogue &c, uint32_t num, const kel_errparams &ep, int32_t fit = 1, int32_t size = 512,
                  int32_t *rc_out = nullptr, int32_t *len_out = nullptr) {
    // The routine is told of size bytes while the buffer has four more, all filled with '#'. A
    // write past the end therefore changes a guard byte, and this works for size 0 too.
    std::string buf(size_t(size) + 4, '#');
    int32_t len = -1;
    const int32_t rc = kel_notrunc_errmsg(c.ctx(), c.handle(), num, &ep, nullptr, 0, KEL_MSG_LAYER_API, fit,
                                          buf.data(), size, &len);
    if (rc_out) *rc_out = rc;
    if (len_out) *len_out = len;
    EXPECT_EQ(buf.substr(size_t(size)), "####") << "written past the buffer";
    return rc == 1 ? buf.substr(0, size_t(len)) : buf;
}

// Texts for every parameter pattern, from a catalogue of templates.
TEST(ErrMsg, ParametersZeroToThree) {
    MsgHome home("params");
    home.write("xx", "kelnlib.loc",
               kelnlib(kDefaults, "1 = , \"L\"\n", "1 = , \"O\"\n",
                       "1 = S1, \"plain %1 %s\"\n2 = S2, \"got %1\"\n3 = S3, \"%2 then %1\"\n"));
    Catalogue c(home.path(), "xx");
    // The catalogue's handle is null until kel_errinit has run, so this comes before the first
    // build.
    ASSERT_EQ(kel_errinit(c.ctx()), 1);
    int32_t d = 12, e = -7;
    kel_errparams ep;
    struct Case {
        const kel_errparams *ep;
        uint32_t msg;
        const char *text;
    };
    // The first string is the routine's name that opens the text and counts as a parameter itself;
    // the ones after it fill %1 and %2 in order. With "r", &d, "tok", the template "%2 then %1"
    // gives "tok then 12".
    kel_errparams p_s, p_sd, p_ss, p_sss, p_sds, p_sdd, p_ssd;
    kel_ep_s(&p_s, "r");
    kel_ep_sd(&p_sd, "r", &d);
    kel_ep_ss(&p_ss, "r", "file.cfg");
    kel_ep_sss(&p_sss, "r", "a", "b");
    kel_ep_sds(&p_sds, "r", &d, "tok");
    kel_ep_sdd(&p_sdd, "r", &d, &e);
    kel_ep_ssd(&p_ssd, "r", "s", &e);
    // The last case uses the same template as the first with three parameters: %1 becomes "a",
    // while %s stays, since it is no placeholder here, and the surplus "b" is dropped.
    const Case cases[] = {
        {&p_s, 1, "r: L: O: plain %1 %s"},  // one parameter: unformatted
        {&p_sd, 2, "r: L: O: got 12"},
        {&p_ss, 2, "r: L: O: got file.cfg"},
        {&p_sss, 3, "r: L: O: b then a"},
        {&p_sds, 3, "r: L: O: tok then 12"},
        {&p_sdd, 3, "r: L: O: -7 then 12"},
        {&p_ssd, 3, "r: L: O: -7 then s"},
        {&p_sss, 1, "r: L: O: plain a %s"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(build(c, errnum(1, 1, 0, k.msg), *k.ep), k.text);
    }
    // The integer is read when the text is built.
    kel_ep_sd(&ep, "r", &d);
    // The record holds the address of d and not its value, so d must outlive the record; the text
    // shows 99 although d was 12 when the record was filled.
    d = 99;
    EXPECT_EQ(build(c, errnum(1, 1, 0, 2), ep), "r: L: O: got 99");
    // A null integer address leaves the template as it stands.
    kel_ep_sd(&ep, "r", nullptr);
    EXPECT_EQ(build(c, errnum(1, 1, 0, 2), ep), "r: L: O: got %1");
    // The record starts zeroed: a builder clears what an earlier one set.
    kel_ep_sss(&ep, "x", "y", "z");
    kel_ep_s(&ep, "r");
    // The count includes the routine's name, hence 1 and not 0. The two slots behind it must be
    // empty again, or "y" and "z" could leak into a later text.
    EXPECT_EQ(ep.count, 1);
    EXPECT_EQ(ep.params[1].value, nullptr);
    EXPECT_EQ(ep.params[2].type, 0);
}

TEST(ErrMsg, TheTreesTextsAndTheClientMessage) {
    Catalogue c(kel_test::tree_home(), "us_english");
    ASSERT_EQ(kel_errinit(c.ctx()), 1);
    kel_errparams ep;
    kel_ep_s(&ep, "r");
    // The decimal form is compared with the packed one to pin the order of the fields.
    const uint32_t num = 17040898;  // layer 1, origin 4, severity 6, message 2
    ASSERT_EQ(num, errnum(1, 4, 6, 2));
    EXPECT_EQ(build(c, num, ep), "r: support library: runtime configuration: Out of memory.");
    kel_ep_ss(&ep, "keln_init_cfg", "/etc/qes.cfg");
    EXPECT_EQ(build(c, 0x01040603, ep),
              "keln_init_cfg: support library: runtime configuration: The configuration file /etc/qes.cfg cannot be opened.");
    int32_t line = 12;
    kel_ep_sds(&ep, "qes.cfg", &line, "]");
    EXPECT_EQ(build(c, 0x01040008, ep),
              "qes.cfg: support library: runtime configuration: Syntax error at line 12 near \"]\".");

    // The callback has to be a plain function pointer, so its lambda cannot capture anything and
    // leaves its results in statics.
    static kel_clientmsg got;
    static int calls;
    // A static keeps its value when the test is repeated in one process, so the counter is reset
    // by hand.
    calls = 0;
    auto cb = +[](kel_context *, kel_clientmsg *m) -> int32_t {
        got = *m;
        ++calls;
        return 77;
    };
    kel_ep_s(&ep, "r");
    EXPECT_EQ(kel__err_raise_callback(c.ctx(), num, &ep), 0);  // no callback: nothing built
    EXPECT_EQ(calls, 0);
    // The callback's bytes are copied into the context's field, which avoids a function pointer
    // cast; the assertion makes sure that a function pointer is as wide as a data pointer.
    static_assert(sizeof(void *) == sizeof cb);
    std::memcpy(&c.ctx()->client_msg_fn, &cb, sizeof cb);
    // The callback's own return value comes back from the raise; 77 is picked to differ from the 0
    // returned when no callback is set.
    EXPECT_EQ(kel__err_raise_callback(c.ctx(), num, &ep), 77);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got.severity, 6);
    EXPECT_EQ(got.msgnumber, int32_t(num));
    EXPECT_STREQ(got.text, "r: support library: runtime configuration: Out of memory.");
    EXPECT_EQ(got.textlen, int32_t(std::strlen(got.text)));
    // The state is read by its reported length, so the check does not rely on a terminator.
    EXPECT_EQ(std::string(got.sqlstate, size_t(got.sqlstatelen)), "HY001");
    EXPECT_EQ(got.osnumber, 0);
    EXPECT_EQ(got.ostextlen, 0);
    EXPECT_STREQ(got.ostext, "");
    // A message the catalogue lacks: the default text and "ZZZZZ".
    EXPECT_EQ(kel__err_raise_callback(c.ctx(), errnum(1, 4, 6, 250), &ep), 77);
    EXPECT_STREQ(got.text, "r: support library: runtime configuration: unknown error");
    EXPECT_EQ(std::string(got.sqlstate, size_t(got.sqlstatelen)), "ZZZZZ");
    // Origin 5: the internationalisation library's own text.
    EXPECT_EQ(build(c, errnum(2, 5, 0, 1), ep),
              std::string("r: localisation: internationalisation library: ") + intl_errstr(-1));
    c.ctx()->client_msg_fn = nullptr;
}

// A context that never opened its catalogue still gets a client message:
// every part its built-in text, the SQLSTATE "ZZZZZ".
TEST(ErrMsg, RaiseWithoutACatalogueHandleGivesTheBuiltInTexts) {
    Catalogue c(kel_test::tree_home(), "us_english");
    // kel_errinit is left out on purpose, and this null handle is the condition under test.
    ASSERT_EQ(c.handle(), nullptr);
    static kel_clientmsg got;
    auto cb = +[](kel_context *, kel_clientmsg *m) -> int32_t {
        got = *m;
        return 5;
    };
    std::memcpy(&c.ctx()->client_msg_fn, &cb, sizeof cb);
    struct Case {
        const char *id;
        uint32_t num;
        const char *text;
    } cases[] = {
        {"1.1", errnum(1, 4, 6, 3),
         "r: unable to get layer message string: unable to get origin message string: unable to get error string"},
        {"1.2", errnum(2, 5, 0, 1),
         "r: unable to get layer message string: unable to get origin message string: "},
    };
    kel_errparams ep;
    kel_ep_s(&ep, "r");
    for (const Case &k : cases) {
        SCOPED_TRACE(k.id);
        // Cleared for each case, so that a callback that did not run cannot pass on the previous
        // case's message.
        got = {};
        EXPECT_EQ(kel__err_raise_callback(c.ctx(), k.num, &ep), 5);
        const std::string text = got.text;
        // Just the start is compared: in case 1.2 the origin is 5, whose message text comes from
        // the internationalisation library and follows the expected prefix.
        EXPECT_EQ(text.substr(0, std::strlen(k.text)), k.text);
        EXPECT_EQ(got.textlen, int32_t(text.size()));
        EXPECT_EQ(got.msgnumber, int32_t(k.num));
        EXPECT_EQ(std::string(got.sqlstate, size_t(got.sqlstatelen)), "ZZZZZ");
    }
    c.ctx()->client_msg_fn = nullptr;
}

TEST(ErrMsg, FallbacksWhenTheCatalogueLacksAPart) {
    MsgHome home("fallback");
    // The first file has nothing but the defaults, so layer, origin and message each take their
    // default text. The second has an entry numbered 1 in place of the defaults, which leaves the
    // built-in "unable to get" texts.
    home.write("with", "kelnlib.loc", kelnlib(kDefaults, "", "", ""));
    home.write("without", "kelnlib.loc", kelnlib("1 = , \"m\"\n", "", "", ""));
    kel_errparams ep;
    kel_ep_s(&ep, "r");
    {
        Catalogue c(home.path(), "with");
        ASSERT_EQ(kel_errinit(c.ctx()), 1);
        EXPECT_EQ(build(c, errnum(1, 1, 0, 1), ep), "r: default layer: default origin: default message");
    }
    {
        Catalogue c(home.path(), "without");
        ASSERT_EQ(kel_errinit(c.ctx()), 1);
        EXPECT_EQ(build(c, errnum(1, 1, 0, 1), ep),
                  "r: unable to get layer message string: unable to get origin message string: "
                  "unable to get error string");
    }
}

TEST(ErrMsg, FitFlagAndRoom) {
    Catalogue c(kel_test::tree_home(), "us_english");
    ASSERT_EQ(kel_errinit(c.ctx()), 1);
    kel_errparams ep;
    kel_ep_s(&ep, "r");
    const uint32_t num = errnum(1, 4, 6, 2);
    const std::string whole = build(c, num, ep);
    const int32_t n = int32_t(whole.size());
    int32_t rc = -1, len = -1;
    // With fit 0 a text one byte too long is refused: rc is 0, the length reports the n bytes
    // needed, and the buffer stays untouched.
    std::string out = build(c, num, ep, 0, n - 1, &rc, &len);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(len, n);
    EXPECT_EQ(out, std::string(size_t(n - 1) + 4, '#'));  // nothing written
    // With fit 1 the same text is cut to the room and counts as success, and the length is now the
    // bytes written.
    out = build(c, num, ep, 1, n - 1, &rc, &len);
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(len, n - 1);
    EXPECT_EQ(out, whole.substr(0, size_t(n - 1)));
    // Exactly n bytes are enough even with fit 0, so no room is needed for a terminator.
    EXPECT_EQ(build(c, num, ep, 0, n, &rc, &len), whole);
    // The cut may fall inside the routine's name or its separator: size 2 leaves "r:". Size 0 must
    // still return 1 with an empty text, since build would otherwise hand back the four guard
    // bytes.
    for (int32_t size : {0, 1, 2, 3, 4}) {
        out = build(c, num, ep, 1, size, &rc, &len);
        EXPECT_EQ(out, whole.substr(0, size_t(size)));
    }
    // A message text given is used as it stands.
    char buf[64];
    ASSERT_EQ(kel_notrunc_errmsg(c.ctx(), c.handle(), num, &ep, "given %1", 8, 4, 0, buf, sizeof buf, &len), 1);
    EXPECT_EQ(std::string(buf, size_t(len)), "r: support library: runtime configuration: given %1");
}

TEST(ErrMsg, EveryAllocationFailingInTurnStillBuildsAText) {
    Catalogue c(kel_test::tree_home(), "us_english");
    ASSERT_EQ(kel_errinit(c.ctx()), 1);
    kel_errparams ep;
    kel_ep_ss(&ep, "keln_init_cfg", "a.cfg");
    // The failure moves one allocation further each round, and the loop ends at the first n that
    // the build no longer reaches.
    for (int32_t n = 1; n < 200; ++n) {
        SCOPED_TRACE(n);
        char buf[256];
        int32_t len = -1;
        intl_fault_fail_nth(n);
        const int32_t rc = kel_notrunc_errmsg(c.ctx(), c.handle(), 0x01040603, &ep, nullptr, 0, 4, 1, buf,
                                              sizeof buf, &len);
        // Disarming returns what is left of the countdown, and zero means that the failure went
        // off. This comes before the checks, so that they run without a pending failure.
        const bool fired = intl_fault_fail_nth(0) == 0;
        EXPECT_EQ(rc, 1);
        const std::string text(buf, size_t(len));
        // A failed allocation may replace parts of the text, but the call still succeeds and the
        // routine's name still opens it.
        EXPECT_EQ(text.rfind("keln_init_cfg: ", 0), 0u) << text;
        if (!fired) {
            EXPECT_EQ(text, "keln_init_cfg: support library: runtime configuration: "
                            "The configuration file a.cfg cannot be opened.");
            break;
        }
    }
}

}  // namespace

namespace {

// Arguments outside their rules stop the process with the routine's file.
TEST(ErrMsgDeath, ProgrammingErrorsAreReported) {
    // In this style the child process runs the test binary afresh up to the death statement
    // instead of continuing from a bare fork, which is sounder when threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Catalogue c(kel_test::tree_home(), "us_english");
    ASSERT_EQ(kel_errinit(c.ctx()), 1);
    kel_errparams ep;
    kel_ep_s(&ep, "r");
    char buf[16];
    int32_t len = 0;
    // The fit flag takes 0 or 1, so 2 stops the process, as does a negative size on the next line;
    // size 0 is allowed.
    EXPECT_DEATH(kel_notrunc_errmsg(c.ctx(), c.handle(), 1, &ep, nullptr, 0, 4, 2, buf, 16, &len), "kel_errmsg");
    EXPECT_DEATH(kel_notrunc_errmsg(c.ctx(), c.handle(), 1, &ep, nullptr, 0, 4, 1, buf, -1, &len), "kel_errmsg");
    // A zeroed record has count 0, while a text needs at least the routine's name.
    kel_errparams bad{};
    EXPECT_DEATH(kel_notrunc_errmsg(c.ctx(), c.handle(), 1, &bad, nullptr, 0, 4, 1, buf, 16, &len), "kel_errmsg");
    kel_errparams two;
    kel_ep_ss(&two, "r", "s");
    // Origin 5 takes its message from the internationalisation library, and a second parameter is
    // refused there.
    EXPECT_DEATH(kel_notrunc_errmsg(c.ctx(), c.handle(), 0x00050001, &two, nullptr, 0, 4, 1, buf, 16, &len),
                 "kel_errmsg");
    EXPECT_DEATH(kel_err_sqlstate(c.ctx(), c.handle(), 2, 4, buf, 0, &len), "kel_msgcat");
    const kel_err_layerdef layer{4, "kelapierror"};
    EXPECT_DEATH(kel_err_init(c.ctx(), c.handle(), &layer, 0, nullptr, 0), "kel_msgcat");
    EXPECT_DEATH(kel_err_init(c.ctx(), c.handle(), &layer, 1, nullptr, 101), "kel_msgcat");
    EXPECT_DEATH(kel__err_raise_callback(c.ctx(), 1, nullptr), "kel_errmsg");
}

}  // namespace

namespace {

// Every error number the library reports has its layer, origin and message
// text in the tree's catalogue: none falls back to a default.
TEST(ErrMsgTree, EveryReportedNumberHasItsTexts) {
    Catalogue c(kel_test::tree_home(), "us_english");
    ASSERT_EQ(kel_errinit(c.ctx()), 1);
    const uint32_t numbers[] = {0x01040601, 0x01040602, 0x01040603, 0x01040604, 0x01040605, 0x01040606,
                                0x01040607, 0x01040007, 0x01040008, 0x01040009, 0x04010529, 0x04020629};
    int32_t line = 3;
    kel_errparams ep;
    // Three parameters are supplied because the templates differ in how many they use; the line
    // number is %1 and the token %2.
    kel_ep_sds(&ep, "r", &line, "tok");
    for (uint32_t num : numbers) {
        SCOPED_TRACE(num);
        const std::string text = build(c, num, ep);
        // "unknown" would reveal the catalogue's default message and "unable to get" the built-in
        // fallbacks.
        EXPECT_EQ(text.find("unknown"), std::string::npos) << text;
        EXPECT_EQ(text.find("unable to get"), std::string::npos) << text;
        char state[8];
        int32_t len = 0;
        // The state is looked up by the low byte alone: 0x04010529 and 0x04020629 both ask for
        // message 41, though their origins and severities differ.
        EXPECT_EQ(kel_err_sqlstate(c.ctx(), c.handle(), num & 0xff, 4, state, sizeof state, &len), 1);
        EXPECT_EQ(len, 5);
    }
}

// The tree's other message files read through the catalogue with a handle
// of their own.
TEST(ErrMsgTree, TheReturnCodeFilesReadThroughTheCatalogue) {
    Catalogue c(kel_test::tree_home(), "us_english");
    struct Case {
        // The names sit in writable arrays, and the loop takes its cases by non-const reference,
        // because the handle is given a pointer to the name.
        char file[16];
        const char *section;
        int32_t code;
        const char *text;
    } cases[] = {
        {"kelmar.loc", "kelmar", KEL_E_LOCOPEN, "A localisation file cannot be opened."},
        {"pvlib.loc", "pvreturn", KEL_E_TRUNCATED, "The result was truncated."},
        {"pvlib.loc", "pvreturn", PV_SUCCEED, "Succeeded."},
    };
    for (Case &k : cases) {
        SCOPED_TRACE(k.file);
        // The handle points at the catalogue's default locale and at the case's file name, so both
        // must outlive it.
        kel_err_handle h{&c.lc.def, k.file};
        const kel_err_layerdef layer{1, k.section};
        // The 1 matches the number in the layer definition above and so ties the code to that
        // section. The cast is needed because braces refuse a narrowing conversion from a signed
        // variable.
        const kel_err_msgid want{1, uint32_t(k.code)};
        // The handle has to be initialised with the wanted message before kel_err_msg can look it
        // up.
        ASSERT_EQ(kel_err_init(c.ctx(), &h, &layer, 1, &want, 1), 1);
        char *text = nullptr;
        ASSERT_EQ(kel_err_msg(c.ctx(), &h, &want, &text), 1);
        EXPECT_STREQ(text, k.text);
        // The text handed out belongs to the caller and is released with keln_free.
        keln_free(text);
    }
}

}  // namespace
