// Loading plug-in libraries, and running a small command end to end through the host.
#include "host/loader/plugin_module.h"
#include "tests/host/host_test_util.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <fstream>

namespace strewel {
namespace {

// The directory comes from the build as a macro, and the variant picks the library: "good" gives
// fixture_good.p in it.
std::string fixture(const std::string &variant) {
    return std::string(STREWEL_HOST_FIXTURE_DIR) + "/fixture_" + variant + ".p";
}

// The fixture's own counters, read through a handle of our own that keeps the library loaded.
struct FixtureCounters {
    // Opening a library that is already loaded gives the same copy with one more reference, so
    // these counters are the very ones a module loaded from the same path changes.
    void *handle;
    // These point into the library's own data and are valid only while `handle` is open.
    int *startups, *shutdowns;
    explicit FixtureCounters(const std::string &path) : handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        startups = static_cast<int *>(dlsym(handle, "fixture_startups"));
        shutdowns = static_cast<int *>(dlsym(handle, "fixture_shutdowns"));
    }
    // Gives back this object's reference only; the library stays loaded while anything else holds
    // it.
    ~FixtureCounters() { dlclose(handle); }
};

// The cases fail at different stages, from the path itself through the library's description to
// its start and the choice of a server. Each must give a null module and an error containing every
// text in `mentions`.
TEST(PluginLoader, RefusesWhatIsNotAUsableCommandLibrary) {
    std::string dir = testing::scratchDir("host-loader");
    std::string text = dir + "/notes.p";
    // The temporary stream is destroyed at the end of this statement, so the file is written and
    // closed before the loader reads it.
    std::ofstream(text) << "not a library\n";
    struct Case {
        std::string path, server;
        std::vector<std::string> mentions;
    };
    const Case cases[] = {
        {dir + "/absent.p", "", {"absent.p", "no such file"}},
        {dir, "", {"not a regular file"}},
        {text, "", {"notes.p", "not a loadable library"}},
        {fixture("nosymbol"), "", {"fixture_nosymbol.p", "_mod_descrip"}},
        {fixture("badsync"), "", {"fixture_badsync.p", "synchronisation word 0x19941204"}},
        {fixture("badversion"), "", {"fixture_badversion.p", "version 2"}},
        {fixture("noserver"), "", {"fixture_noserver.p", "no server of class MeshDataEdit"}},
        {fixture("refuse"), "", {"fixture_refuse.p", "refused to start"}},
        {fixture("good"), "Nope", {"fixture_good.p", "MeshDataEdit named Nope"}},
    };
    // `error` is new for each case, so text left by an earlier failure cannot satisfy a later one.
    for (const Case &c : cases) {
        std::string error;
        EXPECT_EQ(PluginModule::load(c.path, error, c.server), nullptr) << c.path;
        for (const std::string &m : c.mentions) EXPECT_NE(error.find(m), std::string::npos) << error << " / " << m;
    }
}

TEST(PluginLoader, StartsFindsTheCommandAndShutsDown) {
    FixtureCounters counters(fixture("good"));
    ASSERT_NE(counters.startups, nullptr);
    // Copies of the counts so far, since the checks below compare differences. `counters` outlives
    // both modules, which keeps the library loaded and the counts readable after their shutdown.
    int startups = *counters.startups, shutdowns = *counters.shutdowns;
    {
        std::string error;
        auto module = PluginModule::load(fixture("good"), error);
        ASSERT_NE(module, nullptr) << error;
        EXPECT_EQ(error, "");
        EXPECT_EQ(module->serverName(), "Lift");
        EXPECT_EQ(module->userName(), "Lift");
        EXPECT_EQ(module->buttonName(), "Lft");
        EXPECT_NE(module->activate(), nullptr);
        auto again = PluginModule::load(fixture("good"), error, "Lift Again");
        ASSERT_NE(again, nullptr) << error;
        EXPECT_EQ(again->serverName(), "Lift Again");
        // The second load starts the library again although it is already loaded, so each module
        // has a start of its own, matched by one shutdown when the modules go out of scope.
        EXPECT_EQ(*counters.startups, startups + 2);
        EXPECT_EQ(*counters.shutdowns, shutdowns);
    }
    EXPECT_EQ(*counters.shutdowns, shutdowns + 2);

    FixtureCounters refusing(fixture("refuse"));
    std::string error;
    EXPECT_EQ(PluginModule::load(fixture("refuse"), error), nullptr);
    // This count is absolute, unlike those above, so it needs the library freshly loaded by
    // `refusing`, with its counters at their initial values.
    EXPECT_EQ(*refusing.startups, 1);
    EXPECT_EQ(*refusing.shutdowns, 0) << "a refused start is not shut down";
}

// A foreground to lift onto and a background triangle with a weight map on two of its points.
Scene liftScene() {
    // The grid gives 9 points and 4 polygons, and the tests count on from there. The triangle's
    // middle point gets no weight, so that a copy can be checked for leaving it without one.
    Scene scene;
    testing::addQuadGrid(scene, 0, 2, 2, 1.0);
    testing::addPolygon(scene, 1, {{0, 1, 0}, {0, 1, 1}, {1, 1, 0}}, "Rock");
    float w0 = 0.25f, w2 = 0.75f;
    VMap &weight = scene.layer(1).vmap(LWVMAP_WGHT, "Weight", 1);
    weight.set(0, &w0);
    weight.set(2, &w2);
    return scene;
}

PanelAction act(PanelAction::Kind kind, const std::string &label, const std::string &value = "") {
    return {kind, label, value};
}

TEST(HostRun, RunsACommandThroughPanelEditMonitorAndMessages) {
    std::string error;
    auto module = PluginModule::load(fixture("good"), error);
    ASSERT_NE(module, nullptr) << error;
    Scene scene = liftScene();
    HostSession host(scene);
    // The panel opens with 2 copies, "double" makes that 4, and a Lift of 50 raises each copy by
    // 0.5 more than the one before.
    host.panelScript.actions = {act(PanelAction::Kind::Press, "double"), act(PanelAction::Kind::Set, "Lift", "50")};

    EXPECT_EQ(host.run(*module), 0);
    EXPECT_EQ(host.panelError, "");
    EXPECT_EQ(host.panelAtPost.title, "Lift 1.0");
    EXPECT_EQ(host.panelAtPost.find("Copies")->valueText, "2");
    EXPECT_EQ(host.panelAtPost.find("Shape")->valueText, "round");
    EXPECT_FALSE(host.panelAtPost.find("Turn")->enabled);
    EXPECT_EQ(host.panelAtPost.find("Turn")->disabledText, "Turn needs Twist");
    EXPECT_EQ(host.panelAtClose.find("Copies")->valueText, "4");

    const Layer &fg = *scene.findLayer(0);
    // Four copies of a 3-point triangle add 12 points and 4 polygons behind those of the grid.
    ASSERT_EQ(fg.points.size(), 9u + 12u);
    ASSERT_EQ(fg.polygons.size(), 4u + 4u);
    for (int copy = 1; copy <= 4; ++copy) {
        // The grid's polygons are 0 to 3, so copies 1 to 4 are polygons 4 to 7.
        const Polygon &p = fg.polygons[3 + size_t(copy)];
        EXPECT_EQ(scene.tags[size_t(p.surface)], "Rock");
        EXPECT_FALSE(p.selected);
        // The triangle's first point is at height 1, so copy 4 stands at 3. Halves are exact in
        // binary, which allows comparing with ==.
        EXPECT_EQ(fg.points[fg.pointsOf(p)[0]].y, 1 + 0.5 * copy);
    }
    const VMap *weight = scene.findLayer(0)->findVMap(LWVMAP_WGHT, "Weight");
    ASSERT_NE(weight, nullptr);
    EXPECT_EQ(weight->entryCount(), 8u);
    // Points 9, 10 and 11 are the first copy. The unweighted middle point must have no entry at
    // all, not an entry of 0; two entries in each of 4 copies make the 8 above.
    EXPECT_EQ(*weight->get(9), 0.25f);
    EXPECT_EQ(weight->get(10), nullptr);
    EXPECT_EQ(*weight->get(11), 0.75f);

    EXPECT_TRUE(host.lastEdit.kept);
    EXPECT_EQ(host.lastEdit.pointsAdded, 12u);
    ASSERT_EQ(host.monitorEvents.size(), 1u + 1u + 1u + 1u + 1u);
    EXPECT_EQ(host.monitorEvents[0].title, "Lifting");
    EXPECT_EQ(host.monitorEvents[1].total, 4u);
    EXPECT_EQ(host.monitorEvents[2].steps, 4u);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].line2, "4 copies");
}

// One module and one host serve all the runs, so flags set on the host last until they are set
// back, while the record of the last edit must start afresh each time.
TEST(HostRun, AbandonedCancelledAndRefusedRunsLeaveTheSceneAlone) {
    std::string error;
    auto module = PluginModule::load(fixture("good"), error);
    ASSERT_NE(module, nullptr) << error;
    Scene scene = liftScene();
    const std::string before = testing::dumpScene(scene);
    HostSession host(scene);

    host.panelScript.actions = {act(PanelAction::Kind::Set, "Abandon", "on")};
    EXPECT_EQ(host.run(*module), 0);
    EXPECT_TRUE(host.lastEdit.ended);
    EXPECT_FALSE(host.lastEdit.kept);
    // Two copies of 3 points were added before the edit was abandoned, so the unchanged dump shows
    // that they were taken out again.
    EXPECT_EQ(host.lastEdit.pointsAdded, 6u);
    EXPECT_EQ(testing::dumpScene(scene), before);

    // With the second member true the panel is posted but cancelled: no points are added and no
    // monitor opens, although Copies was set to 9.
    host.panelScript = {{act(PanelAction::Kind::Set, "Copies", "9")}, true};
    EXPECT_EQ(host.run(*module), 0);
    EXPECT_TRUE(host.panelPosted);
    EXPECT_EQ(host.lastEdit.pointsAdded, 0u);
    EXPECT_TRUE(host.monitorEvents.empty());
    EXPECT_EQ(testing::dumpScene(scene), before);

    // Turn is disabled when the panel opens, so setting it is an error that names the control, and
    // the scene stays as it was.
    host.panelScript = {{act(PanelAction::Kind::Set, "Turn", "90")}, false};
    EXPECT_EQ(host.run(*module), 0);
    EXPECT_NE(host.panelError.find("\"Turn\""), std::string::npos) << host.panelError;
    EXPECT_EQ(testing::dumpScene(scene), before);

    // When no edit can be opened the command returns 3 and posts no panel.
    host.beginGivesNull = true;
    EXPECT_EQ(host.run(*module), 3);
    EXPECT_FALSE(host.lastEdit.begun);
    EXPECT_FALSE(host.panelPosted);

    host.beginGivesNull = false;
    host.offerMessages = false;
    // The scene fills only layers 0 and 1, so layer 5 offers nothing to copy; the edit must still
    // be ended.
    host.background = {5};
    EXPECT_EQ(host.run(*module), 0);
    EXPECT_TRUE(host.messages.empty()) << "no message service, no message";
    EXPECT_TRUE(host.lastEdit.ended);
}

} // namespace
} // namespace strewel
