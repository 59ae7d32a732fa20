// The session both fronts set up: a run that builds gets its receiving layer sized before the
// command builds, and the clone counts read back are the run summary's, with the instances the
// host took counted apart from the clones built.
#include "cli/session_setup.h"
#include "host/loader/plugin_module.h"
#include "tests/cli/run_program.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace strewel::testing {
namespace {

const int kClones = 30;

struct Case {
    const char *name;
    std::function<bool(const CloneRecord &)> acceptInstance;
    bool summary; // whether the host offers the clone sink, which brings the summary
    uint64_t built, instances;
};

TEST(SessionSetup, SizesTheLayerOfABuildAndCountsFromTheSummary) {
    std::string error;
    std::unique_ptr<PluginModule> module = PluginModule::load(pluginPath(), error);
    ASSERT_TRUE(module) << error;
    const Case cases[] = {
        {"every clone built", nullptr, true, kClones, 0},
        {"every third clone built", [](const CloneRecord &r) { return r.index % 3 != 0; }, true, 10, 20},
        {"every clone an instance", [](const CloneRecord &) { return true; }, true, 0, kClones},
        {"no summary: counted from the additions", nullptr, false, kClones, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        addQuadGrid(scene, 0, 6, 6, 1.0);
        addCube(scene, 1, 0.1); // 8 points, 6 polygons a clone
        selectAll(scene, {0});
        cli::BackgroundSize size{8, 6, 24, 0, 0};
        HostSession session(scene);
        cli::RunSetup setup;
        setup.foreground = {0};
        setup.background = {1};
        setup.script.actions = {{PanelAction::Kind::Set, "Number of Clones", std::to_string(kClones)}};
        setup.acceptInstance = c.acceptInstance;
        cli::setUpSession(session, std::move(setup));
        session.offerCloneSink = c.summary;
        size_t room = 0;
        session.beforeConfirm = [&](const PanelView &form, std::string &) {
            const Layer &target = *scene.findLayer(0);
            size_t before = target.points.size();
            cli::expectBuild(session, scene, {1}, size, form);
            room = target.points.capacity() - before;
            return true;
        };
        ASSERT_EQ(session.run(*module), 0);
        ASSERT_TRUE(session.lastEdit.kept);
        EXPECT_GE(room, size_t(8 * kClones)) << "the layer is sized for every clone before any is built";
        EXPECT_EQ(session.runSummary.reported, c.summary);
        cli::CloneCounts counts = cli::cloneCounts(session, size);
        EXPECT_EQ(counts.built, c.built);
        EXPECT_EQ(counts.instances, c.instances);
        EXPECT_EQ(session.lastEdit.polygonsAdded, 6 * c.built);
    }
}

} // namespace
} // namespace strewel::testing
