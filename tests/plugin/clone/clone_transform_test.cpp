// The clone transform and morphTargetName on their own: what each step does to a vector (in the
// plain form, by the angles), in which order the steps come, when a jitter value is drawn, and
// that the build's turns give the plain form's bits.
#include "plugin/clone/clone_transform.h"

#include "plugin/clone/clone_params.h"
#include "plugin/clone/morph_target_name.h"
#include "plugin/placement/clone_placement.h"
#include "plugin/placement/random_source.h"
#include "plugin/placement/weight_maps.h"
#include "plugin/settings/clone_settings.h"
#include "tests/reference/clone_transform_by_angles.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace {

const double quarterTurn = 1.5707963267948966;

// Settings and parameters under which the transform is the identity; each test turns on what it
// looks at.
struct TransformTest : ::testing::Test {
    CloneSettings settings;
    CloneParams params;
    ClonePlacement placement;

    void SetUp() override {
        settings.independentSizes = 0;
        settings.jitter = 0.0;
        settings.sizeWeightMap = 0;
        settings.alignWithNormals = 0;
        params.scaleX = params.scaleY = params.scaleZ = 1.0;
        params.angles = Vec3();
        sizeWeightTable.clear();
    }
    void TearDown() override { sizeWeightTable.clear(); }

    Vec3 transform(Vec3 v) { return strewel::testing::cloneTransformByAngles(v, settings, params, placement); }
};

void expectNear(Vec3 got, Vec3 want) {
    EXPECT_NEAR(got.x, want.x, 1e-12);
    EXPECT_NEAR(got.y, want.y, 1e-12);
    EXPECT_NEAR(got.z, want.z, 1e-12);
}

TEST_F(TransformTest, SizeWeightScalesByWeightTimesInfluencePlusOneWithNegativeWeightsHalved) {
    struct Case {
        double weight;
        double factor;
    };
    const Case cases[] = {{-0.4, 0.9}, {0.4, 1.2}, {0.0, 1.0}, {-1.0, 0.75}, {1.0, 1.5}};
    settings.sizeWeightMap = 1;
    settings.sizeWeightMapInfluence = 0.5;
    for (const Case &c : cases) {
        sizeWeightTable = {0.25, c.weight};
        placement.polyIndex = 1;
        Vec3 got = transform(Vec3(1.0, -2.0, 4.0));
        EXPECT_DOUBLE_EQ(got.x, c.factor) << "weight " << c.weight;
        EXPECT_DOUBLE_EQ(got.y, -2.0 * c.factor) << "weight " << c.weight;
        EXPECT_DOUBLE_EQ(got.z, 4.0 * c.factor) << "weight " << c.weight;
    }
}

TEST_F(TransformTest, SizeWeightTableIsNotReadWithoutASizeMap) {
    sizeWeightTable = {-0.4};
    settings.sizeWeightMapInfluence = 0.5;
    Vec3 got = transform(Vec3(1.0, 2.0, 3.0));
    EXPECT_EQ(got.x, 1.0);
    EXPECT_EQ(got.z, 3.0);
}

TEST_F(TransformTest, UniformSizeUsesScaleXOnEveryAxisIndependentSizesUseOnePerAxis) {
    params.scaleX = 2.0;
    params.scaleY = 3.0;
    params.scaleZ = 5.0;
    Vec3 uniform = transform(Vec3(1.0, 1.0, 1.0));
    EXPECT_EQ(uniform.x, 2.0);
    EXPECT_EQ(uniform.y, 2.0);
    EXPECT_EQ(uniform.z, 2.0);
    settings.independentSizes = 1;
    Vec3 perAxis = transform(Vec3(1.0, 1.0, 1.0));
    EXPECT_EQ(perAxis.x, 2.0);
    EXPECT_EQ(perAxis.y, 3.0);
    EXPECT_EQ(perAxis.z, 5.0);
}

TEST_F(TransformTest, ScalesAlongTheBackgroundAxesBeforeTurning) {
    settings.independentSizes = 1;
    params.scaleX = 2.0;
    params.angles.x = quarterTurn; // heading carries +X to +Z
    expectNear(transform(Vec3(1.0, 0.0, 0.0)), Vec3(0.0, 0.0, 2.0));
}

TEST_F(TransformTest, TurnsByBankThenPitchThenHeadingThenByTheAlignment) {
    // Bank carries +Y to +X, and heading then carries +X to +Z; the other order leaves +Y on +X.
    params.angles = Vec3(quarterTurn, 0.0, quarterTurn);
    expectNear(transform(Vec3(0.0, 1.0, 0.0)), Vec3(0.0, 0.0, 1.0));
    // Pitch carries +Z to +Y and comes between the two.
    params.angles = Vec3(quarterTurn, quarterTurn, 0.0);
    expectNear(transform(Vec3(0.0, 0.0, 1.0)), Vec3(0.0, 1.0, 0.0));

    // The alignment comes after the random turn: heading +X -> +Z, then the alignment's bank
    // leaves +Z alone and its heading carries +Z to -X.
    params.angles = Vec3(quarterTurn, 0.0, 0.0);
    placement.alignBank = quarterTurn;
    placement.alignHeading = quarterTurn;
    expectNear(transform(Vec3(1.0, 0.0, 0.0)), Vec3(0.0, 0.0, 1.0)); // alignment off
    settings.alignWithNormals = 1;
    expectNear(transform(Vec3(1.0, 0.0, 0.0)), Vec3(-1.0, 0.0, 0.0));
}

TEST_F(TransformTest, JitterDrawsOneFactorPerCallAndNoneWhenOff) {
    longLivedRandom.reseed(99);
    uint64_t before = RandomSource::drawCount();
    transform(Vec3(1.0, 1.0, 1.0));
    EXPECT_EQ(RandomSource::drawCount(), before);

    settings.jitter = 0.1;
    longLivedRandom.reseed(99);
    double first = longLivedRandom.realRange(0.9, 1.1);
    double second = longLivedRandom.realRange(0.9, 1.1);
    longLivedRandom.reseed(99);
    before = RandomSource::drawCount();
    Vec3 a = transform(Vec3(1.0, 2.0, -4.0));
    Vec3 b = transform(Vec3(1.0, 2.0, -4.0));
    EXPECT_EQ(RandomSource::drawCount(), before + 2);
    EXPECT_EQ(a.x, first);
    EXPECT_EQ(a.y, 2.0 * first);
    EXPECT_EQ(a.z, -4.0 * first);
    EXPECT_EQ(b.x, second);
}

// The build turns every point of a clone by turns made once for the clone; they must give the
// bits of the transform that turns by the angles, whatever the settings and angles.
TEST_F(TransformTest, TurnsMadeOncePerCloneGiveTheBitsOfTheTransform) {
    struct Case {
        const char *name;
        int independentSizes, alignWithNormals;
        double jitter;
        Vec3 angles;
        double alignBank, alignHeading;
    };
    const Case cases[] = {
        {"no turn at all", 0, 0, 0.0, Vec3(), 0.0, 0.0},
        {"negative zeros", 0, 1, 0.0, Vec3(-0.0, -0.0, -0.0), -0.0, -0.0},
        {"random turn only", 1, 0, 0.0, Vec3(1.2, -0.4, 2.9), 0.0, 0.0},
        {"aligned, with jitter", 0, 1, 0.3, Vec3(-3.0, 0.25, 0.0), 0.6, -1.1},
        {"alignment without a random turn", 1, 1, 0.0, Vec3(0.0, 0.0, 0.0), -2.2, 0.4},
    };
    const Vec3 points[] = {Vec3(0.1, 0.08, -0.05), Vec3(-0.0, 1.0, 0.0), Vec3(1e-300, -7.5, 3e10)};
    params.scaleX = 1.3;
    params.scaleY = 0.7;
    params.scaleZ = 2.1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settings.independentSizes = c.independentSizes;
        settings.alignWithNormals = c.alignWithNormals;
        settings.jitter = c.jitter;
        params.angles = c.angles;
        placement.alignBank = c.alignBank;
        placement.alignHeading = c.alignHeading;
        CloneTurns turns = cloneTurnsFor(settings, params, placement);
        for (const Vec3 &p : points) {
            longLivedRandom.reseed(7);
            Vec3 expected = strewel::testing::cloneTransformByAngles(p, settings, params, placement);
            longLivedRandom.reseed(7);
            Vec3 got = cloneTransform(p, settings, params, placement, turns);
            EXPECT_EQ(std::memcmp(&got, &expected, sizeof(Vec3)), 0)
                << "(" << got.x << ", " << got.y << ", " << got.z << ") vs (" << expected.x << ", " << expected.y
                << ", " << expected.z << ")";
        }
    }
}

TEST(MorphTargetName, AppendsTheSuffixInPlainDecimal) {
    struct Case {
        int32_t suffix;
        const char *name;
    };
    const Case cases[] = {{0, "Bend"},   {3, "Bend3"},   {12, "Bend12"},
                          {-4, "Bend-4"}, {INT32_MIN, "Bend-2147483648"}};
    for (const Case &c : cases) EXPECT_EQ(morphTargetName("Bend", c.suffix), c.name);
}

} // namespace
