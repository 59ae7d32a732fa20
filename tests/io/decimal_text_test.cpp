// The fast decimal text must be std::to_chars's text, character for character: every writer's
// output depends on it. std::to_chars is the reference, on the values where a layout decision
// or a rounding step changes and on random bit patterns of every magnitude.
#include "io/decimal_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace strewel::io {
namespace {

template <class T> std::string reference(T value) {
    char text[kDecimalRoom];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

template <class T> std::string fast(T value) {
    char text[kDecimalRoom];
    char *end = value == value ? writeShortest(text, value) : text; // NaN is never handed over
    return std::string(text, end);
}

std::string fastDecimal(uint64_t value) {
    char text[kDecimalRoom];
    return std::string(text, writeDecimal(text, value));
}

// Values where the layout turns: fixed and scientific of equal length, the fallback for whole
// numbers past 2^53, the smallest and largest of each type, negative zero, the limits of
// four zeros after the point, three-digit exponents.
TEST(DecimalText, LayoutTurningPointsMatchToChars) {
    const double doubles[] = {0.0, -0.0, 1, -1, 0.5, 10, 100, 1e5, 1e6, 1.2e6, 1.2e7, 12e7, 123456789, 1e15, 1e16,
                              9007199254740992.0, 9007199254740993.0, 18014398509481988.0, 1e21, 1e22, 1e23,
                              0.001, 0.0001, 0.00012, 0.00001, 1.5e-5, 1.25e-5, 0.000123456, 1e-7, 1e-99, 1e-100,
                              1e100, 1.7976931348623157e308, 2.2250738585072014e-308, 5e-324, 0.1, 0.2, 0.3,
                              0.20000000298023224, 1.399999976158142, 123.456, -987654.321, 3.141592653589793};
    for (double v : doubles) {
        EXPECT_EQ(fast(v), reference(v)) << v;
        EXPECT_EQ(fast(-v), reference(-v)) << -v;
        float f = float(v);
        if (std::isfinite(f)) {
            EXPECT_EQ(fast(f), reference(f)) << f;
        }
    }
    for (float f : {std::numeric_limits<float>::max(), std::numeric_limits<float>::min(),
                    std::numeric_limits<float>::denorm_min(), 16777216.0f, 16777217.0f, 1e10f, 3.4e38f})
        EXPECT_EQ(fast(f), reference(f)) << f;
    for (int k = -330; k <= 310; ++k) {
        double p = std::pow(10.0, k);
        for (double v : {p, std::nextafter(p, 0.0), std::nextafter(p, HUGE_VAL), std::ldexp(1.0, k), 1.5 * p})
            EXPECT_EQ(fast(v), reference(v)) << v;
    }
}

// Whole numbers, tenths and hundredths (what grid coordinates are), and floats widened to
// doubles (what a read object's positions are).
TEST(DecimalText, ShortDecimalsMatchToChars) {
    for (int64_t i = -20000; i <= 20000; ++i) {
        for (double v : {double(i), i / 10.0, i / 100.0, i * 1e-6, double(float(i / 10.0)), i * 1e12})
            ASSERT_EQ(fast(v), reference(v)) << v;
        float f = float(i) / 100.0f;
        ASSERT_EQ(fast(f), reference(f)) << f;
    }
}

TEST(DecimalText, RandomValuesOfEveryMagnitudeMatchToChars) {
    std::mt19937_64 random(20261214);
    for (int i = 0; i < 1000000; ++i) {
        uint64_t bits = random();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        if (std::isfinite(d)) {
            ASSERT_EQ(fast(d), reference(d)) << bits;
        }
        uint32_t fbits = uint32_t(bits >> 16);
        float f;
        std::memcpy(&f, &fbits, sizeof f);
        if (std::isfinite(f)) {
            ASSERT_EQ(fast(f), reference(f)) << fbits;
        }
    }
    // Coordinates as clones have them: a few units, every bit of the significand in use.
    std::uniform_real_distribution<double> spread(-100.0, 100.0);
    for (int i = 0; i < 300000; ++i) {
        double v = spread(random);
        ASSERT_EQ(fast(v), reference(v)) << v;
    }
}

TEST(DecimalText, WholeNumbersMatchToChars) {
    uint64_t edges[] = {0, 1, 9, 10, 99, 100, 999, 1000, 9999999, 10000000, 99999999, 100000000, 4294967295u,
                        4294967296u, 9999999999999999999u, 10000000000000000000u,
                        std::numeric_limits<uint64_t>::max()};
    for (uint64_t v : edges) EXPECT_EQ(fastDecimal(v), reference(v)) << v;
    for (uint64_t p = 1; p < 10000000000000000000u; p *= 10)
        for (uint64_t v : {p - 1, p, p + 1}) EXPECT_EQ(fastDecimal(v), reference(v)) << v;
    std::mt19937_64 random(7);
    for (int i = 0; i < 300000; ++i) {
        uint64_t v = random() >> (random() % 64);
        ASSERT_EQ(fastDecimal(v), reference(v)) << v;
    }
}

} // namespace
} // namespace strewel::io
