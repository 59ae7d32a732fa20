// The alignment angles for the normals of the rule's branches, and what they
// do to a clone's up axis.
#include "plugin/placement/normal_alignment.h"
#include "plugin/placement/random_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

namespace {

// Compared for exact equality below, as a bank and as a heading, so it comes from acos rather than
// a typed decimal.
const double kHalfPi = std::acos(0.0);

struct AlignCase {
    std::string name;
    Vec3 normal;
    double bank;
    bool drawn;     // heading drawn at random
    double heading; // when not drawn
};

void PrintTo(const AlignCase &c, std::ostream *os) { *os << c.name; }

class Alignment : public ::testing::TestWithParam<AlignCase> {};

// A drawn heading is checked by replay: the source is seeded again with 99 and a single real draw
// over the same range must give the identical double. The count difference shows that exactly one
// draw was made, or none where the normal fixes the heading.
TEST_P(Alignment, GivesTheRulesAngles) {
    const AlignCase &c = GetParam();
    RandomSource random;
    random.reseed(99);
    EXPECT_EQ(alignBankFor(c.normal), c.bank);
    uint64_t before = RandomSource::drawCount();
    double heading = alignHeadingFor(c.normal, random);
    if (c.drawn) {
        EXPECT_EQ(RandomSource::drawCount() - before, 1u);
        random.reseed(99);
        EXPECT_EQ(heading, random.realRange(-kAlignPi, kAlignPi));
    } else {
        EXPECT_EQ(RandomSource::drawCount(), before);
        EXPECT_EQ(heading, c.heading);
    }
}

// The nearly upright cases pin what counts as leaning: an x of 0.01 does and gives a fixed
// heading, while 0.0005 and 0.0009 count as zero. In NearlyUpLeaningX the y is chosen so that the
// squares, 0.0001 and 0.00000081 included, sum to one.
INSTANTIATE_TEST_SUITE_P(
    Normals, Alignment,
    ::testing::Values(AlignCase{"Up", {0, 1, 0}, 0.0, true, 0.0}, AlignCase{"Down", {0, -1, 0}, 0.0, true, 0.0},
                      AlignCase{"MinusX", {-1, 0, 0}, kHalfPi, false, kAlignPi},
                      AlignCase{"PlusX", {1, 0, 0}, kHalfPi, false, 0.0},
                      AlignCase{"PlusZ", {0, 0, 1}, kHalfPi, false, kHalfPi},
                      AlignCase{"MinusZ", {0, 0, -1}, kHalfPi, false, -kHalfPi},
                      AlignCase{"NearlyUpLeaningX", {0.01, std::sqrt(1.0 - 0.0001 - 0.00000081), 0.0009},
                                std::acos(std::sqrt(1.0 - 0.0001 - 0.00000081)), false, 0.0},
                      AlignCase{"NearlyUpLeaningNowhere", {0.0005, 1.0, 0.0009}, 0.0, true, 0.0},
                      AlignCase{"NotANumber", {NAN, NAN, NAN}, 0.0, true, 0.0}),
    [](const ::testing::TestParamInfo<AlignCase> &info) { return info.param.name; });

// The constant is about 7e-15 above the nearest double to pi, so swapping in acos(-1) would change
// headings that are compared exactly.
TEST(AlignmentPi, IsTheRoundedConstantNotPi) {
    EXPECT_EQ(kAlignPi, 3.1415926535898);
    EXPECT_NE(kAlignPi, std::acos(-1.0));
}

// Bank, then heading, carries the clone's +Y onto any unit normal that leans
// off the vertical in z.
TEST(AlignmentPi, BankThenHeadingCarriesUpOntoTheNormal) {
    RandomSource random;
    // Each z is well away from zero, so the heading follows from the normal and the unseeded
    // source does not affect the result.
    const Vec3 normals[] = {{0, 0, 1}, {0, 0, -1}, {0.6, 0, 0.8}, {-0.48, 0.6, -0.64}, {0.1, -0.9, 0.3}};
    for (Vec3 n : normals) {
        // Needed for the last normal, whose length is about 0.954; the others are already unit
        // length.
        n = n.normalized();
        Vec3 up = Vec3(0, 1, 0).rotateBank(alignBankFor(n)).rotateHeading(alignHeadingFor(n, random));
        EXPECT_NEAR(up.x, n.x, 1e-12);
        EXPECT_NEAR(up.y, n.y, 1e-12);
        EXPECT_NEAR(up.z, n.z, 1e-12);
    }
}

} // namespace
