// prepareClone's draws and size factors, without a mesh: with no edit open
// there is no background scan, so only the parameters' own draws are made.
#include "plugin/clone/prepare_clone.h"

#include "plugin/clone/clone_params.h"
#include "plugin/placement/clone_placement.h"
#include "plugin/placement/random_source.h"
#include "plugin/settings/clone_settings.h"
#include "plugin/shell/host_binding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// prepareClone leaves its results in the globals cloneParams and currentPlacement, so tests read
// them from there, and each test gets freshly constructed settings and placement from this
// fixture.
struct PrepareCloneTest : ::testing::Test {
    CloneSettings settings;
    ClonePlacement placement;

    // No host: no edit to scan the background in.
    void SetUp() override { unbindHost(); }
    // currentPlacement points at this fixture's placement member after a test, so it is reset
    // before the fixture is destroyed and the pointer would dangle.
    void TearDown() override {
        cloneParams.pointMap.clear();
        currentPlacement = nullptr;
    }
};

// One combination of settings, with the number of draws prepareClone must make for it. equalAngles
// collapses all three angle ranges to a single value.
struct DrawCase {
    const char *what;
    int32_t independentSizes;
    int32_t autoMorphMaps;
    bool equalAngles;
    int draws;
};

// Replays the sequence from the same seed: heading, pitch, bank, X (Y, Z) size, suffix.
TEST_F(PrepareCloneTest, DrawsAnglesSizesAndSuffixInOrderSkippingEqualBounds) {
    // Three angles and one size make 4 draws. Independent sizes add Y and Z for 6, and a nonzero
    // autoMorphMaps, negative included, adds the suffix for 5. The last row loses the three angles
    // and keeps three sizes and a suffix, again 4.
    const DrawCase cases[] = {
        {"defaults", 0, 0, false, 4},
        {"independent sizes", 1, 0, false, 6},
        {"auto morph maps", 0, 3, false, 5},
        {"negative auto morph maps", 0, -3, false, 5},
        {"equal angle bounds", 1, 1, true, 4},
    };
    for (const DrawCase &c : cases) {
        SCOPED_TRACE(c.what);
        settings = CloneSettings();
        settings.headingMin = -1.0, settings.headingMax = 1.5;
        // Pitch has its bounds reversed, so the values only agree if prepareClone hands them on as
        // minimum then maximum without sorting them.
        settings.pitchMin = 0.25, settings.pitchMax = -0.5;
        settings.bankMin = -2.0, settings.bankMax = 0.75;
        if (c.equalAngles) {
            settings.headingMax = settings.headingMin;
            settings.pitchMax = settings.pitchMin;
            settings.bankMax = settings.bankMin;
        }
        // A variation v means a range of 1 - v to 1 + v, so 0.25 gives 0.75 to 1.25. These
        // fractions are exact in binary, which lets the results be compared with EXPECT_EQ.
        settings.sizeVariation = 0.25, settings.sizeVariationY = 0.5, settings.sizeVariationZ = 0.125;
        settings.independentSizes = c.independentSizes;
        settings.autoMorphMaps = c.autoMorphMaps;

        // The expected values are drawn first, in the order prepareClone must follow. With equal
        // bounds realRange must use up no draw here either, or the sizes after the angles would
        // come from different places in the sequence.
        longLivedRandom.reseed(1234);
        double heading = longLivedRandom.realRange(settings.headingMin, settings.headingMax);
        double pitch = longLivedRandom.realRange(settings.pitchMin, settings.pitchMax);
        double bank = longLivedRandom.realRange(settings.bankMin, settings.bankMax);
        double sx = longLivedRandom.realRange(0.75, 1.25);
        double sy = c.independentSizes ? longLivedRandom.realRange(0.5, 1.5) : 0.0;
        double sz = c.independentSizes ? longLivedRandom.realRange(0.875, 1.125) : 0.0;
        int32_t suffix = c.autoMorphMaps ? longLivedRandom.intRange(0, c.autoMorphMaps) + 1 : 0;

        // With uniform sizes Y and Z are not written, so they must still hold these zeros
        // afterwards, matching the 0.0 expected above.
        cloneParams.scaleY = cloneParams.scaleZ = 0.0;
        longLivedRandom.reseed(1234);
        // Read after the expected values are drawn, because those draws count too.
        uint64_t before = RandomSource::drawCount();
        prepareClone(settings, placement);
        EXPECT_EQ(RandomSource::drawCount() - before, uint64_t(c.draws));
        EXPECT_EQ(cloneParams.angles.x, heading);
        EXPECT_EQ(cloneParams.angles.y, pitch);
        EXPECT_EQ(cloneParams.angles.z, bank);
        EXPECT_EQ(cloneParams.scaleX, sx);
        EXPECT_EQ(cloneParams.scaleY, sy);
        EXPECT_EQ(cloneParams.scaleZ, sz);
        EXPECT_EQ(cloneParams.morphSuffix, suffix);
        EXPECT_EQ(currentPlacement, &placement);
    }
}

TEST_F(PrepareCloneTest, AutoMorphMapsOfOneGivesSuffixesOneAndTwo) {
    settings.autoMorphMaps = 1;
    longLivedRandom.reseed(5);
    // Indexed by suffix, so slot 0 stays unused; the two ASSERTs keep the index within the array.
    int seen[3] = {0, 0, 0};
    for (int k = 0; k < 400; ++k) {
        prepareClone(settings, placement);
        ASSERT_GE(cloneParams.morphSuffix, 1);
        ASSERT_LE(cloneParams.morphSuffix, 2);
        ++seen[cloneParams.morphSuffix];
    }
    // An even split of 400 gives about 200 each, and the fixed seed makes the counts repeatable.
    EXPECT_GT(seen[1], 150);
    EXPECT_GT(seen[2], 150);
    // The previous call left a suffix of 1 or 2, so this shows that switching the maps off resets
    // it to 0.
    settings.autoMorphMaps = 0;
    prepareClone(settings, placement);
    EXPECT_EQ(cloneParams.morphSuffix, 0);
}

TEST_F(PrepareCloneTest, AreaFactorFollowsTheAreaRatioWithAFloorOf0_7) {
    struct Case {
        int32_t sizeDependsOnPolyArea;
        double polyArea;
        double mean;
        double scale;
    };
    // The expected scale is the larger of polyArea / mean and 0.7, times dependencePower: 1.5 /
    // 2.0 * 0.5 = 0.375, while 1.0 / 2.0 is raised to 0.7 and gives 0.35. A ratio that is not a
    // number also ends at the floor.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {1, 1.0, 2.0, 0.35},  // half the mean: the ratio stops at 0.7
        {1, 1.5, 2.0, 0.375}, // three quarters: above the floor
        {1, 4.0, 2.0, 1.0},   // twice the mean
        {1, 0.0, 0.0, 0.35},  // no mean area: the ratio is not a number
        {1, nan, 2.0, 0.35},
        {0, 4.0, 2.0, 1.0},   // off
        {2, 4.0, 2.0, 1.0},   // on only when exactly 1
    };
    settings.dependencePower = 0.5;
    // No variation and equal angle bounds leave nothing to draw, so each scale is the area factor
    // alone.
    settings.sizeVariation = settings.sizeVariationY = settings.sizeVariationZ = 0.0;
    settings.headingMin = settings.headingMax = 0.0;
    settings.pitchMin = settings.pitchMax = 0.0;
    settings.bankMin = settings.bankMax = 0.0;
    // The mean is a global shared with other tests in the process, so it is put back at the end.
    // The checks in the loop are EXPECTs, which let a failing case still reach that line.
    const double savedMean = meanPolyArea;
    for (const Case &c : cases) {
        settings.sizeDependsOnPolyArea = c.sizeDependsOnPolyArea;
        // Makes prepareClone write Y and Z as well, so the factor is checked on all three axes.
        settings.independentSizes = 1;
        placement.polyArea = c.polyArea;
        meanPolyArea = c.mean;
        uint64_t before = RandomSource::drawCount();
        prepareClone(settings, placement);
        EXPECT_EQ(RandomSource::drawCount(), before) << "area " << c.polyArea;
        EXPECT_DOUBLE_EQ(cloneParams.scaleX, c.scale) << "area " << c.polyArea;
        EXPECT_DOUBLE_EQ(cloneParams.scaleY, c.scale) << "area " << c.polyArea;
        EXPECT_DOUBLE_EQ(cloneParams.scaleZ, c.scale) << "area " << c.polyArea;
    }
    meanPolyArea = savedMean;
}

TEST_F(PrepareCloneTest, StartsEachCloneWithAnEmptyPointMap) {
    // A leftover entry as from an earlier clone; the ids are made-up addresses that serve only as
    // key and value.
    cloneParams.pointMap.add(reinterpret_cast<LWPntID>(16), reinterpret_cast<LWPntID>(32));
    prepareClone(settings, placement);
    EXPECT_EQ(cloneParams.pointMap.size(), 0u);
}

} // namespace
