// The settings record's defaults, bit for bit, in the record and as the form gives them back.
#include "tests/plugin/shell/plugin_run.h"

#include "plugin/settings/clone_settings.h"
#include "plugin/shell/module_entry.h"

#include <cstring>

namespace strewel::testing {
namespace {

uint64_t bitsOf(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Every field against its default; doubles by their bit patterns.
void expectDefaults(const CloneSettings &s) {
    const uint64_t tenDegrees = 0x3FC656ED1CE64946u, minusTenDegrees = 0xBFC656ED1CE64946u;
    EXPECT_EQ(s.autoMorphMaps, 0);
    EXPECT_EQ(bitsOf(s.dependencePower), bitsOf(0.5));
    EXPECT_EQ(bitsOf(s.sizeWeightMapInfluence), bitsOf(0.5));
    EXPECT_EQ(s.sizeWeightMap, 0);
    EXPECT_EQ(bitsOf(s.maxSlopeAngle), 0x400921CAC083126Fu);
    EXPECT_EQ(bitsOf(s.minSlopeAngle), 0u);
    EXPECT_EQ(s.slopeAngleLimits, 0);
    EXPECT_EQ(bitsOf(s.jitter), 0u);
    EXPECT_EQ(bitsOf(s.distribution), 0x3FE999999999999Au);
    EXPECT_EQ(s.alignWithNormals, 1);
    EXPECT_EQ(bitsOf(s.bankMax), tenDegrees);
    EXPECT_EQ(bitsOf(s.bankMin), minusTenDegrees);
    EXPECT_EQ(bitsOf(s.pitchMax), tenDegrees);
    EXPECT_EQ(bitsOf(s.pitchMin), minusTenDegrees);
    EXPECT_EQ(bitsOf(s.headingMax), tenDegrees);
    EXPECT_EQ(bitsOf(s.headingMin), minusTenDegrees);
    EXPECT_EQ(bitsOf(s.sizeVariation), bitsOf(0.25));
    EXPECT_EQ(bitsOf(s.sizeVariationY), bitsOf(0.25));
    EXPECT_EQ(bitsOf(s.sizeVariationZ), bitsOf(0.25));
    EXPECT_EQ(s.independentSizes, 0);
    EXPECT_EQ(s.numberOfClones, 30);
    EXPECT_EQ(s.iterations, 15);
    EXPECT_EQ(s.sizeDependsOnPolyArea, 0);
    EXPECT_EQ(s.randomSeed, 25);
    EXPECT_EQ(s.densityWeightMap, 0);
}

TEST(CloneSettings, DefaultsHaveTheirExactBits) {
    expectDefaults(CloneSettings());
}

// The panel is filled from the record and, untouched and confirmed, gives every value back
// through formGet exactly as it was set. Runs the plug-in's code linked into this test so
// that the record can be looked at afterwards.
TEST(CloneSettings, UntouchedPanelGivesTheDefaultsBack) {
    const CloneSettings saved = cloneSettings;
    cloneSettings = CloneSettings();
    Scene scene;
    addQuadGrid(scene, 0, 1, 1, 1.0);
    scene.layer(1).addPoint({0, 0, 0});
    HostSession session(scene);
    session.makeCurrent();

    int result = Activate(3, HostSession::globalLookup, reinterpret_cast<void *>(&HostSession::beginEdit), nullptr);
    const CloneSettings afterRun = cloneSettings;
    cloneSettings = saved;

    EXPECT_EQ(result, 0);
    EXPECT_TRUE(session.panelPosted);
    expectDefaults(afterRun);
}

// What a newly loaded module shows, in the panel's units.
TEST(CloneSettings, NewModuleShowsTheDefaults) {
    auto module = loadPlugin();
    ASSERT_TRUE(module);
    Scene scene;
    groundAndRock(scene);
    HostSession session(scene);
    session.panelScript.cancel = true;
    session.run(*module);
    ASSERT_TRUE(session.panelPosted);

    const struct {
        const char *label;
        double shown;
        double tolerance;
    } shown[] = {
        {"Number of Clones", 30, 0},
        {"Independent Sizes", 0, 0},
        {"Size Variations", 25, 1e-9},
        {"Y", 25, 1e-9},
        {"Z", 25, 1e-9},
        {"Size WeightMap Influence", 50, 1e-9},
        {"Size depends on Poly Area", 0, 0},
        {"Dependence Power", 50, 1e-9},
        {"Random rotation H Min", -9.9997, 1e-4},
        {"H Max", 9.9997, 1e-4},
        {"P Min", -9.9997, 1e-4},
        {"P Max", 9.9997, 1e-4},
        {"B Min", -9.9997, 1e-4},
        {"B Max", 9.9997, 1e-4},
        {"Aligh with normals", 1, 0},
        {"Jitter Cloned points", 0, 0},
        {"Slope Angle Limits", 0, 0},
        {"Min Slope Angle", 0, 0},
        {"Max Slope Angle", 179.9947, 1e-3},
        {"Distribution", 80, 1e-9},
        {"Iterations", 15, 0},
        {"Random Seed", 25, 0},
        {"Auto morph maps", 0, 0},
    };
    for (const auto &c : shown) EXPECT_NEAR(shownNumber(session.panelAtPost, c.label), c.shown, c.tolerance) << c.label;
    for (const char *popup : {"Size WeightMap", "Density WeightMap"}) {
        const PanelControlView *control = session.panelAtPost.find(popup);
        ASSERT_TRUE(control);
        EXPECT_EQ(control->popupEntries, std::vector<std::string>{"none"});
    }
}

} // namespace
} // namespace strewel::testing
