// The wire string scrambler: FEAL-8 against its published vector, the key
// table against the key file it is built from, round trips of every text
// length in both forms, the refusals of bad lengths, prefixes, digits and
// length bytes, and key material that is missing or malformed.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "kel_wire.h"
#include "wire/kel_feal.h"

namespace {

// The test data tree, fixed at build time. It is defined before kEnv, so it is initialised first,
// and key_file_bytes reads the key file straight from it rather than through TABRIX.
const std::string kShare = KEL_SHARE_DIR;

// Points TABRIX at the test tree before the first test runs. That order matters because the key
// material is read once per process; a scrambling call made earlier would settle the table from
// whatever home the shell had set.
class ShareHome : public ::testing::Environment {
public:
    void SetUp() override { setenv("TABRIX", kShare.c_str(), 1); }
};
// Registered during static initialisation, so it is in place before the tests start. GoogleTest
// takes ownership of the object, so it must not be deleted here.
const auto *const kEnv = ::testing::AddGlobalTestEnvironment(new ShareHome);

const uint8_t kKey[8] = {0x31, 0x7F, 0x00, 0xC4, 0x52, 0x99, 0xEE, 0x08};

// Repeatable bytes that step by 37 modulo 256: text_of(3, 5) is 5, 42, 79. Because 37 is odd, no
// value recurs within 256 bytes, so bytes that end up in the wrong place show in a comparison.
std::vector<uint8_t> text_of(size_t n, uint8_t seed) {
    std::vector<uint8_t> t(n);
    for (size_t i = 0; i < n; ++i) t[i] = static_cast<uint8_t>(seed + 37 * i);
    return t;
}

// The key file decoded independently: 8192 source bytes, 8 parameters.
std::vector<uint8_t> key_file_bytes() {
    std::ifstream in(kShare + "/ini/netkey.dat");
    std::string line, hex;
    // Blank lines and lines starting with '#' are skipped and the rest are joined before pairing,
    // so a pair of digits may straddle two lines.
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') hex += line;
    std::vector<uint8_t> out;
    // An odd digit at the end is dropped, and std::stoi throws on a pair that does not start with
    // a hex digit. A file that cannot be opened gives an empty result, which the caller's size
    // check catches.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

TEST(WireFeal, PublishedVectorAndInverse) {
    using namespace kel::feal;
    Subkeys k{};
    key_schedule(kVectorKey.data(), k.data());
    Block out{};
    const Block zero{};
    encipher(zero.data(), out.data(), k.data());
    EXPECT_EQ(out, kVectorCipher);
    Block back{};
    decipher(out.data(), back.data(), k.data());
    EXPECT_EQ(back, zero);
    // In place, and for blocks other than zero.
    for (uint8_t seed = 0; seed < 64; ++seed) {
        Block b;
        // Unsigned wrap-around is intended: seed 1 gives 29, 130, 231, then 332 - 256 = 76.
        for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(seed * 29 + i * 101);
        const Block orig = b;
        // Source and destination are the same block, so both directions must have finished with
        // their input before they overwrite it.
        encipher(b.data(), b.data(), k.data());
        EXPECT_NE(b, orig);
        decipher(b.data(), b.data(), k.data());
        EXPECT_EQ(b, orig);
    }
}

TEST(WireScrambler, KeyTableFollowsTheKeyFile) {
    uint8_t form[33];
    int32_t len = 0;
    // The rows hold zeros until something is scrambled, so this call is here to get the table
    // built. It also shows that a null text is accepted when its length is 0.
    ASSERT_EQ(kel__string_initialize(kKey, 8, nullptr, 0, form, &len), 1);
    const std::vector<uint8_t> file = key_file_bytes();
    ASSERT_EQ(file.size(), 8200u);
    // The first of the 8 parameter bytes that follow the 8192 source bytes. It is subtracted from
    // each byte of source row 0, modulo 256: a source byte 0x05 with an offset of 0x07 gives 0xFE.
    const uint8_t row0_offset = file[8192];
    for (int b = 0; b < 32; ++b) EXPECT_EQ(kelb_get_Netkey(0)[b], static_cast<uint8_t>(file[b] - row0_offset));
    // Row 1 is source row 1 deciphered in four blocks of eight bytes, block p under the key at
    // bytes 8p to 8p + 7 of source row 0. The keys are the raw file bytes, not the table's row 0
    // with its offset taken off.
    for (int p = 0; p < 4; ++p) {
        kel::feal::Subkeys k{};
        kel::feal::key_schedule(&file[8 * p], k.data());
        uint8_t want[8];
        kel::feal::decipher(&file[32 + 8 * p], want, k.data());
        EXPECT_EQ(0, memcmp(kelb_get_Netkey(1) + 8 * p, want, 8)) << p;
    }
    // From row 2 on, a row is the XOR of its own source row and the one before. Both come from the
    // file, so row 2 uses source row 1 as it stood before deciphering.
    for (int r = 2; r < 256; ++r)
        for (int b = 0; b < 32; ++b)
            ASSERT_EQ(kelb_get_Netkey(r)[b], file[32 * (r - 1) + b] ^ file[32 * r + b]) << r << "/" << b;
    // A row takes 33 bytes, 32 of key and a closing zero, and rows follow one another without a
    // gap, as the next check on the 33-byte stride shows.
    for (int r = 0; r < 256; ++r) EXPECT_EQ(kelb_get_Netkey(r)[32], 0) << r;
    EXPECT_EQ(kelb_get_Netkey(1), kelb_get_Netkey(0) + 33);
}

TEST(WireScrambler, RoundTripsEveryLength) {
    const uint8_t keys[3][8] = {{0}, {0x31, 0x7F, 0x00, 0xC4, 0x52, 0x99, 0xEE, 0x08},
                                {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
    for (const auto &key : keys) {
        for (size_t n = 0; n <= 31; ++n) {
            const std::vector<uint8_t> text = text_of(n, static_cast<uint8_t>(n + key[0]));
            // The binary form holds at most 30 bytes of text. A text of 31 is not refused but cut,
            // and byte 32 of the form then records 30.
            const size_t kept = n > 30 ? 30 : n;
            uint8_t form[33];
            int32_t form_len = -1;
            const int32_t len = static_cast<int32_t>(n);
            // For n = 0 the data() of an empty vector may be null, so a null text of length 0 has
            // to pass here as well.
            ASSERT_EQ(kel_initialize_tds_strings(nullptr, text.data(), len, key, 8, form, &form_len), 1);
            ASSERT_EQ(form_len, 33);
            EXPECT_EQ(form[32], kept);
            uint8_t again[33];
            int32_t again_len = 0;
            kel__string_initialize(key, 8, text.data(), static_cast<int32_t>(n), again, &again_len);
            EXPECT_EQ(0, memcmp(form, again, 33)) << "the same text and key give the same form";
            uint8_t out[30];
            int32_t out_len = -1;
            ASSERT_EQ(kel__string_uninitialize(key, 8, form, 33, out, &out_len), 1);
            ASSERT_EQ(out_len, static_cast<int32_t>(kept)) << n;
            EXPECT_TRUE(std::equal(out, out + kept, text.begin())) << n;

            char hex[70];
            int32_t hex_len = 0;
            // Unlike the binary form, the hex form refuses an empty text and one of 31 bytes
            // instead of cutting it.
            const int32_t want = n >= 1 && n <= 30 ? 1 : 0;
            ASSERT_EQ(kel_initialize_hex_strings(key, 8, text.data(), len, hex, &hex_len), want) << n;
            if (want == 0) continue;
            // 70 characters are the prefix of 4 and two digits for each of the 33 form bytes. The
            // buffer has no room for a terminator, so the checks below build strings with explicit
            // lengths.
            ASSERT_EQ(hex_len, 70);
            EXPECT_EQ(std::string(hex, 4), "0x01");
            for (int i = 0; i < 33; ++i) {
                char pair[3];
                snprintf(pair, sizeof pair, "%02x", form[i]);
                EXPECT_EQ(std::string(hex + 4 + 2 * i, 2), pair);
            }
            uint8_t hout[30];
            int32_t hout_len = -1;
            ASSERT_EQ(kel_uninitialize_hex_strings(key, 8, hex, 70, hout, &hout_len), 1);
            ASSERT_EQ(hout_len, static_cast<int32_t>(n));
            EXPECT_TRUE(std::equal(hout, hout + n, text.begin()));
        }
    }
}

TEST(WireScrambler, KeysAndPassesMatter) {
    const std::vector<uint8_t> text = text_of(30, 9);
    uint8_t a[33], b[33];
    int32_t la = 0, lb = 0;
    uint8_t other[8];
    memcpy(other, kKey, 8);
    // Changes a single key bit, turning the last byte from 0x08 into 0x09. The comparison below
    // covers 32 bytes only, because byte 32 is the text length and is 30 in both forms.
    other[7] ^= 1;
    kel__string_initialize(kKey, 8, text.data(), 30, a, &la);
    kel__string_initialize(other, 8, text.data(), 30, b, &lb);
    EXPECT_NE(0, memcmp(a, b, 32));
    uint8_t out[30];
    int32_t out_len = 0;
    // A wrong key still returns 1: the length byte is stored unscrambled and passes its check, so
    // only the text shows the mismatch. Callers cannot use the return code to verify a key.
    ASSERT_EQ(kel__string_uninitialize(other, 8, a, 33, out, &out_len), 1);
    EXPECT_NE(0, memcmp(out, text.data(), 30));
    // One block: each pass has its own keys, and the directions invert.
    const uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t s[4][8];
    for (int p = 0; p < 4; ++p) {
        ASSERT_EQ(kel__char_initialize(block, kKey, s[p], p), 1);
        uint8_t back[8];
        ASSERT_EQ(kel__char_uninitialize(s[p], kKey, back, p), 1);
        EXPECT_EQ(0, memcmp(back, block, 8));
    }
    EXPECT_NE(0, memcmp(s[0], s[1], 8));
}

TEST(WireScrambler, Refusals) {
    const std::vector<uint8_t> text = text_of(10, 3);
    uint8_t form[33];
    int32_t len = 77;
    // kel_initialize_tds_strings answers a bad key length or a negative text length with 1 and a
    // length of 0. A caller has to look at the length to notice that nothing was scrambled.
    EXPECT_EQ(kel_initialize_tds_strings(nullptr, text.data(), 10, kKey, 7, form, &len), 1);
    EXPECT_EQ(len, 0);
    len = 77;
    EXPECT_EQ(kel_initialize_tds_strings(nullptr, text.data(), -1, kKey, 8, form, &len), 1);
    EXPECT_EQ(len, 0);
    len = 77;
    // The inner function reports the same mistakes with 0 and leaves the length alone, hence the
    // 77 that must survive both calls.
    EXPECT_EQ(kel__string_initialize(kKey, 9, text.data(), 10, form, &len), 0);
    EXPECT_EQ(kel__string_initialize(kKey, 8, text.data(), -5, form, &len), 0);
    EXPECT_EQ(len, 77);

    ASSERT_EQ(kel__string_initialize(kKey, 8, text.data(), 10, form, &len), 1);
    struct Case { int n; int32_t key_len, form_len; uint8_t length_byte; };
    // Each case breaks one thing in an otherwise valid form: the key length, a form one byte short
    // or long, or a length byte above 30. The first member only labels a failure.
    const Case cases[] = {{1, 7, 33, 10}, {2, 8, 32, 10}, {3, 8, 34, 10}, {4, 8, 33, 31}, {5, 8, 33, 255}};
    for (const Case &c : cases) {
        uint8_t f[34];
        memcpy(f, form, 33);
        f[32] = c.length_byte;
        // Sized so that even a length byte of 255, if it were believed, would write inside the
        // array, where the 0xEE filling reveals it.
        std::array<uint8_t, 256> out;
        out.fill(0xEE);
        int32_t out_len = 77;
        EXPECT_EQ(kel__string_uninitialize(kKey, c.key_len, f, c.form_len, out.data(), &out_len), 0) << c.n;
        EXPECT_EQ(out_len, 77) << c.n;
        for (uint8_t b : out) ASSERT_EQ(b, 0xEE) << c.n;
    }

    char hex[72];
    int32_t hex_len = 0;
    EXPECT_EQ(kel_initialize_hex_strings(kKey, 8, text.data(), 0, hex, &hex_len), 0);
    EXPECT_EQ(kel_initialize_hex_strings(kKey, 8, text_of(31, 1).data(), 31, hex, &hex_len), 0);
    EXPECT_EQ(kel_initialize_hex_strings(kKey, 6, text.data(), 5, hex, &hex_len), 0);
    EXPECT_EQ(hex_len, 0);
    ASSERT_EQ(kel_initialize_hex_strings(kKey, 8, text.data(), 5, hex, &hex_len), 1);
    EXPECT_EQ(hex_len, 70);
    const std::string good(hex, 70);
    std::string upper = good;
    // Starts after the prefix: the digits are read in either case, but the prefix must be exactly
    // "0x01", and "0X01" is among the refused inputs below.
    for (size_t i = 4; i < upper.size(); ++i) upper[i] = static_cast<char>(toupper(upper[i]));
    uint8_t out[30];
    int32_t out_len = 0;
    EXPECT_EQ(kel_uninitialize_hex_strings(kKey, 8, upper.data(), 70, out, &out_len), 1);
    EXPECT_EQ(out_len, 5);
    std::string with_len31 = good;
    // Characters 68 and 69 are the last pair, 4 + 2 * 32, which is the form's length byte. "1f"
    // makes it 31, one more than a form can hold.
    with_len31.replace(68, 2, "1f");
    std::string with_len255 = good;
    with_len255.replace(68, 2, "ff");
    struct HexCase { std::string text; int32_t len; int32_t key_len; };
    const HexCase bad[] = {
        {good, 69, 8}, {good + "0", 71, 8}, {"0x02" + good.substr(4), 70, 8}, {"0X01" + good.substr(4), 70, 8},
        {good.substr(0, 20) + "g" + good.substr(21), 70, 8}, {good, 70, 7}, {with_len31, 70, 8}, {with_len255, 70, 8},
    };
    for (const HexCase &c : bad) {
        std::array<uint8_t, 256> o;
        o.fill(0xEE);
        int32_t o_len = 77;
        // The output must stay untouched whatever is wrong. The 'g' at character 20 falls in form
        // byte 8, after a whole block of good digits, so even that first block must not have been
        // written.
        EXPECT_EQ(kel_uninitialize_hex_strings(kKey, c.key_len, c.text.data(), c.len, o.data(), &o_len), 0) << c.text;
        EXPECT_EQ(o_len, 77);
        for (uint8_t b : o) ASSERT_EQ(b, 0xEE);
    }
}

TEST(WireScrambler, IndexedBlock) {
    const uint8_t in[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    uint8_t out[8], again[8];
    int32_t len = 0;
    EXPECT_EQ(kel_uninitialize_tds_text(nullptr, in, 8, out, &len), 1);
    EXPECT_EQ(len, 8);
    // The stated length is 100 but the array has 8 bytes, so the call may read only the first
    // block. The equal output confirms that the rest of the length is ignored.
    EXPECT_EQ(kel_uninitialize_tds_text(nullptr, in, 100, again, &len), 1);
    EXPECT_EQ(0, memcmp(out, again, 8));
    EXPECT_NE(0, memcmp(out, in, 8));
    len = 77;
    // Less than one block gives 1 with a length of 0, the same answer kel_initialize_tds_strings
    // gives for bad lengths.
    EXPECT_EQ(kel_uninitialize_tds_text(nullptr, in, 7, out, &len), 1);
    EXPECT_EQ(len, 0);
}

TEST(WireScramblerDeath, CallerErrorsStop) {
    uint8_t block[8] = {};
    EXPECT_DEATH(kelb_get_Netkey(256), "assertion failed");
    EXPECT_DEATH(kelb_get_Netkey(-1), "assertion failed");
    // Passes run from 0 to 3 and table rows from 0 to 255. Values just outside stop the process
    // rather than return a code.
    EXPECT_DEATH(kel__char_initialize(block, kKey, block, 4), "assertion failed");
    EXPECT_DEATH(kel__char_uninitialize(block, kKey, block, -1), "assertion failed");
    int32_t len;
    // A null text is fatal once its length is positive. The block is far smaller than the 33-byte
    // form, so the stop must come before any output is written.
    EXPECT_DEATH(kel_initialize_tds_strings(nullptr, nullptr, 3, kKey, 8, block, &len), "Invalid NULL pointer");
    EXPECT_DEATH(kel_uninitialize_tds_text(nullptr, block, 8, nullptr, &len), "Invalid NULL pointer");
}

// Key material is read once per process, so each of these runs in a fresh
// child process (the "threadsafe" death-test style re-executes the test).
int scramble_in_fresh_process(const char *home) {
    if (home) setenv("TABRIX", home, 1);
    else unsetenv("TABRIX");
    const uint8_t text[3] = {'a', 'b', 'c'};
    uint8_t form[33], block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    int32_t len = 77, hex_len = 77, blen = 77;
    char hex[70];
    int code = 0;
    // Without a key table the result is 0, whereas a bad length gives 1, so the code tells the two
    // apart although the length is 0 in both.
    if (kel_initialize_tds_strings(nullptr, text, 3, kKey, 8, form, &len) != 0 || len != 0) code |= 1;
    if (kel__string_initialize(kKey, 8, text, 3, form, &len) != 0) code |= 2;
    if (kel_initialize_hex_strings(kKey, 8, text, 3, hex, &hex_len) != 0 || hex_len != 77) code |= 4;
    // The block starts with 1, so a zero here shows that the failing call cleared its output
    // instead of leaving the plain bytes in it.
    if (kel__char_initialize(block, kKey, block, 0) != 0 || block[0] != 0) code |= 8;
    if (kel_uninitialize_tds_text(nullptr, form, 8, block, &blen) != 0 || blen != 0) code |= 16;
    // A failed load must leave the whole table at zero, with no rows filled from the part of the
    // file that could be read.
    for (int r = 0; r < 256; ++r)
        for (int b = 0; b < 33; ++b)
            if (kelb_get_Netkey(r)[b] != 0) code |= 32;
    return code;
}

TEST(WireScramblerDeath, UnusableKeyMaterialFailsLoudly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string fixtures = KEL_FIXTURES_DIR "/netkey/";
    const std::string homes[] = {fixtures + "short", fixtures + "nothex", fixtures + "absent", "/nonexistent/home"};
    // Exit code 0 alone is not enough: the child must also have written the message to stderr, so
    // a silent failure does not pass.
    for (const std::string &home : homes)
        EXPECT_EXIT(std::exit(scramble_in_fresh_process(home.c_str())), ::testing::ExitedWithCode(0),
                    "wire key material.*scrambling is disabled")
            << home;
    // An empty TABRIX makes the home unknown (unset, it falls back to the
    // installed tree).
    EXPECT_EXIT(std::exit(scramble_in_fresh_process("")), ::testing::ExitedWithCode(0),
                "TABRIX.*scrambling is disabled");
}

// Returns 0 on success, 1 when the table was filled before any scrambling, and 2 when some thread
// failed its round trip. Reading a row must not itself trigger the build, or the first check would
// fail.
int first_use_in_fresh_process() {
    setenv("TABRIX", kShare.c_str(), 1);
    // Rows hold zeros until the first scrambling.
    for (int b = 0; b < 33; ++b)
        if (kelb_get_Netkey(0)[b] != 0) return 1;
    // Many first users at once: each sees the whole table.
    std::vector<std::thread> threads;
    std::array<int, 8> ok{};
    const std::vector<uint8_t> text = text_of(30, 5);
    for (size_t t = 0; t < ok.size(); ++t) {
        // The index is captured by value because the loop goes on changing it while threads run.
        // Each thread writes only its own element of ok, which is read after the joins, so no lock
        // is needed.
        threads.emplace_back([&, t] {
            uint8_t form[33], out[30];
            int32_t len = 0, out_len = 0;
            ok[t] = kel__string_initialize(kKey, 8, text.data(), 30, form, &len) == 1 &&
                    kel__string_uninitialize(kKey, 8, form, 33, out, &out_len) == 1 && out_len == 30 &&
                    memcmp(out, text.data(), 30) == 0;
        });
    }
    for (std::thread &th : threads) th.join();
    for (int v : ok)
        if (!v) return 2;
    return 0;
}

TEST(WireScramblerDeath, FirstUseBuildsTheTableOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty pattern matches whatever the child prints, so the exit code alone decides.
    EXPECT_EXIT(std::exit(first_use_in_fresh_process()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
