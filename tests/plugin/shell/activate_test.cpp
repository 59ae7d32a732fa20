// The activation's layer checks, through the loaded module and the stand-in host.
#include "tests/plugin/shell/plugin_run.h"

namespace strewel::testing {
namespace {

// Passed to addPolygon in place of its default type, to make a polygon that the layer check does
// not count as a FACE.
const uint32_t curveType = 0x43555256u; // "CURV"

// The background holds a cube, so only the lack of foreground polygons can cause the refusal.
void pointsOnlyForeground(Scene &scene) {
    scene.layer(0).addPoint({0, 0, 0});
    scene.layer(0).addPoint({1, 0, 0});
    addCube(scene, 1, 0.1);
}

void emptyLayers(Scene &scene) {
    scene.layer(0);
    scene.layer(1);
}

// A selected curve and an unselected face: polygons, but no selected FACE.
void curvesOnlySelected(Scene &scene) {
    addPolygon(scene, 0, {{0, 0, 0}, {1, 0, 0}, {2, 0, 1}}, "Default", curveType);
    uint32_t face = addPolygon(scene, 0, {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}});
    // Only the face is deselected; the curve stays selected, so the case shows that a selection of
    // another type is not enough.
    scene.layer(0).polygons[face].selected = false;
    addCube(scene, 1, 0.1);
}

void emptyBackground(Scene &scene) {
    addQuadGrid(scene, 0, 2, 2, 1.0);
    scene.layer(1);
}

// The scene is given as a function so that each test instance builds its own, with nothing left
// over from another case.
struct RefusalCase {
    const char *name;
    void (*build)(Scene &);
    const char *message;
};

// BothLayersEmpty fails both the foreground and the background condition and expects the
// foreground message, which fixes the order in which the two are reported.
const RefusalCase refusals[] = {
    {"PointsOnlyForeground", pointsOnlyForeground, "Need some polys to clone on them"},
    {"BothLayersEmpty", emptyLayers, "Need some polys to clone on them"},
    {"NoSelectedFace", curvesOnlySelected, "NURBS not supported in Foreground Layer"},
    {"EmptyBackground", emptyBackground, "Need geometry in background layer(s) to clone"},
};

// The bool says whether the host offers its message service. Four scenes with two settings give
// eight tests.
class LayerCheck : public ::testing::TestWithParam<std::tuple<RefusalCase, bool>> {};

TEST_P(LayerCheck, RefusesWithItsMessageAndEndsTheEdit) {
    const RefusalCase &c = std::get<0>(GetParam());
    const bool withMessages = std::get<1>(GetParam());
    auto module = loadPlugin();
    ASSERT_TRUE(module);
    Scene scene;
    c.build(scene);
    HostSession session(scene);
    session.offerMessages = withMessages;

    // A refusal still returns 0, unlike an edit that cannot begin, which returns 3. The message is
    // the only sign of it to the user.
    EXPECT_EQ(session.run(*module), 0);

    if (withMessages) {
        ASSERT_EQ(session.messages.size(), 1u);
        EXPECT_EQ(session.messages[0].kind, HostMessage::Kind::Error);
        EXPECT_EQ(session.messages[0].line1, c.message);
        EXPECT_FALSE(session.messages[0].hasLine2);
    } else {
        EXPECT_TRUE(session.messages.empty());
    }
    // The layers are checked inside an edit, so a refusal has to end that edit too, with code 0
    // and nothing added. The panel must not have appeared by then.
    EXPECT_TRUE(session.lastEdit.begun);
    EXPECT_TRUE(session.lastEdit.ended);
    EXPECT_EQ(session.lastEdit.doneCode, 0);
    EXPECT_EQ(session.lastEdit.pointsAdded, 0u);
    EXPECT_EQ(session.lastEdit.polygonsAdded, 0u);
    EXPECT_FALSE(session.panelPosted);
}

INSTANTIATE_TEST_SUITE_P(Refusals, LayerCheck,
                         ::testing::Combine(::testing::ValuesIn(refusals), ::testing::Bool()),
                         [](const auto &info) {
                             // Test names must be unique within the suite, so the runs without
                             // messages get a suffix, as in EmptyBackground_NoMessageService.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "" : "_NoMessageService");
                         });

TEST(Activate, GivesThreeWhenTheEditCannotBegin) {
    auto module = loadPlugin();
    ASSERT_TRUE(module);
    Scene scene;
    groundAndRock(scene);
    HostSession session(scene);
    // With no edit begun there is nothing to end, so the run must stop before the panel and
    // without a message.
    session.beginGivesNull = true;

    EXPECT_EQ(session.run(*module), 3);
    EXPECT_TRUE(session.messages.empty());
    EXPECT_FALSE(session.lastEdit.ended);
    EXPECT_FALSE(session.panelPosted);
    // 25 is the ground's own point count, so the foreground is unchanged.
    EXPECT_EQ(scene.layer(0).points.size(), 25u);
}

// Only points are counted in the background: points without polygons pass the check
// (and, having no polygons to copy, give clones without geometry).
TEST(Activate, BackgroundOfPointsOnlyPasses) {
    auto module = loadPlugin();
    ASSERT_TRUE(module);
    Scene scene;
    addQuadGrid(scene, 0, 2, 2, 1.0);
    scene.layer(1).addPoint({0, 0, 0});
    HostSession session(scene);

    EXPECT_EQ(session.run(*module), 0);
    EXPECT_TRUE(session.messages.empty());
    EXPECT_TRUE(session.panelPosted);
    EXPECT_TRUE(session.lastEdit.ended);
    EXPECT_EQ(session.lastEdit.doneCode, 0);
    EXPECT_EQ(session.lastEdit.polygonsAdded, 0u);
}

// Unselected polygons do not count: a foreground whose only FACE is unselected is refused
// even though a selected FACE exists in a layer that is not in the foreground.
TEST(Activate, CountsOnlySelectedFacesOfTheForeground) {
    auto module = loadPlugin();
    ASSERT_TRUE(module);
    Scene scene;
    uint32_t face = addPolygon(scene, 0, {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}});
    scene.layer(0).polygons[face].selected = false;
    // Layer 2 is neither foreground nor background here; its selected face is the decoy that the
    // count must pass over.
    addQuadGrid(scene, 2, 1, 1, 1.0);
    addCube(scene, 1, 0.1);
    HostSession session(scene);

    EXPECT_EQ(session.run(*module), 0);
    ASSERT_EQ(errorsOf(session).size(), 1u);
    // The same message as in the NoSelectedFace case, here without any curve: it is given when the
    // foreground has polygons but no selected FACE, while a foreground with no polygons gets "Need
    // some polys to clone on them".
    EXPECT_EQ(errorsOf(session)[0].line1, "NURBS not supported in Foreground Layer");
}

} // namespace
} // namespace strewel::testing
