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

// The defaults whose bits are easy to get wrong: the angles are worked out with 3.1415 for pi
// (ten degrees is 3.1415 / 18, the minima its negation), and 0.8 is not exact in binary. Every
// other default is pinned, in the panel's units, by NewModuleShowsTheDefaults below.
TEST(CloneSettings, DefaultsHaveTheirExactBits) {
    const CloneSettings s;
    const uint64_t tenDegrees = 0x3FC656ED1CE64946u, minusTenDegrees = 0xBFC656ED1CE64946u;
    const struct {
        const char *name;
        double value;
        uint64_t bits;
    } cases[] = {
        {"headingMax", s.headingMax, tenDegrees},   {"headingMin", s.headingMin, minusTenDegrees},
        {"pitchMax", s.pitchMax, tenDegrees},       {"pitchMin", s.pitchMin, minusTenDegrees},
        {"bankMax", s.bankMax, tenDegrees},         {"bankMin", s.bankMin, minusTenDegrees},
        {"maxSlopeAngle", s.maxSlopeAngle, 0x400921CAC083126Fu},
        {"minSlopeAngle", s.minSlopeAngle, 0u},     {"jitter", s.jitter, 0u},
        {"distribution", s.distribution, 0x3FE999999999999Au},
    };
    for (const auto &c : cases) EXPECT_EQ(bitsOf(c.value), c.bits) << c.name;
}

// Every field of `got` against a freshly made record, doubles by their bit patterns.
void expectSameAsNew(const CloneSettings &got) {
    const CloneSettings fresh;
    const struct {
        const char *name;
        int32_t CloneSettings::*field;
    } integers[] = {
        {"autoMorphMaps", &CloneSettings::autoMorphMaps},
        {"sizeWeightMap", &CloneSettings::sizeWeightMap},
        {"slopeAngleLimits", &CloneSettings::slopeAngleLimits},
        {"alignWithNormals", &CloneSettings::alignWithNormals},
        {"independentSizes", &CloneSettings::independentSizes},
        {"numberOfClones", &CloneSettings::numberOfClones},
        {"iterations", &CloneSettings::iterations},
        {"sizeDependsOnPolyArea", &CloneSettings::sizeDependsOnPolyArea},
        {"randomSeed", &CloneSettings::randomSeed},
        {"densityWeightMap", &CloneSettings::densityWeightMap},
    };
    const struct {
        const char *name;
        double CloneSettings::*field;
    } reals[] = {
        {"dependencePower", &CloneSettings::dependencePower},
        {"sizeWeightMapInfluence", &CloneSettings::sizeWeightMapInfluence},
        {"maxSlopeAngle", &CloneSettings::maxSlopeAngle},
        {"minSlopeAngle", &CloneSettings::minSlopeAngle},
        {"jitter", &CloneSettings::jitter},
        {"distribution", &CloneSettings::distribution},
        {"bankMax", &CloneSettings::bankMax},
        {"bankMin", &CloneSettings::bankMin},
        {"pitchMax", &CloneSettings::pitchMax},
        {"pitchMin", &CloneSettings::pitchMin},
        {"headingMax", &CloneSettings::headingMax},
        {"headingMin", &CloneSettings::headingMin},
        {"sizeVariation", &CloneSettings::sizeVariation},
        {"sizeVariationY", &CloneSettings::sizeVariationY},
        {"sizeVariationZ", &CloneSettings::sizeVariationZ},
    };
    for (const auto &c : integers) EXPECT_EQ(got.*c.field, fresh.*c.field) << c.name;
    for (const auto &c : reals) EXPECT_EQ(bitsOf(got.*c.field), bitsOf(fresh.*c.field)) << c.name;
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
    expectSameAsNew(afterRun);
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
        EXPECT_EQ(control->valueText, "none") << popup;
    }
}

} // namespace
} // namespace strewel::testing
