// Shortest decimal text of a double or float, laid out as std::to_chars lays it out.
//
// Two steps. The digits: the shortest digit string that reads back as the value (the closest to
// it when several are as short) is a well-studied problem; fmt's Dragonbox finds it with a few
// 128-bit multiplications, where the standard library's general-purpose path takes about twice
// as long. It gives a significand without trailing zeros and a power of ten. The layout: with
// no format asked, std::to_chars writes whichever of the fixed and the scientific forms of those
// digits is shorter, the fixed one on a tie. Fixed text of a value with a positive power of ten
// ("1200" from 12 and 2) must show the value's exact integer digits, which need not be the
// shortest digits followed by zeros above 2^53; those few values go to std::to_chars itself,
// as do non-finite ones, which the writers never hand over.
//
// The digits are written two at a time from a table, the last ones first.
#include "io/decimal_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <fmt/format.h>

namespace strewel::io {

namespace {

const char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                           "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                           "8081828384858687888990919293949596979899";

const uint64_t kPowersOfTen[20] = {1ull,
                                   10ull,
                                   100ull,
                                   1000ull,
                                   10000ull,
                                   100000ull,
                                   1000000ull,
                                   10000000ull,
                                   100000000ull,
                                   1000000000ull,
                                   10000000000ull,
                                   100000000000ull,
                                   1000000000000ull,
                                   10000000000000ull,
                                   100000000000000ull,
                                   1000000000000000ull,
                                   10000000000000000ull,
                                   100000000000000000ull,
                                   1000000000000000000ull,
                                   10000000000000000000ull};

// log10(2) is about 1233 / 4096: the bit length gives the digit count or one less.
int digitCount(uint64_t v) {
    v |= 1; // zero has one digit, as one does; no other count changes
    int bits = 64 - __builtin_clzll(v);
    int guess = (bits * 1233) >> 12;
    return guess + 1 - (v < kPowersOfTen[guess]);
}

void pairAt(char *at, uint32_t twoDigits) { std::memcpy(at, kDigitPairs + 2 * twoDigits, 2); }

// The digits of v, ending just before `end`. Eight digits at a time in 32-bit arithmetic, so
// the divisions of one step do not wait on each other as a long 64-bit chain would.
void digitsBefore(char *end, uint64_t v) {
    while (v >= 100000000) {
        uint32_t low = uint32_t(v % 100000000);
        v /= 100000000;
        uint32_t high4 = low / 10000, low4 = low % 10000;
        pairAt(end - 8, high4 / 100);
        pairAt(end - 6, high4 % 100);
        pairAt(end - 4, low4 / 100);
        pairAt(end - 2, low4 % 100);
        end -= 8;
    }
    uint32_t w = uint32_t(v);
    while (w >= 100) {
        uint32_t q = w / 100;
        end -= 2;
        pairAt(end, w - 100 * q);
        w = q;
    }
    if (w >= 10)
        pairAt(end - 2, w);
    else
        end[-1] = char('0' + w);
}

// `significand` times ten to `exponent` (<= 0), without trailing zeros in the significand. The
// digits are written where they end up, or one place to the right of it when a point goes
// among them: moving the few digits before the point one place left costs less than assembling
// the text from a copy of the digits (reading back bytes just written in pairs stalls).
char *layOut(char *at, uint64_t significand, int exponent, bool negative) {
    int n = digitCount(significand);
    if (negative) *at++ = '-';
    int scientificExponent = exponent + n - 1;
    int magnitude = scientificExponent < 0 ? -scientificExponent : scientificExponent;
    int scientificLength = n + (n > 1 ? 1 : 0) + 2 + (magnitude >= 100 ? 3 : 2);
    int wholeDigits = n + exponent; // digits before the point in fixed form
    int fixedLength = exponent == 0 ? n : wholeDigits > 0 ? n + 1 : 2 - exponent;
    if (fixedLength <= scientificLength) {
        if (exponent == 0) {
            digitsBefore(at + n, significand);
            return at + n;
        }
        if (wholeDigits > 0) {
            digitsBefore(at + n + 1, significand);
            for (int k = 0; k < wholeDigits; ++k) at[k] = at[k + 1];
            at[wholeDigits] = '.';
            return at + n + 1;
        }
        // 0.000ddd: the lengths compared above allow at most four zeros after the point.
        int zeros = -wholeDigits;
        std::memcpy(at, "0.0000", 6);
        digitsBefore(at + 2 + zeros + n, significand);
        return at + 2 + zeros + n;
    }
    digitsBefore(at + n + 1, significand);
    at[0] = at[1];
    if (n > 1) {
        at[1] = '.';
        at += n + 1;
    } else {
        at += 1;
    }
    *at++ = 'e';
    *at++ = scientificExponent < 0 ? '-' : '+';
    if (magnitude >= 100) {
        *at++ = char('0' + magnitude / 100);
        magnitude %= 100;
    }
    pairAt(at, uint32_t(magnitude));
    return at + 2;
}

// The same steps for a double and a float; only the digits' search differs by type.
template <class Real> char *shortest(char *at, Real value) {
    if (value == 0) {
        if (std::signbit(value)) *at++ = '-';
        *at++ = '0';
        return at;
    }
    if (std::isfinite(value)) {
        auto decimal = fmt::detail::dragonbox::to_decimal(value);
        if (decimal.exponent <= 0) return layOut(at, decimal.significand, decimal.exponent, value < 0);
    }
    return std::to_chars(at, at + kDecimalRoom, value).ptr;
}

} // namespace

char *writeDecimal(char *at, uint64_t value) {
    int n = digitCount(value);
    digitsBefore(at + n, value);
    return at + n;
}

char *writeShortest(char *at, double value) { return shortest(at, value); }
char *writeShortest(char *at, float value) { return shortest(at, value); }

} // namespace strewel::io
