// The configuration parser: sections, entries, values and includes of file
// texts, the reports of broken files, recovery, large files and the
// out-of-memory paths.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cfg_harness.h"
#include "kel_debug.h"
#include "kel_charset_fixture.h"

namespace {

using kel_cfg_test::Context;
using kel_cfg_test::Parse;
using kel_cfg_test::ReportLog;

struct Outcome {
    int32_t rc;
    std::string sections;
    std::vector<uint32_t> reports;
};

Outcome parse_text(const std::string &text, const kel_char_attrib *attr = nullptr) {
    kel_test::TempDir dir;
    const std::string path = dir.file("t.cfg");
    kel_test::write_file(path, text);
    Context ctx(attr);
    ReportLog log;
    Parse parse(ctx.get(), path);
    Outcome out;
    out.rc = parse.run();
    out.sections = kel_cfg_test::dump(parse.data());
    out.reports = log.numbers();
    return out;
}

constexpr uint32_t SYN = KEL_CFG_E_SYNTAX, INC = KEL_CFG_E_INCLUDE;

struct ParseCase {
    int id;
    const char *text;
    int32_t rc;
    const char *sections;
    std::vector<uint32_t> reports;
};

const std::vector<ParseCase> kParseCases = {
    // Empty files, comments and blank lines only.
    {1, "", 1, "", {}},
    {2, "; note\n\n   \n  ; more\n", 1, "", {}},
    // Plain sections and entries.
    {3, "[s]\na=b\nc = d e\n", 1, "[s]{a=b;c=d e;}", {}},
    {4, "[s]\nk=1\nk=2\nk=3\n", 1, "[s]{k=1|2|3;}", {}},
    {5, "[two  words]\n[ spaced ]\n", 1, "[spaced]{}[two  words]{}", {}},
    {6, "[s]\nk=a ;b\n", 1, "[s]{k=a ;b;}", {}},
    // An entry before any section: nothing before it gives up; after a
    // blank line it is reported and skipped.
    {7, "k=v\n[s]\na=b\n", 0, "", {SYN}},
    {8, "\nk=v\n[s]\na=b\n", 1, "[s]{a=b;}", {SYN}},
    // One malformed line drops its section, once reported; the next stays.
    {9, "[a]\nx=1\n=2\ny=3\n[b]\nz=4\n", 1, "[b]{z=4;}", {SYN}},
    // Quoted strings, continuations and separators on other lines.
    {10, "[s]\nq=\"say \"\"hi\"\"\"\ne=\"\"\n", 1, "[s]{e=;q=say \"hi\";}", {}},
    {11, "[s]\nk=1\\\nb\n", 1, "[s]{k=1b;}", {}},
    // Letters before a backslash at a line end keep it: no continuation,
    // so the next line is a broken one.
    {29, "[s]\nk=a\\\nb\n", 1, "", {SYN}},
    {12, "[s]\nk=12\\\n  34\n", 1, "[s]{k=12  34;}", {}},
    {13, "[s]\nkey\n=\nvalue\n", 1, "[s]{key=value;}", {}},
    {14, "[s]\nk=\"a\\\nb\"\n", 1, "[s]{k=ab;}", {}},
    {15, "[s]\nk=\"a\\tb\"\n", 1, "[s]{k=a\\tb;}", {}},
    {16, "[s]\nk=   v\n", 1, "[s]{k=v;}", {}},
    // Includes: an earlier section only.
    {17, "[a]\nx=1\n[b]\ninclude = a\ny=2\n", 1, "[a]{x=1;}[b]{include=a;y=2;}", {}},
    {18, "[b]\ninclude = a\n[a]\nx=1\n", 1, "[a]{x=1;}", {INC}},
    {19, "[a]\ninclude = a\n", 1, "", {INC}},
    {20, "[a]\n[b]\ninclude = a c\n", 1, "[a]{}", {SYN}},
    {21, "[a]\nInClUdE=a\n", 1, "", {INC}},
    // A last line without a final newline keeps its entry.
    {22, "[s]\na=b\nc=d", 1, "[s]{a=b;c=d;}", {}},
    {23, "[s]\r\na=b\r\nc=d\r\n", 1, "[s]{a=b;c=d;}", {}},
    // A stray character is a syntax error.
    {24, "[s]\na=b\rc\nd=e\n[t]\nx=y\n", 1, "[t]{x=y;}", {SYN}},
    // Recovery takes what can make a line: here the next header, whose
    // section is then lost with the broken one.
    {30, "[s]\na=b\rc\n[t]\nx=y\n", 1, "", {SYN, SYN}},
    // Two sections of one name: both are kept.
    {25, "[s]\na=1\n[s]\na=2\n", 1, "[s]{a=1;}[s]{a=2;}", {}},
    // A broken first header gives up.
    {26, "[s\na=b\n", 0, "", {SYN}},
    // A string open at the end of the file.
    {27, "[s]\nk=\"abc\n", 1, "", {SYN, SYN}},
    // An unterminated header after good sections.
    {28, "[a]\nx=1\n[b\n[c]\ny=2\n", 1, "[a]{x=1;}[c]{y=2;}", {SYN}},
};

TEST(CfgParser, FileTable) {
    for (const ParseCase &c : kParseCases) {
        const Outcome out = parse_text(c.text);
        EXPECT_EQ(out.rc, c.rc) << "case " << c.id;
        EXPECT_EQ(out.sections, c.sections) << "case " << c.id;
        EXPECT_EQ(out.reports, c.reports) << "case " << c.id;
    }
}

// The parse is exported: the library's own entry points, found by name in
// the library (this program also links the parser's objects), read a file
// node's copy like keln_init_cfg does.
TEST(CfgParser, LibraryParseReachedByName) {
    using parse_fn = int32_t (*)(keln_cfg_file *);
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void *>(&kel_errset), &info), 0);
    void *lib = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr) << info.dli_fname;
    const auto init = reinterpret_cast<parse_fn>(dlsym(lib, "cfg__init_parse"));
    const auto run = reinterpret_cast<parse_fn>(dlsym(lib, "cfg__parse"));
    const auto clean = reinterpret_cast<parse_fn>(dlsym(lib, "cfg__clean_parse"));
    ASSERT_NE(init, nullptr);
    ASSERT_NE(run, nullptr);
    ASSERT_NE(clean, nullptr);

    kel_test::TempDir dir;
    const std::string path = dir.file("t.cfg");
    kel_test::write_file(path, "[a]\nx=1\n[b]\ninclude = a\ny=2 3\n");
    Context ctx;
    Parse parse(ctx.get(), path);
    ASSERT_TRUE(parse.created());
    ASSERT_EQ(init(parse.node()), 1);
    EXPECT_NE(parse.reader(), nullptr);
    EXPECT_EQ(run(parse.node()), 1);
    EXPECT_EQ(clean(parse.node()), 1);
    EXPECT_EQ(parse.reader(), nullptr);
    EXPECT_EQ(kel_cfg_test::dump(parse.data()), "[a]{x=1;}[b]{include=a;y=2 3;}");
    // A missing file: the open fails and nothing is left to clean.
    Parse missing(ctx.get(), dir.file("none.cfg"));
    ASSERT_TRUE(missing.created());
    EXPECT_EQ(init(missing.node()), 0);
    EXPECT_EQ(missing.reader(), nullptr);
    EXPECT_EQ(clean(missing.node()), 1);
    dlclose(lib);
}

// The exported file-node forms of the reader, token and rule routines build
// a copy by hand: the characters read so far are cut into tokens, which
// name a section, an entry and an include.
TEST(CfgParser, LibraryPiecesReachedByName) {
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void *>(&kel_errset), &info), 0);
    void *lib = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr) << info.dli_fname;
    const auto sym = [lib](const char *name) {
        void *p = dlsym(lib, name);
        EXPECT_NE(p, nullptr) << name;
        return p;
    };
    const auto init = reinterpret_cast<int32_t (*)(keln_cfg_file *)>(sym("cfg__init_parse"));
    const auto clean = reinterpret_cast<int32_t (*)(keln_cfg_file *)>(sym("cfg__clean_parse"));
    const auto getc = reinterpret_cast<int32_t (*)(keln_cfg_file *)>(sym("cfg__getc"));
    const auto lexstate = reinterpret_cast<int32_t (*)(keln_cfg_file *, int32_t)>(sym("cfg__lexstate"));
    const auto newtok = reinterpret_cast<cfg__token *(*)(keln_cfg_file *)>(sym("cfg__newtok"));
    const auto cat = reinterpret_cast<cfg__token *(*)(keln_cfg_file *, cfg__token *, cfg__token *)>(sym("cfg__cat"));
    const auto catbuf =
        reinterpret_cast<int32_t (*)(keln_cfg_file *, const cfg__token *, char **, uint32_t *)>(sym("cfg__catbuf"));
    const auto clearparse = reinterpret_cast<void (*)(keln_cfg_file *, int32_t)>(sym("cfg__clearparse"));
    const auto clearbuf = reinterpret_cast<void (*)(keln_cfg_file *)>(sym("cfg__clearbuf"));
    const auto add_section = reinterpret_cast<int32_t (*)(keln_cfg_file *, cfg__token *)>(sym("cfg__add_section"));
    const auto add_entry =
        reinterpret_cast<int32_t (*)(keln_cfg_file *, cfg__token *, cfg__token *)>(sym("cfg__add_entry"));
    const auto add_include = reinterpret_cast<int32_t (*)(keln_cfg_file *, cfg__token *)>(sym("cfg__add_include"));
    const auto parse_error = reinterpret_cast<int32_t (*)(keln_cfg_file *)>(sym("cfg__parse_error"));
    ASSERT_FALSE(testing::Test::HasFailure());

    kel_test::TempDir dir;
    const std::string path = dir.file("t.cfg");
    const std::string text = "base key=value";
    kel_test::write_file(path, text + "\n");
    Context ctx;
    Parse parse(ctx.get(), path);
    ASSERT_TRUE(parse.created());
    ASSERT_EQ(init(parse.node()), 1);
    EXPECT_EQ(lexstate(parse.node(), 2), 2);
    EXPECT_EQ(lexstate(parse.node(), 1), 1);
    for (char c : text) ASSERT_EQ(getc(parse.node()), static_cast<unsigned char>(c));
    ASSERT_EQ(std::string(reinterpret_cast<const char *>(parse.reader()->buf), text.size()), text);

    // A token over bytes [offset, offset + len) of the read text.
    const auto token = [&](uint32_t offset, uint32_t len) {
        cfg__token *t = newtok(parse.node());
        EXPECT_NE(t, nullptr);
        if (t != nullptr) {
            t->offset = offset;
            t->len = len;
        }
        return t;
    };
    cfg__token *base = token(0, 4);
    cfg__token *key = cat(parse.node(), token(5, 1), token(6, 2));  // "k" + "ey"
    char *joined = nullptr;
    uint32_t joined_len = 0;
    ASSERT_EQ(catbuf(parse.node(), key, &joined, &joined_len), 1);
    EXPECT_EQ(std::string(joined, joined_len), "key");
    EXPECT_EQ(add_section(parse.node(), base), 1);
    EXPECT_EQ(add_section(parse.node(), key), 1);
    EXPECT_EQ(add_entry(parse.node(), key, token(9, 5)), 1);
    EXPECT_EQ(add_include(parse.node(), base), 1);
    // A syntax report before the scanner has matched anything.
    EXPECT_EQ(parse_error(parse.node()), 1);
    clearparse(parse.node(), 1);
    clearbuf(parse.node());
    EXPECT_EQ(clean(parse.node()), 1);
    EXPECT_EQ(kel_cfg_test::dump(parse.data()), "[base]{}[key]{include=base;key=value;}");

    // Once the parse is cleaned up the node has no reader: a broken
    // precondition, reported with the null-pointer report.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(getc(parse.node()), "Invalid NULL pointer");
    EXPECT_DEATH(newtok(nullptr), "Invalid NULL pointer");
    dlclose(lib);
}

TEST(CfgParser, ThirtyThousandBrokenHeadersKeepTheGoodSections) {
    std::string text = "[first]\na=1\n";
    for (int i = 0; i < 30000; ++i) text += "[broken\n";
    text += "[good]\nb=2\n";
    const Outcome out = parse_text(text);
    EXPECT_EQ(out.rc, 1);
    EXPECT_EQ(out.sections, "[first]{a=1;}[good]{b=2;}");
    ASSERT_FALSE(out.reports.empty());
    for (uint32_t n : out.reports) EXPECT_EQ(n, SYN);
}

TEST(CfgParser, SixteenMebibyteOneLineValue) {
    std::string value(size_t(16) << 20, 'v');
    for (size_t i = 0; i < value.size(); i += 4096) value[i] = "abc\\ d"[i / 4096 % 7];
    const Outcome out = parse_text("[s]\nk=x" + value + "\nz=1\n");
    EXPECT_EQ(out.rc, 1);
    EXPECT_EQ(out.reports, std::vector<uint32_t>{});
    EXPECT_EQ(out.sections, "[s]{k=x" + value + ";z=1;}");
}

TEST(CfgParser, ManyLinesThroughBufferCompaction) {
    std::string text = "[s]\n";
    std::string expect = "[s]{";
    std::vector<std::string> lines;
    for (int i = 0; i < 20000; ++i) lines.push_back("k" + std::to_string(100000 + i) + "=v" + std::to_string(i) + ";");
    for (int i = 0; i < 20000; ++i) text += "k" + std::to_string(100000 + i) + " = v" + std::to_string(i) + "\n";
    for (const std::string &l : lines) expect += l;
    const Outcome out = parse_text(text);
    EXPECT_EQ(out.rc, 1);
    EXPECT_EQ(out.sections, expect + "}");
}

// A copy that outgrows its first megabytes of list memory takes larger
// blocks of another kind: entries, later values of a key and values wider
// than the first kind's blocks, before and after the change, all read back
// as written.
TEST(CfgParser, LargeFileEveryEntryKept) {
    std::string text;
    std::vector<std::string> parts;
    const std::string wide(size_t(256) << 10, 'w');
    for (int s = 0; s < 2400; ++s) {
        const std::string name = "sect_" + std::to_string(s);
        text += "[" + name + "]\n";
        std::vector<std::string> entries;
        for (int e = 0; e < 40; ++e) {
            const std::string key = "key_" + std::to_string(e);
            std::string value = "value text " + std::to_string(s * 40 + e);
            if ((s == 30 || s == 2300) && e == 7) value = wide;
            text += key + " = " + value + "\n";
            std::string line = key + "=" + value;
            if (e % 13 == 0) {   // a second value of the key, later in the section
                text += key + " = again " + std::to_string(s) + "\n";
                line += "|again " + std::to_string(s);
            }
            entries.push_back(line + ";");
        }
        std::sort(entries.begin(), entries.end());
        std::string part = "[" + name + "]{";
        for (const std::string &e : entries) part += e;
        parts.push_back(part + "}");
    }
    std::sort(parts.begin(), parts.end());
    std::string expect;
    for (const std::string &p : parts) expect += p;
    const Outcome out = parse_text(text);
    EXPECT_EQ(out.rc, 1);
    EXPECT_EQ(out.reports, std::vector<uint32_t>{});
    EXPECT_TRUE(out.sections == expect);
}

TEST(CfgParser, ShiftJisKeysAndValues) {
    kel_test::SjisDescriptor sjis;
    const std::string letters = kel_fixture::kSjis_fw_letters;   // an ident
    const std::string kanji = kel_fixture::kSjis_kanji_table_backslash;  // kanji, then a backslash
    const Outcome out = parse_text("[" + letters + "]\n" + letters + "=" + kanji + "x\n", sjis.get());
    EXPECT_EQ(out.rc, 1);
    EXPECT_EQ(out.reports, std::vector<uint32_t>{});
    EXPECT_EQ(out.sections, "[" + letters + "]{" + letters + "=" + kanji + "x;}");
}

TEST(CfgParser, SyntaxErrorReportNamesFileLineAndToken) {
    kel_test::TempDir dir;
    const std::string path = dir.file("t.cfg");
    kel_test::write_file(path, "[s]\na=1\n\nb=2\n]\n");
    Context ctx;
    ReportLog log;
    Parse parse(ctx.get(), path);
    EXPECT_EQ(parse.run(), 1);
    ASSERT_EQ(log.reports().size(), 1u);
    EXPECT_EQ(log.reports()[0].number, SYN);
    EXPECT_EQ(log.reports()[0].params, (std::vector<std::string>{path, "5", "]"}));
}

// Splits a dump into "[section]entry" items.
std::vector<std::string> items_of(const std::string &dump) {
    std::vector<std::string> items;
    size_t at = 0;
    while ((at = dump.find('[', at)) != std::string::npos) {
        const size_t close = dump.find("]{", at);
        const size_t end = dump.find('}', close);
        const std::string name = dump.substr(at, close - at + 1);
        items.push_back(name);
        size_t e = close + 2;
        while (e < end) {
            const size_t semi = dump.find(';', e);
            items.push_back(name + dump.substr(e, semi - e));
            e = semi + 1;
        }
        at = end;
    }
    return items;
}

TEST(CfgParser, EveryAllocationFailingInTurn) {
    const std::string text =
        "; a file with every kind of line\n[a]\nx=1\ny = \"q \"\"r\"\"\" t\n[b c]\ninclude = a\nz=2\\\n3\n"
        "[d]\nw=\"\"\nv=9";
    const Outcome full = parse_text(text);
    ASSERT_EQ(full.rc, 1);
    ASSERT_EQ(full.reports, std::vector<uint32_t>{});
    const std::vector<std::string> whole = items_of(full.sections);
    bool fired = true;
    for (int32_t n = 1; fired && n < 2000; ++n) {
        kel_test::TempDir dir;
        const std::string path = dir.file("t.cfg");
        kel_test::write_file(path, text);
        Context ctx;
        ReportLog log;
        Parse parse(ctx.get(), path);
        if (!parse.created()) continue;
        intl_fault_fail_nth(n);
        const int32_t rc = parse.run();
        fired = intl_fault_fail_nth(0) == 0;
        const std::string got = kel_cfg_test::dump(parse.data());
        if (!fired) {
            EXPECT_EQ(rc, 1);
            EXPECT_EQ(got, full.sections);
            break;
        }
        // Whatever was lost, nothing is attached where it does not belong.
        for (const std::string &item : items_of(got))
            EXPECT_NE(std::find(whole.begin(), whole.end(), item), whole.end()) << "allocation " << n << ": " << item;
        // The lack of memory is reported (an open that fails for it, as a
        // file that cannot be opened); an include of a section lost to it
        // names no section.
        ASSERT_FALSE(log.numbers().empty()) << "allocation " << n;
        EXPECT_TRUE(log.numbers()[0] == KEL_CFG_E_NOMEM || log.numbers()[0] == KEL_CFG_E_OPEN) << "allocation " << n;
        for (uint32_t number : log.numbers())
            EXPECT_TRUE(number == KEL_CFG_E_NOMEM || number == KEL_CFG_E_OPEN || number == KEL_CFG_E_INCLUDE)
                << "allocation " << n << ": " << std::hex << number;
    }
    EXPECT_FALSE(fired);
}

}  // namespace
