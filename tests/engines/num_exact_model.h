// num_exact_model.h - exact arithmetic for the differential tests of the
// numeric engines: unsigned integers of any size (32-bit limbs) and the
// rational rounding steps built on them.  Deliberately plain and slow: it
// shares nothing with the engine's own limb code.
#ifndef NUM_EXACT_MODEL_H
#define NUM_EXACT_MODEL_H

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace exact {

// A nonnegative integer, little-endian 32-bit limbs, no leading zero limbs.
struct Nat {
    std::vector<uint32_t> w;

    static Nat of(uint64_t v) {
        Nat n;
        while (v != 0) {
            n.w.push_back(static_cast<uint32_t>(v));
            v >>= 32;
        }
        return n;
    }
    static Nat of_digits(const std::string &digits) {
        Nat n;
        for (char c : digits) n = n.times(10).plus(static_cast<uint32_t>(c - '0'));
        return n;
    }
    static Nat pow(uint32_t base, int64_t k) {
        Nat n = of(1);
        for (int64_t i = 0; i < k; ++i) n = n.times(base);
        return n;
    }

    bool zero() const { return w.empty(); }
    void trim() {
        while (!w.empty() && w.back() == 0) w.pop_back();
    }
    Nat times(uint32_t f) const {
        Nat r;
        uint64_t carry = 0;
        for (uint32_t x : w) {
            const uint64_t t = uint64_t(x) * f + carry;
            r.w.push_back(static_cast<uint32_t>(t));
            carry = t >> 32;
        }
        if (carry != 0) r.w.push_back(static_cast<uint32_t>(carry));
        r.trim();
        return r;
    }
    Nat plus(uint32_t a) const { return add(*this, of(a)); }
    // Quotient by a small divisor; the remainder in *rem.
    Nat over(uint32_t d, uint32_t *rem) const {
        Nat q;
        q.w.resize(w.size());
        uint64_t r = 0;
        for (size_t i = w.size(); i-- > 0;) {
            const uint64_t cur = (r << 32) | w[i];
            q.w[i] = static_cast<uint32_t>(cur / d);
            r = cur % d;
        }
        q.trim();
        *rem = static_cast<uint32_t>(r);
        return q;
    }

    static Nat add(const Nat &a, const Nat &b) {
        Nat r;
        uint64_t carry = 0;
        for (size_t i = 0; i < std::max(a.w.size(), b.w.size()); ++i) {
            const uint64_t t = uint64_t(i < a.w.size() ? a.w[i] : 0) + (i < b.w.size() ? b.w[i] : 0) + carry;
            r.w.push_back(static_cast<uint32_t>(t));
            carry = t >> 32;
        }
        if (carry != 0) r.w.push_back(static_cast<uint32_t>(carry));
        return r;
    }
    // a - b, a >= b.
    static Nat sub(const Nat &a, const Nat &b) {
        Nat r;
        int64_t borrow = 0;
        for (size_t i = 0; i < a.w.size(); ++i) {
            int64_t t = int64_t(a.w[i]) - (i < b.w.size() ? b.w[i] : 0) - borrow;
            borrow = t < 0 ? 1 : 0;
            if (t < 0) t += int64_t(1) << 32;
            r.w.push_back(static_cast<uint32_t>(t));
        }
        r.trim();
        return r;
    }
    static Nat mul(const Nat &a, const Nat &b) {
        Nat r;
        r.w.assign(a.w.size() + b.w.size() + 1, 0);
        for (size_t i = 0; i < a.w.size(); ++i) {
            uint64_t carry = 0;
            for (size_t j = 0; j < b.w.size(); ++j) {
                const uint64_t t = uint64_t(a.w[i]) * b.w[j] + r.w[i + j] + carry;
                r.w[i + j] = static_cast<uint32_t>(t);
                carry = t >> 32;
            }
            for (size_t k = i + b.w.size(); carry != 0; ++k) {
                const uint64_t t = uint64_t(r.w[k]) + carry;
                r.w[k] = static_cast<uint32_t>(t);
                carry = t >> 32;
            }
        }
        r.trim();
        return r;
    }
    static int cmp(const Nat &a, const Nat &b) {
        if (a.w.size() != b.w.size()) return a.w.size() < b.w.size() ? -1 : 1;
        for (size_t i = a.w.size(); i-- > 0;)
            if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
        return 0;
    }

    std::string decimal() const {
        if (zero()) return "0";
        std::string s;
        Nat n = *this;
        while (!n.zero()) {
            uint32_t r;
            n = n.over(10, &r);
            s += static_cast<char>('0' + r);
        }
        return std::string(s.rbegin(), s.rend());
    }
    // Decimal digits, 0 for zero.
    int32_t digits() const { return zero() ? 0 : static_cast<int32_t>(decimal().size()); }
};

// num / base^k rounded to an integer: half away from zero when `round`,
// else truncated; *inexact tells whether anything was dropped.  The test is
// the rational one: with q = floor(num / den) and r = num - q den, the value
// rounds up exactly when 2 r >= den.
inline Nat divide_pow(const Nat &num, uint32_t base, int64_t k, bool round, bool *inexact) {
    Nat q = num;
    uint32_t rem;
    for (int64_t i = 0; i < k && !q.zero(); ++i) q = q.over(base, &rem);
    const Nat den = Nat::pow(base, k);
    const Nat r = Nat::sub(num, Nat::mul(q, den));
    *inexact = !r.zero();
    if (round && Nat::cmp(r.times(2), den) >= 0) q = q.plus(1);
    return q;
}

// num x 10^t for any t, as an integer (rounded or truncated as above).
inline Nat scale10(const Nat &num, int64_t t, bool round, bool *inexact) {
    *inexact = false;
    if (t >= 0) return Nat::mul(num, Nat::pow(10, t));
    return divide_pow(num, 10, -t, round, inexact);
}

}  // namespace exact

#endif  // NUM_EXACT_MODEL_H
