// The studio's placement: the command line's --placement opens it, the page's answer
// {"kind": "placement", ...} switches it for the next preview, the state says which, and the
// page's presets keep it.
#include "cli/layers.h"
#include "cli/studio/studio_controller.h"
#include "io/object_file.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>

namespace strewel::studio {
namespace {

using nlohmann::json;

// The controller runs here without a server in front of it: tests post answers with call() and
// follow their effect with await(), which leaves the state it stopped at in `state` for the checks
// that come after.
struct PlacementStudio : ::testing::Test {
    std::string dir = testing::scratchDir("studio-placement");
    std::unique_ptr<StudioController> studio;
    // Version of the last state received. It is handed back to waitForState on the next round, and
    // starts at 0 before anything has been read.
    uint64_t seen = 0;
    json state;

    void SetUp() override {
        Scene scene;
        std::string error;
        ASSERT_TRUE(readObject(testing::sourcePath("examples/meadow.lwo"), scene, error)) << error;
        cli::selectForeground(scene, {0}, {});
        std::unique_ptr<PluginModule> module = PluginModule::load(testing::pluginPath(), error);
        ASSERT_TRUE(module) << error;
        StudioSetup setup;
        setup.input = "meadow.lwo";
        setup.output = dir + "/out.lwo";
        setup.longPollMs = 1000;
        setup.presetFolder = dir;
        setup.placement.even = true; // strewel studio --placement even
        // The controller takes over the scene and the module, so neither local may be used after
        // this line.
        studio = std::make_unique<StudioController>(setup, std::move(scene), std::move(module));
        studio->start();
    }
    void TearDown() override {
        // gtest runs TearDown even when an ASSERT in SetUp failed, and then there may be no studio
        // yet.
        if (studio) studio->stop();
    }

    HttpReply call(const std::string &endpoint, const json &body = json::object(), const std::string &method = "POST") {
        HttpRequest r;
        r.method = method;
        r.body = body.dump();
        return studio->api(endpoint, r);
    }
    // Reads states until `done` accepts one. The 30 seconds are checked only between waits, so the
    // last wait can run past them. On a timeout the failure carries the last state, and the false
    // lets the caller's ASSERT_TRUE end the test.
    bool await(const std::function<bool(const json &)> &done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            state = json::parse(studio->waitForState(seen, 1000));
            seen = state["version"];
            if (done(state)) return true;
        }
        ADD_FAILURE() << "state never came: " << state.dump(1);
        return false;
    }
    std::string summary() { return state["lastRun"]["summary"].get<std::string>(); }
    // Status is tested first, so the summary is read as a string only once there is a preview. The
    // prefix must stand at the very start: "placed 6 of 6" does not match "even placement: placed
    // 6 of 6", which keeps an older preview from passing for the new one.
    bool previewWith(const std::string &prefix) {
        return await([&](const json &s) {
            return s["lastRun"]["status"] == "preview" && !s["previewing"] &&
                   s["lastRun"]["summary"].get<std::string>().rfind(prefix, 0) == 0;
        });
    }
};

TEST_F(PlacementStudio, TheAnswerSwitchesTheNextPreviewAndTheStateSaysWhich) {
    EXPECT_EQ(json::parse(studio->waitForState(0, 0))["placement"]["kind"], "even");
    ASSERT_EQ(call("run").status, 202);
    ASSERT_TRUE(await([](const json &s) { return s["phase"] == "panel"; }));
    ASSERT_EQ(call("panel", {{"kind", "set"}, {"label", "Number of Clones"}, {"value", "6"}}).status, 202);
    ASSERT_TRUE(previewWith("even placement: placed 6 of 6 clones"));

    ASSERT_EQ(call("panel", {{"kind", "placement"}, {"value", "classic"}}).status, 202);
    ASSERT_TRUE(previewWith("placed 6 of 6 clones; spacing"));
    EXPECT_EQ(state["placement"]["kind"], "classic");

    // The prefix stops before the count, so the test does not depend on how many clones fit at
    // this distance.
    ASSERT_EQ(call("panel", {{"kind", "placement"}, {"value", "even"}, {"minDistance", 50}}).status, 202);
    ASSERT_TRUE(previewWith("even placement: placed"));
    EXPECT_EQ(state["placement"]["minDistance"], 50.0);

    // In turn: no value, an unknown value, a negative distance, and a distance given with classic.
    // The preset saved next must still say even, so a refused classic may not have taken effect.
    for (const json &bad : {json{{"kind", "placement"}}, json{{"kind", "placement"}, {"value", "random"}},
                            json{{"kind", "placement"}, {"value", "even"}, {"minDistance", -1}},
                            json{{"kind", "placement"}, {"value", "classic"}, {"minDistance", 2}}})
        EXPECT_EQ(call("panel", bad).status, 400) << bad.dump();

    // A preset saved now keeps the even placement; loaded back after a switch, it brings it back.
    ASSERT_EQ(call("preset", {{"action", "save"}, {"name", "spread"}}).status, 200);
    std::ifstream saved(dir + "/spread.json");
    std::stringstream text;
    text << saved.rdbuf();
    EXPECT_NE(text.str().find("\"placement\": \"even\""), std::string::npos) << text.str();
    // Without this switch the last wait would pass on the even placement already set.
    ASSERT_EQ(call("panel", {{"kind", "placement"}, {"value", "classic"}}).status, 202);
    ASSERT_TRUE(previewWith("placed 6 of 6 clones; spacing"));
    ASSERT_EQ(call("preset", {{"action", "load"}, {"name", "spread"}}).status, 200);
    ASSERT_TRUE(await([](const json &s) { return s["placement"]["kind"] == "even"; }));
}

} // namespace
} // namespace strewel::studio
