// Public-key string encryption: key generation and PEM export, encryption by
// a peer handle and decryption by the owner, cross-checks both ways with the
// openssl command line, the padding limit, bad cipher texts, key changes on
// a peer handle, the key-length setting, every allocation failing in turn,
// and concurrent decryptions on one owner handle.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "kel_extended.h"
#include "tbxintl.h"

namespace {

// Two kinds of handle drive the library here: an owner, whose PEM export also makes its key pair,
// and a peer, which encrypts under whatever PEM text it is passed. The fixture keeps one owner for
// the whole suite, so a test that needs a fresh key or wants to destroy one works on a handle of
// its own. Buffer lengths go in and out through one argument: the room on entry, the bytes written
// on return, and 0 after a refusal. Handles hang off a factory and are dropped before it.
const uint32_t kCallerValue = 0x01020304;

// Each step of the constructor needs the one before it: factory, handle, then the export that
// creates the keys. The checks are EXPECT because a fatal ASSERT returns from the function, which
// googletest does not allow in a constructor.
struct Owner {
    kel_ext_holder *holder = nullptr;
    kel_ext_handle *handle = nullptr;
    std::string pem;
    Owner() {
        EXPECT_EQ(kel_extended_alloc_factory(&holder), 1);
        EXPECT_EQ(kel_extended_alloc_handle(holder, &handle, &kCallerValue), 1);
        char buf[4096];
        uint32_t written = 0;
        EXPECT_EQ(kel_extended_initialize_pubkey(handle, buf, sizeof buf, &written), 1);
        // The count leaves out the closing NUL, so it is used as the string length directly.
        pem.assign(buf, written);
    }
    ~Owner() {
        EXPECT_EQ(kel_extended_drop_handle(handle), 1);
        EXPECT_EQ(kel_extended_drop_factory(holder), 1);
    }
    // An empty result can mean a refusal or a genuine empty text. Pass code to tell them apart: it
    // is 1 for the empty text and 0 for the refusal.
    std::vector<uint8_t> decrypt(const std::vector<uint8_t> &ct, int32_t room = 4096, int32_t *code = nullptr) {
        std::vector<uint8_t> out(static_cast<size_t>(room));
        int32_t len = room;
        const int32_t rc = kel_extended_uninitialize_tds_strings(handle, ct.data(), static_cast<int32_t>(ct.size()),
                                                                 out.data(), &len);
        if (code) *code = rc;
        out.resize(rc == 1 ? static_cast<size_t>(len) : 0);
        return out;
    }
};

// No export is ever called on this handle, so it holds no private key and can only encrypt.
// BadCipherTextsAllLookAlike relies on that.
struct Peer {
    kel_ext_holder *holder = nullptr;
    kel_ext_handle *handle = nullptr;
    Peer() {
        EXPECT_EQ(kel_extended_alloc_factory(&holder), 1);
        EXPECT_EQ(kel_extended_alloc_handle(holder, &handle, &kCallerValue), 1);
    }
    ~Peer() {
        kel_extended_drop_handle(handle);
        kel_extended_drop_factory(holder);
    }
    // The cipher text, or empty with *code 0.
    std::vector<uint8_t> encrypt(const std::string &pem, const std::string &text, int32_t room = 4096,
                                 int32_t *code = nullptr) {
        std::vector<uint8_t> out(static_cast<size_t>(room));
        int32_t len = room;
        const int32_t rc = kel_extended_initialize_tds_strings(
            handle, reinterpret_cast<const uint8_t *>(text.data()), static_cast<int32_t>(text.size()), pem.data(),
            static_cast<int32_t>(pem.size()), out.data(), &len);
        if (code) *code = rc;
        // Every refused encryption that goes through this helper is also checked for a length
        // reset to 0, so the tests need not repeat it.
        if (rc != 1) {
            EXPECT_EQ(len, 0);
        }
        out.resize(rc == 1 ? static_cast<size_t>(len) : 0);
        return out;
    }
};

// The owner is made before the first test of the suite and deleted after the last. Tests must not
// export from or destroy the keys of owner_->handle: a new export replaces the key pair, and
// owner_->pem would then no longer match the private key.
class WireExtended : public ::testing::Test {
protected:
    static void SetUpTestSuite() { owner_ = new Owner; }
    static void TearDownTestSuite() {
        delete owner_;
        owner_ = nullptr;
    }
    static Owner *owner_;
};
Owner *WireExtended::owner_ = nullptr;

std::string as_text(const std::vector<uint8_t> &v) { return std::string(v.begin(), v.end()); }

TEST_F(WireExtended, PemExportFitsExactly) {
    const std::string &pem = owner_->pem;
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // check.
    EXPECT_EQ(pem.rfind("-----BEGIN PUBLIC KEY-----\n", 0), 0u);
    EXPECT_NE(pem.find("-----END PUBLIC KEY-----"), std::string::npos);
    // A new key pair each call; the buffer needs the text and its NUL.
    Owner other;
    // The first export gives the size for the second, which holds as long as two keys of one size
    // give PEM text of one length. The 'x' filling proves that the NUL found at the end was
    // written by the call.
    std::vector<char> buf(other.pem.size() + 1, 'x');
    uint32_t written = 77;
    ASSERT_EQ(kel_extended_initialize_pubkey(other.handle, buf.data(), static_cast<int32_t>(buf.size()), &written), 1);
    EXPECT_EQ(written, other.pem.size());
    EXPECT_EQ(buf.back(), '\0');
    const std::string exact(buf.data(), written);
    EXPECT_NE(exact, other.pem);
    // One byte less leaves room for the text but not for its NUL. The call must refuse, and must
    // also overwrite the 77 in written with 0.
    buf.assign(exact.size(), 'x');
    written = 77;
    EXPECT_EQ(kel_extended_initialize_pubkey(other.handle, buf.data(), static_cast<int32_t>(buf.size()), &written), 0);
    EXPECT_EQ(written, 0u);
}

TEST_F(WireExtended, RoundTripsUpToThePaddingLimit) {
    Peer peer;
    // OAEP with SHA-256 takes two 32-byte hashes and 2 more bytes from the modulus size, so a
    // 1024-bit key leaves 128 - 64 - 2 = 62 bytes for text. The list ends on that limit, and 63 is
    // tried below.
    for (size_t n : {0u, 1u, 5u, 30u, 61u, 62u}) {
        std::string text(n, '\0');
        // The pattern passes 127 at i = 19 (134) and wraps at i = 37 (260 becomes 4), so the
        // longer texts also carry bytes outside ASCII.
        for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>(i * 7 + 1);
        const std::vector<uint8_t> ct = peer.encrypt(owner_->pem, text);
        ASSERT_EQ(ct.size(), 128u) << n;
        EXPECT_EQ(as_text(owner_->decrypt(ct)), text) << n;
    }
    int32_t code = 9;
    EXPECT_TRUE(peer.encrypt(owner_->pem, std::string(63, 'a'), 4096, &code).empty());
    EXPECT_EQ(code, 0);
    // Room: more than the modulus size, for every text length.
    EXPECT_EQ(peer.encrypt(owner_->pem, "", 129).size(), 128u);
    // A buffer of 128 would hold the cipher text exactly and is still refused: the room must be
    // greater than the modulus size.
    EXPECT_TRUE(peer.encrypt(owner_->pem, "", 128, &code).empty());
    EXPECT_TRUE(peer.encrypt(owner_->pem, "abc", 128, &code).empty());
    const std::vector<uint8_t> ct = peer.encrypt(owner_->pem, "secret");
    EXPECT_EQ(as_text(owner_->decrypt(ct, 129)), "secret");
    // The same rule binds decryption. The text needs only 6 bytes, but the room is measured
    // against the modulus and not against the result.
    EXPECT_TRUE(owner_->decrypt(ct, 128, &code).empty());
    EXPECT_EQ(code, 0);
    // OAEP is randomised.
    EXPECT_NE(peer.encrypt(owner_->pem, "secret"), ct);
}

// Whatever is wrong with a cipher text, the answer is the same: return 0, length 0 and an output
// buffer that was never written. A caller therefore cannot tell which check failed.
TEST_F(WireExtended, BadCipherTextsAllLookAlike) {
    Peer peer;
    const std::vector<uint8_t> good = peer.encrypt(owner_->pem, "password");
    // These are no data at all, one byte too short, one too long, the number zero, and a number
    // larger than any 1024-bit modulus.
    std::vector<std::vector<uint8_t>> bad = {{}, std::vector<uint8_t>(127, 1), std::vector<uint8_t>(129, 1),
                                             std::vector<uint8_t>(128, 0), std::vector<uint8_t>(128, 0xFF)};
    // One bit is flipped in each byte position in turn, which adds 128 cipher texts to the five
    // above.
    for (size_t i = 0; i < 128; ++i) {
        std::vector<uint8_t> flipped = good;
        flipped[i] ^= 0x40;
        bad.push_back(flipped);
    }
    for (int round = 0; round < 3; ++round) {
        for (const std::vector<uint8_t> &ct : bad) {
            std::vector<uint8_t> out(200, 0xEE);
            int32_t len = 200;
            // An empty vector may return any pointer from data(), so null is passed explicitly.
            // With length 0 it is an ordinary refusal and does not stop the process.
            EXPECT_EQ(kel_extended_uninitialize_tds_strings(owner_->handle, ct.empty() ? nullptr : ct.data(),
                                                            static_cast<int32_t>(ct.size()), out.data(), &len),
                      0);
            EXPECT_EQ(len, 0);
            for (uint8_t b : out) ASSERT_EQ(b, 0xEE);
        }
    }
    // From here the cipher text is good and one other argument is wrong: first a negative room,
    // then a negative cipher text length.
    int32_t len = -1;
    uint8_t out[200];
    EXPECT_EQ(kel_extended_uninitialize_tds_strings(owner_->handle, good.data(), 128, out, &len), 0);
    len = 200;
    EXPECT_EQ(kel_extended_uninitialize_tds_strings(owner_->handle, good.data(), -1, out, &len), 0);
    EXPECT_EQ(len, 0);
    // A peer handle holds no private key.
    len = 200;
    EXPECT_EQ(kel_extended_uninitialize_tds_strings(peer.handle, good.data(), 128, out, &len), 0);
    // After some 400 refusals the owner must still decrypt, so a failure may leave nothing behind
    // in the handle.
    EXPECT_EQ(as_text(owner_->decrypt(good)), "password");
}

TEST_F(WireExtended, PeerFollowsTheKeyItIsGiven) {
    Owner second;
    Peer peer;
    const std::vector<uint8_t> a = peer.encrypt(owner_->pem, "to the first");
    const std::vector<uint8_t> b = peer.encrypt(second.pem, "to the second");
    EXPECT_EQ(as_text(owner_->decrypt(a)), "to the first");
    EXPECT_EQ(as_text(second.decrypt(b)), "to the second");
    int32_t code = 9;
    EXPECT_TRUE(owner_->decrypt(b, 4096, &code).empty());
    // The peer last used the second key. If it held on to that key instead of following the PEM of
    // this call, the first owner could not read the result.
    EXPECT_EQ(as_text(owner_->decrypt(peer.encrypt(owner_->pem, "back"))), "back");
    // Text that is not a key, and a negative length, are refused.
    EXPECT_TRUE(peer.encrypt("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n", "x", 4096, &code).empty());
    EXPECT_EQ(code, 0);
    std::vector<uint8_t> out(200);
    int32_t len = 200;
    // A null text of length 0 is accepted elsewhere in these tests, so the refusal here comes from
    // the PEM length of -1.
    EXPECT_EQ(kel_extended_initialize_tds_strings(peer.handle, nullptr, 0, owner_->pem.data(), -1, out.data(), &len),
              0);
    EXPECT_EQ(len, 0);
}

TEST_F(WireExtended, FactoryAndHandleLifecycle) {
    kel_ext_holder *holder = owner_->holder;
    // A pointer that is already set must come back unchanged. A second factory made here would
    // leak, since nothing in this test drops one.
    EXPECT_EQ(kel_extended_alloc_factory(&holder), 1);
    EXPECT_EQ(holder, owner_->holder);
    // Dropping null counts as success, which lets clean-up code such as road_with_failure drop
    // everything without asking how far it got.
    EXPECT_EQ(kel_extended_drop_factory(nullptr), 1);
    EXPECT_EQ(kel_extended_drop_handle(nullptr), 1);
    // An existing handle is kept; its keys can be destroyed and remade.
    kel_ext_handle *h = nullptr;
    ASSERT_EQ(kel_extended_alloc_handle(owner_->holder, &h, &kCallerValue), 1);
    kel_ext_handle *same = h;
    EXPECT_EQ(kel_extended_alloc_handle(owner_->holder, &h, &kCallerValue), 1);
    EXPECT_EQ(h, same);
    // The handle has never exported, so this destroys keys that do not exist yet. The export that
    // follows makes a pair, and the two calls after it cover destroying a pair and then nothing
    // again.
    EXPECT_EQ(kel_extended_keypair_destroy(h), 1);
    char buf[2048];
    uint32_t written = 0;
    EXPECT_EQ(kel_extended_initialize_pubkey(h, buf, sizeof buf, &written), 1);
    EXPECT_EQ(kel_extended_keypair_destroy(h), 1);
    EXPECT_EQ(kel_extended_keypair_destroy(h), 1);
    EXPECT_EQ(kel_extended_drop_handle(h), 1);
}

// ---- The openssl command line ---------------------------------------------

class TempDir {
public:
    // mkdtemp writes the chosen name over the X characters, so the template has to be a writable
    // array and not a string literal.
    TempDir() {
        char tmpl[] = "/tmp/kel_ext_XXXXXX";
        path_ = mkdtemp(tmpl);
    }
    // Cleaning up in the destructor also covers the tests that leave early through a failed
    // ASSERT.
    ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    std::string file(const char *name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void write_file(const std::string &path, const std::string &data) {
    // The temporary stream is flushed and closed at the end of this statement, so a command
    // started next sees the whole file.
    std::ofstream(path, std::ios::binary) << data;
}
std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// True only when the shell reports exit status 0. Error output is thrown away, so a failing
// command shows up only through the check around this call.
bool run(const std::string &cmd) { return std::system((cmd + " 2>/dev/null").c_str()) == 0; }

// Both digests are named because openssl falls back to SHA-1 for OAEP, and a mismatch with the
// library would make each side refuse the other's cipher texts. The leading space matters: the
// string is appended straight after a file name.
const char kOaep[] = " -pkeyopt rsa_padding_mode:oaep -pkeyopt rsa_oaep_md:sha256 -pkeyopt rsa_mgf1_md:sha256";

TEST_F(WireExtended, OpensslEncryptsForTheOwner) {
    if (!run("openssl version >/dev/null")) GTEST_SKIP() << "no openssl command";
    TempDir dir;
    write_file(dir.file("pub.pem"), owner_->pem);
    // The last text sits on the 62-byte limit and consists of bytes above 127, so neither side may
    // treat the data as characters.
    for (const std::string &text : {std::string("hunter2"), std::string(), std::string(62, '\x80')}) {
        write_file(dir.file("plain"), text);
        ASSERT_TRUE(run("openssl pkeyutl -encrypt -pubin -inkey " + dir.file("pub.pem") + kOaep + " -in " +
                        dir.file("plain") + " -out " + dir.file("ct")));
        const std::string ct = read_file(dir.file("ct"));
        ASSERT_EQ(ct.size(), 128u);
        EXPECT_EQ(as_text(owner_->decrypt(std::vector<uint8_t>(ct.begin(), ct.end()))), text);
    }
}

TEST_F(WireExtended, OpensslDecryptsForThePeer) {
    if (!run("openssl version >/dev/null")) GTEST_SKIP() << "no openssl command";
    TempDir dir;
    ASSERT_TRUE(run("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out " + dir.file("priv.pem")));
    ASSERT_TRUE(run("openssl pkey -in " + dir.file("priv.pem") + " -pubout -out " + dir.file("pub.pem")));
    const std::string pem = read_file(dir.file("pub.pem"));
    // One peer serves all the keys of this test, so each encryption below also checks that it
    // moves on to the new key.
    Peer peer;
    for (const std::string &text : {std::string("correct horse"), std::string(62, 'z')}) {
        const std::vector<uint8_t> ct = peer.encrypt(pem, text);
        ASSERT_EQ(ct.size(), 128u);
        write_file(dir.file("ct"), as_text(ct));
        ASSERT_TRUE(run("openssl pkeyutl -decrypt -inkey " + dir.file("priv.pem") + kOaep + " -in " + dir.file("ct") +
                        " -out " + dir.file("plain")));
        EXPECT_EQ(read_file(dir.file("plain")), text);
    }
    // A 512-bit key is refused, a 2048-bit one taken.
    ASSERT_TRUE(run("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:512 -out " + dir.file("small.pem")));
    ASSERT_TRUE(run("openssl pkey -in " + dir.file("small.pem") + " -pubout -out " + dir.file("small_pub.pem")));
    int32_t code = 9;
    // With a 64-byte modulus OAEP has no room even for an empty text: 64 - 64 - 2 = -2.
    EXPECT_TRUE(peer.encrypt(read_file(dir.file("small_pub.pem")), "x", 4096, &code).empty());
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(run("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out " + dir.file("big.pem")));
    ASSERT_TRUE(run("openssl pkey -in " + dir.file("big.pem") + " -pubout -out " + dir.file("big_pub.pem")));
    EXPECT_EQ(peer.encrypt(read_file(dir.file("big_pub.pem")), "").size(), 256u);  // follows the key
}

// ---- A public key of 16385 bits, built by hand ------------------------------

std::vector<uint8_t> der(uint8_t tag, const std::vector<uint8_t> &content) {
    std::vector<uint8_t> out{tag};
    const size_t n = content.size();
    // Lengths below 128 take a single byte. Longer ones get 0x82 and two bytes, high byte first:
    // 2049 becomes 82 08 01. Content must stay below 65536 bytes.
    if (n < 128) {
        out.push_back(static_cast<uint8_t>(n));
    } else {
        out.push_back(0x82);
        out.push_back(static_cast<uint8_t>(n >> 8));
        out.push_back(static_cast<uint8_t>(n));
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

// Wraps modulus and exponent in a sequence, puts that in a bit string behind the algorithm
// identifier, and encodes the whole as PEM. The modulus is used as given, so a caller whose first
// byte is 0x80 or more must put a zero byte in front, or the integer reads as negative.
std::string pem_of_modulus(const std::vector<uint8_t> &modulus) {
    std::vector<uint8_t> rsa = der(0x02, modulus);
    const std::vector<uint8_t> e = der(0x02, {0x01, 0x00, 0x01});
    rsa.insert(rsa.end(), e.begin(), e.end());
    // The first byte of a bit string counts the unused bits at its end, which is 0 here.
    std::vector<uint8_t> bits{0x00};
    const std::vector<uint8_t> seq = der(0x30, rsa);
    bits.insert(bits.end(), seq.begin(), seq.end());
    // AlgorithmIdentifier: rsaEncryption, NULL parameters.
    std::vector<uint8_t> spki = {0x30, 0x0d, 0x06, 0x09, 0x2a, 0x86, 0x48, 0x86,
                                 0xf7, 0x0d, 0x01, 0x01, 0x01, 0x05, 0x00};
    const std::vector<uint8_t> bs = der(0x03, bits);
    spki.insert(spki.end(), bs.begin(), bs.end());
    const std::vector<uint8_t> all = der(0x30, spki);
    static const char k64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string b64;
    // Three bytes become four characters, and missing bytes count as 0 and are shown as '='. The
    // 16385-bit key comes to 2086 bytes, which is 695 full groups and one byte, so its text ends
    // in "==".
    for (size_t i = 0; i < all.size(); i += 3) {
        const uint32_t v = static_cast<uint32_t>(all[i]) << 16 | (i + 1 < all.size() ? all[i + 1] << 8 : 0) |
                           (i + 2 < all.size() ? all[i + 2] : 0);
        b64 += k64[v >> 18 & 63];
        b64 += k64[v >> 12 & 63];
        b64 += i + 1 < all.size() ? k64[v >> 6 & 63] : '=';
        b64 += i + 2 < all.size() ? k64[v & 63] : '=';
    }
    std::string pem = "-----BEGIN PUBLIC KEY-----\n";
    for (size_t i = 0; i < b64.size(); i += 64) pem += b64.substr(i, 64) + "\n";
    return pem + "-----END PUBLIC KEY-----\n";
}

TEST_F(WireExtended, PeerRefusesKeysAbove16384Bits) {
    // 2048 full bytes and one bit make 2048 * 8 + 1 = 16385. The first byte is below 0x80, so no
    // zero byte is needed in front. The room of 8192 used below exceeds the modulus size, so room
    // is not the reason for the refusal.
    std::vector<uint8_t> modulus(2049, 0xFF);
    modulus[0] = 0x01;  // 16385 bits
    Peer peer;
    int32_t code = 9;
    EXPECT_TRUE(peer.encrypt(pem_of_modulus(modulus), "x", 8192, &code).empty());
    EXPECT_EQ(code, 0);
    // The same builder makes a key of 1024 bits that is taken.
    std::vector<uint8_t> small(128, 0xFF);
    small[0] = 0xC5;
    // 0xC5 has its top bit set, which makes the number a full 1024 bits long and calls for this
    // zero byte. The modulus is not built from chosen primes, but encryption only raises to the
    // exponent modulo it and never needs the factors.
    small.insert(small.begin(), 0x00);
    EXPECT_EQ(peer.encrypt(pem_of_modulus(small), "x").size(), 128u);
}

// ---- Allocation failures ----------------------------------------------------

// The whole road with the nth allocation failing: every step either works or
// fails cleanly, and everything made is dropped (the leak checker sees the
// rest).  Returns true when the failure did not fire, i.e. the road is done.
bool road_with_failure(int32_t nth) {
    intl_fault_fail_nth(nth);
    kel_ext_holder *holder = nullptr;
    kel_ext_handle *owner = nullptr, *peer = nullptr;
    char pem[2048];
    uint32_t pem_len = 0;
    // The chain stops at the first step that fails, and the pointers of later steps stay null for
    // the drops below.
    const bool made = kel_extended_alloc_factory(&holder) == 1 &&
                      kel_extended_alloc_handle(holder, &owner, &kCallerValue) == 1 &&
                      kel_extended_initialize_pubkey(owner, pem, sizeof pem, &pem_len) == 1 &&
                      kel_extended_alloc_handle(holder, &peer, &kCallerValue) == 1;
    bool ok = made;
    if (made) {
        uint8_t ct[256], out[256];
        int32_t ct_len = sizeof ct, out_len = sizeof out;
        ok = kel_extended_initialize_tds_strings(peer, reinterpret_cast<const uint8_t *>("abc"), 3, pem,
                                                 static_cast<int32_t>(pem_len), ct, &ct_len) == 1 &&
             kel_extended_uninitialize_tds_strings(owner, ct, ct_len, out, &out_len) == 1;
        if (ok) {
            EXPECT_EQ(std::string(reinterpret_cast<char *>(out), static_cast<size_t>(out_len)), "abc");
        }
    }
    // Passing 0 switches the fault off and returns what was left of the count; above 0 means it
    // never fired. This comes before the drops so that clean-up runs without a planned failure.
    const int32_t left = intl_fault_fail_nth(0);
    kel_extended_drop_handle(peer);
    kel_extended_drop_handle(owner);
    kel_extended_drop_factory(holder);
    // Only this direction can be checked. When the fault did fire, a step may have coped with it,
    // so ok can be either value.
    if (left > 0) {
        EXPECT_TRUE(ok) << "nothing failed, so the road must work";
    }
    return left > 0;
}

TEST(WireExtendedFaults, EveryAllocationFailingInTurn) {
    int32_t nth = 1;
    // A road with N allocations ends the loop at nth = N + 1. The bound of 400 stops a run in
    // which the fault would keep firing.
    while (!road_with_failure(nth)) {
        ASSERT_LT(nth, 400);
        ++nth;
    }
    // At least five allocations must have been failed. If the fault hook counted nothing, the loop
    // would end at 1 and the test would prove nothing.
    EXPECT_GT(nth, 5);
}

// ---- The key-length setting (read once: fresh processes) -------------------

int owner_key_size_in_fresh_process(const char *bits) {
    // The variable has to be set before the first library call, because the value is read once per
    // process. The return value names the step that failed: 1 factory, 2 handle, 3 export, 4
    // encryption or a wrong size, and 0 for success.
    setenv("TABRIX_RSA_KEY_BITS", bits, 1);
    kel_ext_holder *holder = nullptr;
    kel_ext_handle *h = nullptr;
    if (kel_extended_alloc_factory(&holder) != 1) return 1;
    if (kel_extended_alloc_handle(holder, &h, &kCallerValue) != 1) {
        kel_extended_drop_factory(holder);
        return 2;
    }
    char pem[4096];
    uint32_t len = 0;
    int rc = kel_extended_initialize_pubkey(h, pem, sizeof pem, &len) == 1 ? 0 : 3;
    if (rc == 0) {
        uint8_t ct[512];
        int32_t ct_len = sizeof ct;
        // The handle encrypts under its own exported key. A cipher text is as long as the modulus,
        // so 256 bytes prove 2048 bits.
        if (kel_extended_initialize_tds_strings(h, nullptr, 0, pem, static_cast<int32_t>(len), ct, &ct_len) != 1 ||
            ct_len != 256)
            rc = 4;
    }
    kel_extended_drop_handle(h);
    kel_extended_drop_factory(holder);
    return rc;
}

TEST(WireExtendedDeath, KeyLengthSetting) {
    // In this style the child starts the test program anew, so it has not read the setting yet. A
    // plain fork would inherit a value already read by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(owner_key_size_in_fresh_process("2048")), ::testing::ExitedWithCode(0), "");
    // Below the range, above it, trailing text and a negative number. All are reported when the
    // handle is allocated, hence exit code 2 and the message on stderr.
    for (const char *bad : {"512", "16385", "2048x", "-1024"})
        EXPECT_EXIT(std::exit(owner_key_size_in_fresh_process(bad)), ::testing::ExitedWithCode(2),
                    "TABRIX_RSA_KEY_BITS.*disabled")
            << bad;
}

TEST(WireExtendedDeath, NullArgumentsStop) {
    EXPECT_DEATH(kel_extended_alloc_factory(nullptr), "Invalid NULL pointer");
    int32_t len = 0;
    uint8_t out[8];
    // Unlike the drop calls, which accept null, a null handle here ends the process.
    EXPECT_DEATH(kel_extended_uninitialize_tds_strings(nullptr, out, 8, out, &len), "Invalid NULL pointer");
}

// ---- Concurrent decryptions --------------------------------------------------

TEST_F(WireExtended, WireThreadsDecryptAtOnce) {
    Peer peer;
    std::vector<std::vector<uint8_t>> cts;
    std::vector<std::string> texts;
    for (int i = 0; i < 8; ++i) {
        texts.push_back("text number " + std::to_string(i));
        cts.push_back(peer.encrypt(owner_->pem, texts.back()));
    }
    // Each thread writes only its own slot and the main thread reads after the joins, so the
    // counters need no lock.
    std::vector<int> good(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 10; ++round) {
                // Within a round the threads start from different texts: thread 3 begins at text 3
                // and wraps to 0 in round 5. Ten rounds take each thread through all eight texts,
                // so a result mixed up between threads fails the comparison.
                const size_t i = static_cast<size_t>((t + round) % 8);
                uint8_t out[200];
                int32_t len = sizeof out;
                if (kel_extended_uninitialize_tds_strings(owner_->handle, cts[i].data(), 128, out, &len) == 1 &&
                    std::string(reinterpret_cast<char *>(out), static_cast<size_t>(len)) == texts[i])
                    ++good[static_cast<size_t>(t)];
            }
        });
    }
    for (std::thread &th : threads) th.join();
    for (int g : good) EXPECT_EQ(g, 10);
}

}  // namespace
