// unic_iconv.cpp - converter tables read out of iconv for the sets ICU
// lacks (see unic_iconv.h).
//
// Reading a table costs one iconv call per byte value and one per pair
// after each lead byte (some 16,000 calls for IBM 932); it is done once per
// set and process.  iconv is asked one sequence at a time, from its initial
// state, so what a table holds is what iconv gives for that sequence alone.

#include "unic_iconv.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <new>

namespace unic_iconv {

namespace {

// An iconv descriptor from the set to UTF-32LE, closed on every path.
class Decoder {
  public:
    explicit Decoder(const char *name) : cd_(iconv_open("UTF-32LE", name)) {}
    ~Decoder() {
        if (ok()) iconv_close(cd_);
    }
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // What the bytes decode to from the initial state.
    enum class Outcome { kChar, kIncomplete, kInvalid, kOther };
    struct Result {
        Outcome outcome;
        char32_t cp;  // with kChar: the one code point
    };
    Result decode(const unsigned char *bytes, size_t n_bytes) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char in[2];
        std::copy(bytes, bytes + n_bytes, in);
        unsigned char out[16];
        char *ip = in, *op = reinterpret_cast<char *>(out);
        size_t il = n_bytes, ol = sizeof out;
        const size_t rc = iconv(cd_, &ip, &il, &op, &ol);
        if (rc == size_t(-1)) {
            if (errno == EINVAL) return {Outcome::kIncomplete, 0};
            if (errno == EILSEQ) return {Outcome::kInvalid, 0};
            return {Outcome::kOther, 0};
        }
        // One code point, nothing left over; a sequence that gives none
        // (a shift) or several is not a character of a stateless set.
        if (il != 0 || sizeof out - ol != 4) return {Outcome::kOther, 0};
        const char32_t cp = char32_t(out[0]) | char32_t(out[1]) << 8 | char32_t(out[2]) << 16 |
                            char32_t(out[3]) << 24;
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {Outcome::kOther, 0};
        return {Outcome::kChar, cp};
    }

  private:
    iconv_t cd_;
};

}  // namespace

std::unique_ptr<Table> Table::load(const char *name) {
    Decoder dec(name);
    if (!dec.ok()) return nullptr;
    std::unique_ptr<Table> t(new (std::nothrow) Table);
    if (!t) return nullptr;

    // Every byte by itself: a character, the start of a longer one, or
    // nothing.
    std::vector<Encoding> decoded;
    for (int b = 0; b < 256; ++b) {
        const unsigned char byte = static_cast<unsigned char>(b);
        const Decoder::Result r = dec.decode(&byte, 1);
        switch (r.outcome) {
        case Decoder::Outcome::kChar:
            t->single_[size_t(b)] = r.cp;
            decoded.push_back({r.cp, uint16_t(b), 1});
            break;
        case Decoder::Outcome::kIncomplete:
            t->single_[size_t(b)] = kLead;
            break;
        case Decoder::Outcome::kInvalid:
            t->single_[size_t(b)] = kUndefined;
            break;
        case Decoder::Outcome::kOther:
            return nullptr;  // a shift or a sequence of several characters
        }
    }
    // Every pair after a lead byte.
    if (std::find(t->single_.begin(), t->single_.end(), kLead) != t->single_.end()) {
        t->pairs_.assign(size_t(256) * 256, kUndefined);
        for (int lead = 0; lead < 256; ++lead) {
            if (t->single_[size_t(lead)] != kLead) continue;
            for (int trail = 0; trail < 256; ++trail) {
                const unsigned char pair[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
                const Decoder::Result r = dec.decode(pair, 2);
                if (r.outcome == Decoder::Outcome::kIncomplete) return nullptr;  // a longer character
                if (r.outcome != Decoder::Outcome::kChar) continue;
                const uint16_t bytes = uint16_t(lead << 8 | trail);
                t->pairs_[bytes] = r.cp;
                t->trail_[size_t(trail)] = true;
                decoded.push_back({r.cp, bytes, 2});
            }
        }
    }
    if (decoded.empty()) return nullptr;

    // The inverse: one byte sequence per code point.  None of the sets read
    // has a character on two sequences; were there one, the first would be
    // taken (single bytes before pairs, each in byte order).
    std::stable_sort(decoded.begin(), decoded.end(), [](const Encoding &a, const Encoding &b) { return a.cp < b.cp; });
    decoded.erase(std::unique(decoded.begin(), decoded.end(),
                              [](const Encoding &a, const Encoding &b) { return a.cp == b.cp; }),
                  decoded.end());
    t->encode_ = std::move(decoded);
    return t;
}

Table::Decoded Table::decode(const unsigned char *p, int32_t left) const {
    const char32_t s = single_[p[0]];
    if (s != kLead) return {s == kUndefined ? U'\uFFFD' : s, 1};
    if (left < 2) return {U'\uFFFD', 1};  // a lead byte at the end of the text
    const char32_t cp = pairs_[size_t(p[0]) << 8 | p[1]];
    if (cp != kUndefined) return {cp, 2};
    return {U'\uFFFD', trail_[p[1]] ? 2 : 1};
}

int32_t Table::encode(char32_t cp, unsigned char out[2]) const {
    auto it = std::lower_bound(encode_.begin(), encode_.end(), cp,
                               [](const Encoding &e, char32_t c) { return e.cp < c; });
    if (it == encode_.end() || it->cp != cp) return 0;
    if (it->n_bytes == 1) {
        out[0] = static_cast<unsigned char>(it->bytes);
        return 1;
    }
    out[0] = static_cast<unsigned char>(it->bytes >> 8);
    out[1] = static_cast<unsigned char>(it->bytes & 0xFF);
    return 2;
}

}  // namespace unic_iconv
