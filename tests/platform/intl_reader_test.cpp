// The sectioned file reader: a table of small files walked whole, raw
// values, skipping, the order of calls, sticky failures and out of memory.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "kel_test_util.h"
#include "tbxintl.h"

namespace {

// Shows a value's text: printable ASCII as it is, every other byte as \xHH.
std::string show(const char *v) {
    // Stops at the first zero byte, so zero bytes in raw values do not show here; first_bytes
    // below is used for those.
    std::string out;
    for (const char *p = v; *p; ++p) {
        // Where char is signed, a byte such as 0xE4 would be negative and print as FFFFFFE4
        // instead of E4.
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            // Four characters and the NUL are needed.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// Reads the whole file through the reader and writes what it met:
// "[section]" for a section, " key=" for an entry, "<value>" for a value,
// followed by "," when the reader said that more values follow, and
// "!code" for a failure, after which the walk stops.
std::string walk_file(const std::string &path) {
    intl_reader r;
    const int32_t rc = intl_open(path.c_str(), &r);
    // A failed open leaves nothing to close, so returning here leaks nothing.
    if (rc != INTL_OK) return std::string("open ").append(std::to_string(rc));
    std::string out;
    int32_t st = 0;
    for (;;) {
        // Null stands for both the end and a failure; the loops tell them apart by st, which is
        // negative for a failure.
        const char *sec = intl_nextsection(&r, &st);
        if (sec == nullptr) break;
        out.append("[").append(show(sec)).append("]");
        for (;;) {
            const char *key = intl_nextentry(&r, &st);
            if (key == nullptr) break;
            out.append(" ").append(show(key)).append("=");
            for (;;) {
                const char *v = intl_nextvalue(&r, &st);
                if (v == nullptr) break;
                out.append("<").append(show(v)).append(">");
                // After a value, 1 means that more follow and 0 that it was the last. Any other
                // status is written with a question mark, so that it spoils the comparison instead
                // of passing unseen.
                if (st == 1) out += ",";
                else if (st != 0) out.append("?").append(std::to_string(st));
            }
            // A null value with status 0 just ends the entry and the next key is asked for; a
            // negative status has to leave all three loops. For "k = ok, <0g>" the first value
            // adds "<ok>,", the second call gives null with -7, and the walk ends as "[s]
            // k=<ok>,!-7".
            if (st < 0) break;
        }
        if (st < 0) break;
    }
    if (st < 0) out.append("!").append(std::to_string(st));
    // Closing must succeed even when the walk ended in a failure.
    EXPECT_EQ(intl_close(&r), INTL_OK);
    return out;
}

// The content is a std::string so that zero bytes reach the file. The scratch directory lasts
// until the walk has finished, and the result holds copies of everything read.
std::string walk(const std::string &bytes) {
    kel_test::TempDir dir;
    const std::string path = dir.file("file.loc");
    kel_test::write_file(path, bytes);
    return walk_file(path);
}

struct WalkCase {
    const char *id;
    std::string file;
    const char *expected;
};

// A string of one zero byte, built by count because the literal "\0" would convert to an empty
// string. It is joined into rows of kWalkCases and so must be defined above them.
const std::string kNul(1, '\0');

// 1.x layout and comments, 2.x the three value forms, 3.x empty and
// several values, 4.x malformed files.
const WalkCase kWalkCases[] = {
    {"1.1", "", ""},
    {"1.2", "\n; only a comment\n   # another\n\t\n", ""},
    {"1.3", "[NT]\nlocale = us_english, us_english, iso_1\n", "[NT] locale=<us_english>,<us_english>,<iso_1>"},
    {"1.4", "[a]\n[b]\nk=v\n[c]", "[a][b] k=<v>[c]"},
    {"1.5", "[NT]\r\nlocale = x, y\r\n\r\n", "[NT] locale=<x>,<y>"},
    {"1.6", "\xEF\xBB\xBF[kelorigin]\n1 = v", "[kelorigin] 1=<v>"},
    {"1.7", "[ two words ]  \n  ignore char  =  q \n", "[ two words ] ignore char=<q>"},
    {"1.8", "[s]\n; k = not an entry\nk = 1 ; not a comment\n", "[s] k=<1 ; not a comment>"},
    {"1.9", "[s]\n1.3.6.1.4.1 =\n", "[s] 1.3.6.1.4.1="},
    {"2.1", "[s]\nk = \"  two  blanks \", \"say \"\"hi\"\"\", \"a,b=c\"\n",
     "[s] k=<  two  blanks >,<say \"hi\">,<a,b=c>"},
    {"2.2", "[kelapierror]\n101 = 42000, \"C:\\dir\\\\\", \"line\\n\\\"q\\\"\"\n",
     "[kelapierror] 101=<42000>,<C:\\dir\\\\>,<line\\n\\\"q\\\">"},
    {"2.3", "[s]\nk = caf\xC3\xA9 \\t au lait, a=A=\xE4\n", "[s] k=<caf\\xC3\\xA9 \\t au lait>,<a=A=\\xE4>"},
    {"2.4", "[s]\nk = a\"b, c<d>\n", "[s] k=<a\"b>,<c<d>>"},
    {"2.5", "[s]\nk = <41 42>, < 4a4B >, \"\"\n", "[s] k=<AB>,<JK>,<>"},
    {"2.6", "[s]\nk = \"\tx\r\"\n", "[s] k=<\\x09x\\x0D>"},
    {"2.7", "[s]\nk = \"a\\\\\"\"b\"\n", "[s] k=<a\\\\\"b>"},
    {"3.1", "[NT]\nlocale = a, b, c, , x\n", "[NT] locale=<a>,<b>,<c>,<>,<x>"},
    {"3.2", "[s]\nk = a,\n", "[s] k=<a>,<>"},
    {"3.3", "[s]\nk = ,\nj = \"\"\n", "[s] k=<>,<> j=<>"},
    {"3.4", "[s]\nk=v\nk=w\n", "[s] k=<v> k=<w>"},
    {"4.1", "k = v\n[s]\n", "!-7"},
    {"4.2", "[s]\nk = v\njust words\nm = w\n", "[s] k=<v>!-7"},
    {"4.3", "[s]\nk = \"open\n", "[s] k=!-7"},
    {"4.4", "[s]\nk = \"a\" b, c\n", "[s] k=!-7"},
    {"4.5", "[s]\nk = ok, <0g>\n", "[s] k=<ok>,!-7"},
    {"4.6", "[s]\nk = <012>\n", "[s] k=!-7"},
    {"4.7", "[s]\nk = <01\n", "[s] k=!-7"},
    {"4.8", "[]\n", "!-7"},
    {"4.9", "[abc\n", "!-7"},
    {"4.10", "[a] x\n", "!-7"},
    {"4.11", "[s]\nk = a" + kNul + "b\n", "[s] k=!-7"},
    {"4.12", "[s]\nk" + kNul + " = a\n", "[s]!-7"},
    {"4.13", "[s]\n = a\n", "[s]!-7"},
    {"4.14", "[s]\nk = \"a" + kNul + "\"\n", "[s] k=!-7"},
    {"4.15", "[s" + kNul + "]\n", "!-7"},
    {"4.16", "[s]\nk = <00> x\n", "[s] k=!-7"},
    {"4.17", "[s]\nk = \"C:\\dir\\\"\n", "[s] k=!-7"},
    {"4.18", "[s]\nk = \"a\\" + kNul + "\"\n", "[s] k=!-7"},
};

TEST(IntlReader, WalksEachFileOfTheTable) {
    // The table spells failures as -7, the number behind INTL_E_SYNTAX in the tests below, so
    // renumbering that code means changing the expected texts as well.
    for (const WalkCase &c : kWalkCases) EXPECT_EQ(walk(c.file), c.expected) << "case " << c.id;
}

// Reads the next value and copies its first `n` bytes, zero bytes included.
std::string first_bytes(intl_reader *r, size_t n, int32_t *st) {
    // The caller must not ask for more bytes than are readable: the length of the value, or four
    // if it is shorter.
    const char *v = intl_nextvalue(r, st);
    if (v == nullptr) return "null";
    return std::string(v, n);
}

TEST(IntlReader, RawValuesKeepZeroBytesAndAlwaysHaveFourReadable) {
    kel_test::TempDir dir;
    const std::string path = dir.file("charset.loc");
    kel_test::write_file(path,
                         "[charset]\n"
                         "class = <02>\n"
                         "status = <00 01>\n"
                         "image_size = <0000052C>\n"
                         "pad = <00 00 00 00 00 7f>, <>, <ff>\n");
    intl_reader r;
    ASSERT_EQ(intl_open(path.c_str(), &r), INTL_OK);
    // Starts at a value that is not expected from the reader, so a status left unset cannot pass
    // for 0.
    int32_t st = -100;
    ASSERT_STREQ(intl_nextsection(&r, &st), "charset");

    ASSERT_STREQ(intl_nextentry(&r, &st), "class");
    // One byte was given and the other three must read as zero. The expected text carries its
    // length too, since it would otherwise end at its first zero byte.
    EXPECT_EQ(first_bytes(&r, 4, &st), std::string("\x02\0\0\0", 4));
    EXPECT_EQ(st, 0);
    ASSERT_STREQ(intl_nextentry(&r, &st), "status");
    EXPECT_EQ(first_bytes(&r, 4, &st), std::string("\x00\x01\0\0", 4));
    ASSERT_STREQ(intl_nextentry(&r, &st), "image_size");
    // The bytes keep the order in which the file writes them, whatever the byte order of the
    // machine.
    EXPECT_EQ(first_bytes(&r, 4, &st), std::string("\x00\x00\x05\x2C", 4));
    ASSERT_STREQ(intl_nextentry(&r, &st), "pad");
    // Longer than four bytes, and mostly zero: the reader may neither stop at a zero byte nor cut
    // the value at four.
    EXPECT_EQ(first_bytes(&r, 6, &st), std::string("\0\0\0\0\0\x7f", 6));
    EXPECT_EQ(st, 1);
    // An empty value is not the end of the entry: the pointer is not null and the status still
    // announces one more.
    EXPECT_EQ(first_bytes(&r, 4, &st), std::string(4, '\0'));  // empty raw value
    EXPECT_EQ(st, 1);
    EXPECT_EQ(first_bytes(&r, 4, &st), std::string("\xff\0\0\0", 4));
    EXPECT_EQ(st, 0);
    EXPECT_EQ(intl_nextvalue(&r, &st), nullptr);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(intl_nextentry(&r, &st), nullptr);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(intl_close(&r), INTL_OK);
}

TEST(IntlReader, NamesStayValidWhileTheLevelsBelowAreRead) {
    kel_test::TempDir dir;
    const std::string path = dir.file("x.srt");
    kel_test::write_file(path, "[sortorder]\nchar = a=A, b, c\nlig = x\n");
    intl_reader r;
    ASSERT_EQ(intl_open(path.c_str(), &r), INTL_OK);
    int32_t st = 0;
    const char *sec = intl_nextsection(&r, &st);
    const char *key = intl_nextentry(&r, &st);
    ASSERT_NE(key, nullptr);
    // Reads every value, so that a key kept in the storage used for values would be overwritten by
    // now.
    while (intl_nextvalue(&r, &st) != nullptr) {
    }
    EXPECT_STREQ(key, "char");  // a key handed on to the table builder
    // The key is compared before this call and not after it, so nothing here promises that it
    // outlives the next entry. The section name is still expected to hold.
    EXPECT_STREQ(intl_nextentry(&r, &st), "lig");
    EXPECT_STREQ(sec, "sortorder");
    EXPECT_EQ(intl_close(&r), INTL_OK);
}

TEST(IntlReader, SkipsUnreadValuesEntriesAndSectionsButChecksThem) {
    kel_test::TempDir dir;
    const std::string good = dir.file("good");
    // The skipped part mixes the value forms: the quoted one holds a comma that must not split it,
    // and the raw one holds a zero byte that must not end the scan.
    kel_test::write_file(good,
                         "[first]\nk = a, \"b, c\", <00>\nj = x\n"
                         "[NT]\nlocale = one, two, three\nlocale = four\n"
                         "[last]\n");
    intl_reader r;
    ASSERT_EQ(intl_open(good.c_str(), &r), INTL_OK);
    int32_t st = 0;
    ASSERT_STREQ(intl_nextsection(&r, &st), "first");
    ASSERT_STREQ(intl_nextentry(&r, &st), "k");
    EXPECT_STREQ(intl_nextvalue(&r, &st), "a");
    EXPECT_EQ(st, 1);
    ASSERT_STREQ(intl_nextsection(&r, &st), "NT");  // the rest of k and j passed over
    ASSERT_STREQ(intl_nextentry(&r, &st), "locale");
    EXPECT_STREQ(intl_nextvalue(&r, &st), "one");
    // The same key occurs twice, and each line counts as an entry of its own; "four" shows that
    // the second one was reached.
    ASSERT_STREQ(intl_nextentry(&r, &st), "locale");  // two and three passed over
    EXPECT_STREQ(intl_nextvalue(&r, &st), "four");
    EXPECT_EQ(st, 0);
    EXPECT_STREQ(intl_nextsection(&r, &st), "last");
    EXPECT_EQ(intl_nextsection(&r, &st), nullptr);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(intl_nextsection(&r, &st), nullptr);  // the end stays the end
    EXPECT_EQ(st, 0);
    EXPECT_EQ(intl_close(&r), INTL_OK);

    // A fault in what the caller skips is still reported.
    const std::string bad = dir.file("bad");
    kel_test::write_file(bad, "[skipped]\nk = fine, \"broken\n[NT]\nlocale = a\n");
    ASSERT_EQ(intl_open(bad.c_str(), &r), INTL_OK);
    ASSERT_STREQ(intl_nextsection(&r, &st), "skipped");
    // The quote is never closed, so the call that has to pass over it returns null and does not go
    // on to the section behind it.
    EXPECT_EQ(intl_nextsection(&r, &st), nullptr);
    EXPECT_EQ(st, INTL_E_SYNTAX);
    EXPECT_EQ(intl_close(&r), INTL_OK);
}

TEST(IntlReader, CallsOutOfOrderAndFailuresAnswerClearly) {
    kel_test::TempDir dir;
    const std::string path = dir.file("f");
    kel_test::write_file(path, "[s]\nk = v\nnot an entry\n[t]\n");
    intl_reader r;
    int32_t st = 0;
    ASSERT_EQ(intl_open(path.c_str(), &r), INTL_OK);
    EXPECT_EQ(intl_nextentry(&r, &st), nullptr);  // no section yet
    EXPECT_EQ(st, INTL_E_STATE);
    EXPECT_EQ(intl_nextvalue(&r, &st), nullptr);  // no entry yet
    EXPECT_EQ(st, INTL_E_STATE);
    // Errors in the order of calls do not stick, unlike syntax errors: the reader carries on from
    // where it stood.
    ASSERT_STREQ(intl_nextsection(&r, &st), "s");  // the state errors changed nothing
    // Entering a section does not make an entry current; a key has to be read first.
    EXPECT_EQ(intl_nextvalue(&r, &st), nullptr);
    EXPECT_EQ(st, INTL_E_STATE);
    ASSERT_STREQ(intl_nextentry(&r, &st), "k");
    // The value of k has not been read, so this call passes over it and then meets the line
    // without an equals sign.
    EXPECT_EQ(intl_nextentry(&r, &st), nullptr);
    EXPECT_EQ(st, INTL_E_SYNTAX);
    // The failure is sticky for every call.
    EXPECT_EQ(intl_nextvalue(&r, &st), nullptr);
    EXPECT_EQ(st, INTL_E_SYNTAX);
    EXPECT_EQ(intl_nextsection(&r, &st), nullptr);
    EXPECT_EQ(st, INTL_E_SYNTAX);
    EXPECT_EQ(intl_close(&r), INTL_OK);
    // The first close succeeds in spite of the failure and ends the reader's use; a second close
    // and any further reading are errors of state.
    EXPECT_EQ(intl_close(&r), INTL_E_STATE);
    EXPECT_EQ(intl_nextsection(&r, &st), nullptr);
    EXPECT_EQ(st, INTL_E_STATE);

    EXPECT_EQ(intl_open(dir.file("missing").c_str(), &r), INTL_E_OPEN);
    EXPECT_EQ(intl_close(&r), INTL_E_STATE);  // a failed open leaves nothing to close
    // A directory is told apart from a missing file: it fails with the code for reading, not the
    // one for opening.
    EXPECT_EQ(intl_open(dir.path().c_str(), &r), INTL_E_READ);  // a directory
    EXPECT_EQ(intl_open(nullptr, &r), INTL_E_ARG);
    EXPECT_EQ(intl_open(path.c_str(), nullptr), INTL_E_ARG);
    EXPECT_EQ(intl_nextsection(nullptr, &st), nullptr);
    EXPECT_EQ(st, INTL_E_ARG);
    EXPECT_EQ(intl_close(nullptr), INTL_E_ARG);

    // After the end of a section there is no current entry.
    ASSERT_EQ(intl_open(path.c_str(), &r), INTL_OK);
    intl_nextsection(&r, &st);
    intl_nextentry(&r, &st);
    EXPECT_STREQ(intl_nextvalue(&r, &st), "v");
    // The malformed line comes right after this entry, yet the status is 0: reaching the end of
    // the values does not report a fault in the line that follows.
    EXPECT_EQ(intl_nextvalue(&r, &st), nullptr);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(intl_close(&r), INTL_OK);
}

TEST(IntlReader, RefusesAFileAboveTheLimit) {
    kel_test::TempDir dir;
    const std::string path = dir.file("big");
    // The whole content is one comment, so its size is the one thing that can be refused. The
    // limit itself is still allowed, as the second file shows.
    kel_test::write_file(path, std::string(INTL_READER_MAX_FILE_BYTES + 1, ';'));
    intl_reader r;
    EXPECT_EQ(intl_open(path.c_str(), &r), INTL_E_TOOBIG);
    kel_test::write_file(path, std::string(INTL_READER_MAX_FILE_BYTES, ';'));
    ASSERT_EQ(intl_open(path.c_str(), &r), INTL_OK);
    int32_t st = -100;
    EXPECT_EQ(intl_nextsection(&r, &st), nullptr);  // one long comment
    EXPECT_EQ(st, 0);
    EXPECT_EQ(intl_close(&r), INTL_OK);
}

TEST(IntlReader, OutOfMemoryFailsCleanly) {
    kel_test::TempDir dir;
    const std::string path = dir.file("f");
    kel_test::write_file(path, "[s]\nk = first, second value that is longer\n");
    intl_reader r;
    // Arms a failure of the next allocation, so it has to stand directly before the call it is
    // meant for.
    intl_fault_fail_nth(1);  // the file's buffer
    EXPECT_EQ(intl_open(path.c_str(), &r), INTL_E_MEMORY);
    EXPECT_EQ(intl_close(&r), INTL_E_STATE);

    ASSERT_EQ(intl_open(path.c_str(), &r), INTL_OK);
    int32_t st = 0;
    // The reader is brought up to the entry before the failure is armed, so that the next
    // allocation is the one made for the value.
    intl_nextsection(&r, &st);
    intl_nextentry(&r, &st);
    intl_fault_fail_nth(1);  // the value buffer
    EXPECT_EQ(intl_nextvalue(&r, &st), nullptr);
    EXPECT_EQ(st, INTL_E_MEMORY);
    // Running out of memory sticks just as a syntax error does: later calls repeat the code
    // instead of going on with half a value.
    EXPECT_EQ(intl_nextentry(&r, &st), nullptr);
    EXPECT_EQ(st, INTL_E_MEMORY);
    EXPECT_EQ(intl_close(&r), INTL_OK);  // frees the file; the leak check sees the rest

    // A fresh open after the failures reads as usual.
    ASSERT_EQ(intl_open(path.c_str(), &r), INTL_OK);
    intl_nextsection(&r, &st);
    intl_nextentry(&r, &st);
    EXPECT_STREQ(intl_nextvalue(&r, &st), "first");
    // 27 bytes after a value of 5, so storage that was enough for the first value must not limit
    // the second.
    EXPECT_STREQ(intl_nextvalue(&r, &st), "second value that is longer");
    EXPECT_EQ(intl_close(&r), INTL_OK);
    intl_fault_fail_nth(0);
}

}  // namespace
