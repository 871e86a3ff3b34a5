// The configuration parser: sections, entries, values and includes of file
// texts, the reports of broken files, recovery, large files and the
// out-of-memory paths.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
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
    // precondition, reported with the null-pointer report.  The file is
    // read by now, and its folder goes here: each death test's child runs
    // the test again to this point and then dies without unwinding, so a
    // folder still held would be left behind by every child.
    std::error_code ec;
    std::filesystem::remove_all(dir.path(), ec);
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

// A section of 50,000 entries, then a second value for every fifth key: the
// section's table grows as it fills (a table of ten buckets made this take
// many seconds), and the keys added before each growth are still found.
TEST(CfgParser, LargeSectionFindsEveryKeyAfterItsTableGrows) {
    auto key = [](int i) {
        char k[16];
        std::snprintf(k, sizeof k, "k%06d", i);
        return std::string(k);
    };
    constexpr int kKeys = 50000;
    std::string text = "[s]\n";
    for (int i = 0; i < kKeys; ++i) text += key(i) + " = v\n";
    for (int i = 0; i < kKeys; i += 5) text += key(i) + " = w\n";
    std::string expect = "[s]{";
    for (int i = 0; i < kKeys; ++i) expect += key(i) + (i % 5 == 0 ? "=v|w;" : "=v;");
    const Outcome out = parse_text(text);
    EXPECT_EQ(out.rc, 1);
    EXPECT_EQ(out.reports, std::vector<uint32_t>{});
    EXPECT_TRUE(out.sections == expect + "}");
}

// One token of 16 MiB after other lines: the scanner reads it again from its
// start after each read, so this takes seconds only while reads fill the
// whole, doubling buffer (fixed-size reads made it minutes).
TEST(CfgParser, SixteenMebibyteSingleTokenAfterOtherLines) {
    std::string text = "[s]\n";
    std::string expect = "[s]{";
    for (int i = 0; i < 1000; ++i) {
        text.append("k").append(std::to_string(1000 + i)).append(" = v\n");
        expect.append("k").append(std::to_string(1000 + i)).append("=v;");
    }
    const std::string value(size_t(16) << 20, 'v');
    const Outcome out = parse_text(text + "zbig=" + value + "\nzz=1\n");
    EXPECT_EQ(out.rc, 1);
    EXPECT_EQ(out.reports, std::vector<uint32_t>{});
    EXPECT_EQ(out.sections, expect + "zbig=" + value + ";zz=1;}");
}

TEST(CfgParser, ManyLinesThroughBufferCompaction) {
    std::string text = "[s]\n";
    std::string expect = "[s]{";
    std::vector<std::string> lines;
    for (int i = 0; i < 20000; ++i) {
        const std::string key = std::to_string(100000 + i), value = std::to_string(i);
        lines.push_back(std::string("k").append(key).append("=v").append(value).append(";"));
        text.append("k").append(key).append(" = v").append(value).append("\n");
    }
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

// ---- plain entry lines taken whole ------------------------------------------
//
// Between two lines of a section the parser takes a plain entry line whole,
// without the scanner.  What it takes must be what scanning gives: the same
// key, value and newline bytes, the same line count, the scanner standing
// where it would.  Anything else stays with the scanner and the parser.

using kel_cfg_test::Token;

// The lines before the line under test: a section header, then a line of
// many tokens, so that the spare list holds enough for any short line.
const std::string kLinePrefix = "[s]\np = 1 2 3 4 5 6 7 8 9 10 11 12\n";

struct LineCase {
    int id;
    std::string line;   // the line under test
    std::string tail;   // what follows it in the file
    bool whole;         // taken whole
};

std::string many_words(int n) {
    std::string line = "k =";
    for (int i = 0; i < n; ++i) line += " w";
    return line + "\n";
}

const std::vector<LineCase> kLineCases = {
    // Plain lines: one word, "=", words; IDENT and VALUE words alike.
    {1, "k=v\n", "x\n", true},
    {2, "key_1 = value text 12\n", "x\n", true},
    {3, "k\t=\tv\n", "x\n", true},
    {4, "k \f= a\n", "x\n", true},
    {5, "k = 123 -4.5e6 ;semi @at a,b (p) {q} <r>\n", "x\n", true},
    {6, "k = !v #w $x %y &z *a +b /c\n", "x\n", true},
    {45, "k = :d ?e ^f |g ~h `i 'j\n", "x\n", true},
    {7, "includes = include_x INCLUDEs includ xinclude\n", "x\n", true},
    // Blanks before the line end belong to the newline; CR LF ends a line.
    {8, "k = a  b\t c   \n", "x\n", true},
    {9, "k = a\r\n", "x\n", true},
    {10, "k = a b \t\r\n", "x\n", true},
    // The include keyword, as a key or as a word of the value.
    {11, "include = s\n", "x\n", false},
    {12, "k = include\n", "x\n", false},
    {13, "k = a InClUdE b\n", "x\n", false},
    // A value on the next line, or none.
    {14, "k =\n", "v\n", false},
    {15, "k = \n", "v\n", false},
    {16, "k\n", "= v\n", false},
    // Quotes, backslashes, "=", brackets and control characters.
    {17, "k = \"q\"\n", "x\n", false},
    {18, "k = a\\\n", "x\n", false},
    {19, "k = a\\b\n", "x\n", false},
    {20, "k = 12\\\n", "34\n", false},
    {21, "k = a=b\n", "x\n", false},
    {22, "k == v\n", "x\n", false},
    {23, "k = [x]\n", "x\n", false},
    {24, "k = a]\n", "x\n", false},
    {25, "k = a\rb\n", "x\n", false},
    {26, "k = a \r x\n", "x\n", false},
    {27, "k = a\x01" "b\n", "x\n", false},
    {28, "k = a\x7f\n", "x\n", false},
    {29, "k = caf\xe9\n", "x\n", false},
    {30, "k = a\vb\n", "x\n", false},
    // Keys that are no plain ident at the line's start.
    {31, "1k = v\n", "x\n", false},
    {32, "_k = v\n", "x\n", false},
    {33, " k = v\n", "x\n", false},
    {34, ";k = v\n", "x\n", false},
    {35, "k\"x = v\n", "x\n", false},
    {36, "k v = w\n", "x\n", false},
    {37, "=v\n", "x\n", false},
    {38, "[t]\n", "x\n", false},
    {39, "\n", "x\n", false},
    // A line whose LF is the last character read: the scanner would read on.
    {40, "k = v\n", "", false},
    {41, "k = v", "", false},
    // More tokens than the spare list holds (the prefix's 28): the pool
    // would be asked.
    {42, many_words(12), "x\n", true},
    {46, many_words(13), "x\n", false},
    {43, many_words(40), "x\n", false},
    {44, "k = a;b\n", "x\n", true},
};

std::string bytes_of(const cfg__readstate *st, const cfg__token *tok) {
    return std::string(reinterpret_cast<const char *>(st->buf) + tok->offset, tok->len);
}

// Reads the scanner's tokens through the end of the file's first `lines`
// lines, freeing them at each line's end, as the parser does.
void skip_lines(cfg__readstate *st, uint32_t lines) {
    while (st->line <= lines) {
        cfg__token *tok = nullptr;
        const int code = cfg__nexttok(st, &tok);
        if (code == 0) return;
        if (code == CFG_T_NEWLINE) cfg__clearparse(st, 1);
    }
}

std::vector<Token> rest_of(Parse &parse) {
    std::vector<Token> out;
    cfg__readstate *st = parse.reader();
    for (;;) {
        cfg__token *tok = nullptr;
        const int code = cfg__nexttok(st, &tok);
        if (code == 0) break;
        out.push_back({code, bytes_of(st, tok)});
        cfg__clearparse(st, 1);
    }
    return out;
}

void check_line_case(const LineCase &c, const kel_char_attrib *attr) {
    kel_test::TempDir dir;
    const std::string path = dir.file("t.cfg");
    kel_test::write_file(path, kLinePrefix + c.line + c.tail);
    Context ctx(attr);
    // The scanner's tokens of the whole file.
    Parse scanned(ctx.get(), path);
    ASSERT_TRUE(scanned.created());
    const std::vector<Token> all = kel_cfg_test::scan(scanned);
    // The same file, the line under test taken whole where it can be.
    Parse taken(ctx.get(), path);
    ASSERT_TRUE(taken.created());
    ASSERT_EQ(taken.start(), 1);
    cfg__readstate *st = taken.reader();
    skip_lines(st, 2);
    ASSERT_EQ(st->line, 3u) << "case " << c.id;
    const size_t before = size_t(std::find_if(all.begin(), all.end(), [n = 0](const Token &t) mutable {
                                     return t.code == CFG_T_NEWLINE && ++n == 3;
                                 }) - all.begin());
    // The prefix's tokens: up to and with its second newline.
    size_t prefix = 0;
    for (int n = 0; prefix < all.size() && n < 2; ++prefix)
        if (all[prefix].code == CFG_T_NEWLINE) ++n;
    cfg__token key{}, value{};
    const int32_t rc = cfg__entry_line(st, &key, &value);
    EXPECT_EQ(rc == 1, c.whole) << "case " << c.id;
    if (rc == 1) {
        // The scanner made IDENT [BLANK] "=" [BLANK] pieces NEWLINE of it.
        ASSERT_LT(before, all.size()) << "case " << c.id;
        std::vector<Token> line(all.begin() + std::ptrdiff_t(prefix), all.begin() + std::ptrdiff_t(before) + 1);
        ASSERT_GE(line.size(), 4u) << "case " << c.id;
        EXPECT_EQ(line.front().code, CFG_T_IDENT) << "case " << c.id;
        EXPECT_EQ(bytes_of(st, &key), line.front().bytes) << "case " << c.id;
        EXPECT_EQ(line.back().code, CFG_T_NEWLINE) << "case " << c.id;
        EXPECT_EQ(bytes_of(st, st->tokens), line.back().bytes) << "case " << c.id;
        size_t at = 1;
        if (line[at].code == CFG_T_BLANK) ++at;
        EXPECT_EQ(line[at++].code, CFG_T_EQUALS) << "case " << c.id;
        if (line[at].code == CFG_T_BLANK) ++at;
        std::string joined;
        for (; at + 1 < line.size(); ++at) {
            const int code = line[at].code;
            EXPECT_TRUE(code == CFG_T_IDENT || code == CFG_T_VALUE || code == CFG_T_BLANK) << "case " << c.id;
            joined += line[at].bytes;
        }
        EXPECT_EQ(bytes_of(st, &value), joined) << "case " << c.id;
        EXPECT_EQ(st->line, 4u) << "case " << c.id;
        EXPECT_EQ(key.piece, nullptr);
        EXPECT_EQ(value.piece, nullptr);
        EXPECT_EQ(st->tokens->next, nullptr);
    }
    // Either way the scanner goes on with exactly the tokens it would.
    const size_t next = rc == 1 ? before + 1 : prefix;
    const std::vector<Token> rest(all.begin() + std::ptrdiff_t(std::min(next, all.size())), all.end());
    EXPECT_EQ(rest_of(taken), rest) << "case " << c.id;
}

TEST(CfgWholeLines, LineTable) {
    for (const LineCase &c : kLineCases) check_line_case(c, nullptr);
}

// A one-byte set whose images are not its bytes: 0xC9 and 0xE9 read as the
// letters E and e, 0xA0 as "=", 0xA1 as a double quote.  Lines are told by
// their images, their texts keep the file's bytes.
class ImagedOneByteSet {
public:
    ImagedOneByteSet() {
        for (uint8_t &len : toy_.lentable) len = 0x11;
        toy_.set_row(0, 0xC9, 0xC9, 0x65, 0x01, KEL_TM_UPPER);
        toy_.set_row(0, 0xE9, 0xC9, 0x65, 0x01, KEL_TM_LOWER);
        toy_.set_row(0, 0xA0, 0xA0, 0x3D, 0x01, KEL_TM_GRAPH);
        toy_.set_row(0, 0xA1, 0xA1, 0x22, 0x01, KEL_TM_GRAPH);
    }
    const kel_char_attrib *get() const { return toy_.get(); }

private:
    kel_test::ToyDescriptor toy_;
};

TEST(CfgWholeLines, LinesOfAOneByteSetAreToldByTheirImages) {
    ImagedOneByteSet set;
    const std::vector<LineCase> cases = {
        {1, "k = caf\xe9 \xc9t\xe9\n", "x\n", true},
        {2, "\xc9k = v\n", "x\n", true},
        {3, "k \xa0 v\n", "x\n", true},
        {4, "k = a\xa0" "b\n", "x\n", false},
        {5, "k = \xa1q\xa1\n", "x\n", false},
    };
    for (const LineCase &c : cases) check_line_case(c, set.get());
}

struct FullOutcome {
    int32_t rc;
    std::string sections;
    std::vector<kel_cfg_test::Report> reports;
};

FullOutcome parse_lines(const std::string &path, const kel_char_attrib *attr, bool whole) {
    Context ctx(attr);
    ReportLog log;
    Parse parse(ctx.get(), path);
    FullOutcome out{0, {}, {}};
    if (parse.start() != 1) return out;
    parse.reader()->whole_lines = whole ? 1 : 0;
    out.rc = cfg__parse(parse.node());
    out.sections = kel_cfg_test::dump(parse.data());
    out.reports = log.reports();
    return out;
}

// Random files of lines near the plain form, parsed with lines taken whole
// and with every line through the scanner and the parser: the same
// sections, values and reports (with their line numbers and tokens).
TEST(CfgWholeLines, RandomFilesParseAsThroughTheScanner) {
    // Words of plain lines, then words that make a line anything else.
    const std::vector<std::string> plain = {"v", "value", "text", "12", "-4.5", ";x", "a,b", "@h", "includes",
                                            "k_1", "Key", "\xc9t\xe9"};
    const std::vector<std::string> odd = {"include", "INCLUDE", "x\"y", "a\\b", "\\", "=", "[s]", "]", "\"q\"",
                                          "\"\"", "\xe9", "\x01", "\r", "a\xa0" "b"};
    const std::vector<std::string> blanks = {"", " ", "  ", "\t", "\f", " \t"};
    const std::vector<std::string> ends = {"\n", "\r\n", " \n", "\\\n", "\r", ""};
    ImagedOneByteSet imaged;
    std::mt19937 rng(17);
    const auto pick = [&rng](const std::vector<std::string> &v) { return v[rng() % v.size()]; };
    for (int file = 0; file < 300; ++file) {
        std::string text = rng() % 4 ? "[s]\n" : "";
        const int lines = file % 50 == 0 ? 4000 : int(rng() % 80);
        for (int i = 0; i < lines; ++i) {
            // One line in five may hold anything; the others are plain but
            // for their blanks.
            const bool noisy = rng() % 5 == 0;
            const auto word = [&] { return noisy && rng() % 3 == 0 ? pick(odd) : pick(plain); };
            const std::string end = noisy ? pick(ends) : std::string(rng() % 4 ? "\n" : "\r\n");
            const uint32_t kind = rng() % 25;
            if (kind == 0) {
                text += "[" + pick(blanks) + "s" + std::to_string(rng() % 5) + pick(blanks) +
                        (noisy && rng() % 2 ? "" : "]") + end;
            } else if (kind == 1) {
                text += pick(blanks) + ";" + word() + end;
            } else if (kind == 2) {
                text += pick(blanks) + end;
            } else if (kind == 3) {
                text += "include" + pick(blanks) + "=" + pick(blanks) + "s" + std::to_string(rng() % 5) + end;
            } else {
                std::string line = (noisy && rng() % 3 == 0 ? word() : "k" + std::to_string(rng() % 8)) + pick(blanks);
                if (!noisy || rng() % 4) line += "=";
                line += pick(blanks);
                const int n = int(rng() % 6) + (noisy ? 0 : 1);
                for (int w = 0; w < n; ++w) {
                    if (w != 0) line += noisy ? pick(blanks) : " " + pick(blanks);
                    line += word();
                }
                text += line + end;
            }
        }
        if (rng() % 4 == 0 && !text.empty()) text.pop_back();   // no final newline, or half a CR LF
        kel_test::TempDir dir;
        const std::string path = dir.file("t.cfg");
        kel_test::write_file(path, text);
        for (const kel_char_attrib *attr : {static_cast<const kel_char_attrib *>(nullptr), imaged.get()}) {
            const FullOutcome whole = parse_lines(path, attr, true);
            const FullOutcome scanned = parse_lines(path, attr, false);
            EXPECT_EQ(whole.rc, scanned.rc) << "file " << file;
            EXPECT_EQ(whole.sections, scanned.sections) << "file " << file;
            ASSERT_EQ(whole.reports.size(), scanned.reports.size()) << "file " << file;
            for (size_t r = 0; r < whole.reports.size(); ++r) {
                EXPECT_EQ(whole.reports[r].number, scanned.reports[r].number) << "file " << file;
                EXPECT_EQ(whole.reports[r].params, scanned.reports[r].params) << "file " << file;
            }
        }
    }
}

}  // namespace
