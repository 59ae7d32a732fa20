// The run proper through the loaded module: its exits, the clone loop and its monitor.
#include "tests/plugin/shell/plugin_run.h"

#include <cstring>

namespace strewel::testing {
namespace {

// Size of the cube in layer 1. Each clone adds this much to layer 0, so expected totals are
// multiples of these two.
const size_t rockPoints = 8, rockPolygons = 6;

// Keeps the log order, so tests can index the result by stage. Filtering by title leaves out the
// events of other monitors.
std::vector<MonitorEvent> eventsOf(const HostSession &session, const std::string &title) {
    std::vector<MonitorEvent> events;
    for (const MonitorEvent &e : session.monitorEvents)
        if (e.title == title) events.push_back(e);
    return events;
}

// Each test loads its own module and so starts from default settings. The session works on the
// scene, which is declared before it and therefore outlives it on destruction.
class RunSequence : public ::testing::Test {
protected:
    void SetUp() override {
        module = loadPlugin();
        ASSERT_TRUE(module);
        groundAndRock(scene);
        session = std::make_unique<HostSession>(scene);
    }

    // Scripts the panel before starting the run, since the script is consumed while the panel is
    // up. A script the panel could not follow shows up in panelError and fails the test here, so
    // the returned value is about the run alone.
    int run(std::vector<PanelAction> actions, bool cancel = false) {
        session->panelScript.actions = std::move(actions);
        session->panelScript.cancel = cancel;
        int result = session->run(*module);
        EXPECT_TRUE(session->panelError.empty()) << session->panelError;
        return result;
    }

    // The 4 x 4 grid has 5 x 5 = 25 points and 16 quads. Checking the layer as well as the edit's
    // counters catches geometry that was added but not counted.
    void expectNothingAdded() {
        EXPECT_TRUE(session->lastEdit.ended);
        EXPECT_EQ(session->lastEdit.pointsAdded, 0u);
        EXPECT_EQ(session->lastEdit.polygonsAdded, 0u);
        EXPECT_EQ(scene.layer(0).points.size(), 25u);
        EXPECT_EQ(scene.layer(0).polygons.size(), 16u);
    }

    std::unique_ptr<PluginModule> module;
    Scene scene;
    std::unique_ptr<HostSession> session;
};

// A cancel is no failure: the result and the done code are both 0, the edit is still ended, and no
// monitor of any title was opened.
TEST_F(RunSequence, CancelledPanelEndsQuietly) {
    EXPECT_EQ(run({}, true), 0);
    EXPECT_TRUE(session->panelPosted);
    EXPECT_TRUE(session->messages.empty());
    EXPECT_EQ(session->lastEdit.doneCode, 0);
    expectNothingAdded();
    EXPECT_TRUE(session->monitorEvents.empty());
}

TEST_F(RunSequence, MissingPanelServiceEndsLikeACancel) {
    session->offerPanel = false;
    EXPECT_EQ(run({}), 0);
    EXPECT_FALSE(session->panelPosted);
    EXPECT_TRUE(session->messages.empty());
    EXPECT_EQ(session->lastEdit.doneCode, 0);
    expectNothingAdded();
}

// A minimum above the maximum leaves no polygon inside the slope limits.
TEST_F(RunSequence, NoPolygonWithinTheSlopeLimitsIsReported) {
    // The limits are switched on first, then given the empty range 100 to 50. The run still
    // returns 0 and ends its edit with code 0, so the error message is the only sign of the
    // failure.
    EXPECT_EQ(run({setControl("Slope Angle Limits", "1"), setControl("Min Slope Angle", "100"),
                   setControl("Max Slope Angle", "50")}),
              0);
    ASSERT_EQ(session->messages.size(), 1u);
    const HostMessage &error = session->messages[0];
    EXPECT_EQ(error.kind, HostMessage::Kind::Error);
    EXPECT_EQ(error.line1, "Change slope angle settings");
    EXPECT_EQ(error.line2, "There are no valid polys to clone on.");
    EXPECT_EQ(session->lastEdit.doneCode, 0);
    expectNothingAdded();
    // The run stops before the build monitor is created. Only that title is checked, so monitors
    // of other titles are left open to question.
    EXPECT_TRUE(eventsOf(*session, "Hello").empty());
}

TEST_F(RunSequence, ZeroClonesStillShowTheBuildMonitor) {
    EXPECT_EQ(run({setControl("Number of Clones", "0")}), 0);
    EXPECT_TRUE(session->messages.empty());
    EXPECT_EQ(session->lastEdit.doneCode, 0);
    expectNothingAdded();

    std::vector<MonitorEvent> hello = eventsOf(*session, "Hello");
    // With no clones the monitor has a total of 0 and no Step event, leaving just its four opening
    // and closing events.
    ASSERT_EQ(hello.size(), 4u);
    EXPECT_EQ(hello[0].kind, MonitorEvent::Kind::Create);
    EXPECT_EQ(hello[0].caption, "Randomising positions...");
    EXPECT_EQ(hello[1].kind, MonitorEvent::Kind::Init);
    EXPECT_EQ(hello[1].value, 0u);
    EXPECT_EQ(hello[2].kind, MonitorEvent::Kind::Done);
    EXPECT_EQ(hello[3].kind, MonitorEvent::Kind::Destroy);
}

TEST_F(RunSequence, DefaultRunBuildsThirtyRocks) {
    EXPECT_EQ(run({}), 0);
    EXPECT_TRUE(session->messages.empty());
    EXPECT_TRUE(session->lastEdit.kept);
    EXPECT_EQ(session->lastEdit.doneCode, 0);
    // 30 clones of 8 points and 6 polygons make 240 points and 180 polygons, which brings the
    // foreground to 265 points.
    EXPECT_EQ(session->lastEdit.pointsAdded, 30 * rockPoints);
    EXPECT_EQ(session->lastEdit.polygonsAdded, 30 * rockPolygons);
    EXPECT_EQ(scene.layer(0).points.size(), 25 + 30 * rockPoints);
    // The source rock is only read, so its layer keeps its own 8 points.
    EXPECT_EQ(scene.layer(1).points.size(), rockPoints);

    std::vector<MonitorEvent> hello = eventsOf(*session, "Hello");
    // One step of 1 a clone, gathered into one record of the log.
    ASSERT_EQ(hello.size(), 2u + 1u + 2u);
    // The Init event carries the expected total, which the steps below must add up to.
    EXPECT_EQ(hello[1].value, 30u);
    EXPECT_EQ(hello[2].kind, MonitorEvent::Kind::Step);
    EXPECT_EQ(hello[2].steps, 30u);
    EXPECT_EQ(hello[2].value, 30u);
}

// The same seed on the same mesh gives the same clones, with or without a progress display;
// a second run in one loaded module starts from empty run collections.
TEST_F(RunSequence, RunsRepeatWithTheSameSeed) {
    ASSERT_EQ(run({setControl("Number of Clones", "5")}), 0);
    // New points are appended after the 25 of the ground, so everything from that offset on
    // belongs to the clones: 5 x 8 = 40 points here.
    std::vector<Position> first(scene.layer(0).points.begin() + 25, scene.layer(0).points.end());

    Scene other;
    groundAndRock(other);
    HostSession quiet(other);
    quiet.offerMonitor = false;
    // No clone count is scripted this time: the module carries the 5 over from the first run. A
    // freshly loaded module would build 30 and fail the size check below.
    ASSERT_EQ(quiet.run(*module), 0);
    ASSERT_EQ(quiet.lastEdit.pointsAdded, first.size());
    std::vector<Position> second(other.layer(0).points.begin() + 25, other.layer(0).points.end());
    // Compares bytes, so even a last-bit rounding difference fails. The size assertion above keeps
    // the read inside the second vector.
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(Position)), 0);
    EXPECT_TRUE(quiet.monitorEvents.empty());
}

TEST_F(RunSequence, MissingObjectServiceBuildsWithoutMaps) {
    // The scene does hold a weight map, yet without the object service the popup offers nothing
    // but "none" and the build goes on.
    scene.layer(1).vmap(0x57474854u /* WGHT */, "Moss", 1);
    session->offerObjects = false;
    EXPECT_EQ(run({setControl("Number of Clones", "3")}), 0);
    EXPECT_TRUE(session->messages.empty());
    EXPECT_EQ(session->lastEdit.pointsAdded, 3 * rockPoints);
    EXPECT_EQ(session->panelAtPost.find("Size WeightMap")->popupEntries, std::vector<std::string>{"none"});
}

} // namespace
} // namespace strewel::testing
