#include "plugin/placement/random_source.h"
#include "tests/plugin/geometry/geometry_testing.h"
#include "tests/support/draw_peeks.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

namespace {

// The raw output of the next step, recovered from unitValue.
int rawOutput(RandomSource &r) { return int(r.unitValue() * 32767.0 + 0.5); }

using geometry_testing::reseedForOutput;

TEST(RandomSource, FirstOutputsAfterReseed) {
    RandomSource r;
    r.reseed(1);
    std::vector<int> one;
    for (int i = 0; i < 6; ++i) one.push_back(rawOutput(r));
    EXPECT_EQ(one, (std::vector<int>{41, 18467, 6334, 26500, 19169, 15724}));

    r.reseed(0);
    std::vector<int> zero;
    for (int i = 0; i < 3; ++i) zero.push_back(rawOutput(r));
    EXPECT_EQ(zero, (std::vector<int>{38, 7719, 21238}));
}

TEST(RandomSource, NegativeSeedUsesItsTwosComplementBits) {
    RandomSource r;
    r.reseed(-1);
    int fromNegative = rawOutput(r);
    // State 4294967295 steps to 4294967295 * 214013 + 2531011 mod 2^32.
    uint32_t next = 4294967295u * 214013u + 2531011u;
    EXPECT_EQ(fromNegative, int((next >> 16) & 0x7FFF));
}

TEST(RandomSource, InverseStepHelperHitsTheWantedOutput) {
    RandomSource r;
    for (int output : {0, 1, 16383, 16384, 32767}) {
        reseedForOutput(r, output);
        EXPECT_EQ(rawOutput(r), output);
    }
}

TEST(RandomSource, UnitValueCoversBothEnds) {
    RandomSource r;
    reseedForOutput(r, 0);
    EXPECT_EQ(r.unitValue(), 0.0);
    reseedForOutput(r, 32767);
    EXPECT_EQ(r.unitValue(), 1.0);
}

TEST(RandomSource, InstancesShareOneState) {
    RandomSource a;
    a.reseed(1);
    {
        RandomSource b; // construction reseeds from the clock ...
        b.reseed(1);    // ... and a reseed through any instance governs all
        EXPECT_EQ(rawOutput(a), 41);
        EXPECT_EQ(rawOutput(b), 18467);
    } // destruction leaves the state alone
    EXPECT_EQ(rawOutput(a), 6334);
    EXPECT_EQ(rawOutput(longLivedRandom), 26500);
}

TEST(RandomSource, EqualBoundsDrawNothing) {
    RandomSource r;
    r.reseed(1);
    uint64_t before = RandomSource::drawCount();
    EXPECT_EQ(r.intRange(0, 0), 0);
    EXPECT_EQ(r.intRange(-7, -7), -7);
    EXPECT_EQ(r.realRange(2.5, 2.5), 2.5);
    EXPECT_EQ(RandomSource::drawCount(), before);
    EXPECT_EQ(rawOutput(r), 41);

    r.reseed(1);
    before = RandomSource::drawCount();
    r.intRange(0, 1);
    r.realRange(1.0, -1.0);
    EXPECT_EQ(RandomSource::drawCount(), before + 2);
    EXPECT_EQ(rawOutput(r), 6334);
}

TEST(RandomSource, BoundsInEitherOrderGiveTheSameResult) {
    RandomSource r;
    for (int seed : {1, 2, 99, -5}) {
        r.reseed(seed);
        int32_t forward = r.intRange(3, 7);
        double realForward = r.realRange(-1.25, 4.0);
        r.reseed(seed);
        EXPECT_EQ(r.intRange(7, 3), forward);
        EXPECT_EQ(r.realRange(4.0, -1.25), realForward);
    }
}

// intRange over every raw output: how often each value comes out.
std::map<int32_t, int> intRangeDistribution(int32_t a, int32_t b) {
    RandomSource r;
    std::map<int32_t, int> counts;
    for (int output = 0; output < 32768; ++output) {
        reseedForOutput(r, output);
        ++counts[r.intRange(a, b)];
    }
    return counts;
}

TEST(RandomSource, IntRangeEndValuesGetHalfShares) {
    auto coin = intRangeDistribution(0, 1);
    EXPECT_EQ(coin, (std::map<int32_t, int>{{0, 16384}, {1, 16384}}));
    // And the split falls exactly between outputs 16383 and 16384.
    RandomSource r;
    reseedForOutput(r, 16383);
    EXPECT_EQ(r.intRange(0, 1), 0);
    reseedForOutput(r, 16384);
    EXPECT_EQ(r.intRange(0, 1), 1);

    auto digits = intRangeDistribution(0, 9);
    ASSERT_EQ(digits.size(), 10u);
    EXPECT_EQ(digits[0], 1821);
    EXPECT_EQ(digits[9], 1821);
    for (int32_t v = 1; v <= 8; ++v) {
        EXPECT_TRUE(digits[v] == 3640 || digits[v] == 3641) << v << ": " << digits[v];
    }
}

TEST(RandomSource, IntRangeTruncatesTowardZero) {
    RandomSource r;
    reseedForOutput(r, 0);
    EXPECT_EQ(r.intRange(-10, -9), -9); // v = -9.5
    reseedForOutput(r, 0);
    EXPECT_EQ(r.intRange(0, -3), -2); // v = -2.5
    reseedForOutput(r, 32767);
    EXPECT_EQ(r.intRange(0, -3), 0); // v = 0.5
    // The widest range: its span does not fit in 32 bits.
    reseedForOutput(r, 32767);
    EXPECT_EQ(r.intRange(INT32_MIN, INT32_MAX), INT32_MAX);
    reseedForOutput(r, 0);
    EXPECT_EQ(r.intRange(INT32_MIN, INT32_MAX), INT32_MIN + 1);
}

TEST(RandomSource, RealRangeEnds) {
    RandomSource r;
    const double lo = -3.7, hi = 11.3;
    reseedForOutput(r, 0);
    EXPECT_EQ(r.realRange(hi, lo), lo);
    reseedForOutput(r, 32767);
    EXPECT_EQ(r.realRange(lo, hi), (hi - lo) + lo);
    reseedForOutput(r, 12345);
    EXPECT_EQ(r.realRange(lo, hi), 12345 / 32767.0 * (hi - lo) + lo);
}

// Placement reads memory ahead by guessing later polygon draws: a guess must be the very value
// the draw will give, for ranges of every kind, and taking it must leave the sequence alone.
TEST(RandomSource, PeekIntRangeIsTheLaterDrawAndMovesNothing) {
    struct Range {
        int32_t a, b;
    };
    const Range ranges[] = {{0, 249999}, {0, 3}, {5, 5}, {-10, -9}, {7, -3}, {INT32_MIN, INT32_MAX}};
    for (const Range &range : ranges)
        for (int32_t steps = 1; steps <= 20; ++steps) {
            RandomSource r;
            r.reseed(20261214);
            uint64_t before = RandomSource::drawCount();
            int32_t guess = strewel::testing::peekIntRange(steps, range.a, range.b);
            EXPECT_EQ(RandomSource::drawCount(), before);
            for (int32_t k = 1; k < steps; ++k) r.unitValue();
            EXPECT_EQ(r.intRange(range.a, range.b), guess) << range.a << ".." << range.b << " at step " << steps;
        }
}

// A candidate worked out ahead is taken over by moving the sequence on: the looked-at units must be
// the ones the draws give, and skipping must leave the generator (state and step count) where the
// draws would have left it.
TEST(RandomSource, PeekedUnitsAndSkipsAreTheDraws) {
    for (int32_t seed : {0, 1, -7, 20261214, INT32_MAX}) {
        for (int32_t steps = 1; steps <= 20; ++steps) {
            RandomSource r;
            r.reseed(seed);
            uint32_t state = RandomSource::stateNow();
            uint64_t count = RandomSource::drawCount();
            double unit = strewel::testing::peekUnit(steps);
            EXPECT_EQ(RandomSource::stateNow(), state);
            EXPECT_EQ(RandomSource::drawCount(), count);
            for (int32_t k = 1; k < steps; ++k) r.unitValue();
            EXPECT_EQ(r.unitValue(), unit) << "seed " << seed << " step " << steps;
            uint32_t drawnTo = RandomSource::stateNow();

            r.reseed(seed);
            RandomSource::skip(steps);
            EXPECT_EQ(RandomSource::stateNow(), drawnTo);
            EXPECT_EQ(RandomSource::drawCount(), count + uint64_t(steps) * 2);
        }
    }
    RandomSource r;
    r.reseed(3);
    uint32_t state = RandomSource::stateNow();
    RandomSource::skip(0);
    EXPECT_EQ(RandomSource::stateNow(), state);
    for (double lo : {-2.5, 0.0, 1e-300})
        for (double hi : {3.0, -1e10})
            for (double unit : {0.0, 0.25, 1.0}) {
                EXPECT_EQ(RandomSource::rangeOfUnit(unit, lo, hi), RandomSource::rangeOfUnit(unit, hi, lo));
                EXPECT_EQ(RandomSource::rangeOfUnit(unit, lo, hi), unit * (std::fmax(lo, hi) - std::fmin(lo, hi)) + std::fmin(lo, hi));
            }
}

} // namespace
