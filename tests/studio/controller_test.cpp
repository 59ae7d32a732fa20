// The studio's model without a browser: the example object, the real plug-in, and the API as the
// page calls it, from the panel through run, undo, save and download.
#include "cli/layers.h"
#include "cli/presets.h"
#include "cli/studio/studio_controller.h"
#include "io/object_file.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <future>
#include <iterator>
#include <thread>

namespace strewel::studio {
namespace {

using nlohmann::json;

struct ControllerFixture : ::testing::Test {
    std::string dir = testing::scratchDir("studio-controller");
    std::unique_ptr<StudioController> studio;
    size_t inputPolygons = 0;
    uint64_t seen = 0;
    json state;

    void SetUp() override {
        Scene scene;
        std::string error;
        ASSERT_TRUE(readObject(testing::sourcePath("examples/meadow.lwo"), scene, error)) << error;
        inputPolygons = scene.polygonCount();
        adjustScene(scene);
        cli::selectForeground(scene, {0}, {});
        std::unique_ptr<PluginModule> module = PluginModule::load(testing::pluginPath(), error);
        ASSERT_TRUE(module) << error;
        StudioSetup setup;
        setup.input = "meadow.lwo";
        setup.output = dir + "/out.lwo";
        setup.maxPoints = 1000; // the rock has 42 points: 24 clones fit, 25 ask first
        setup.longPollMs = 1000;
        setup.presetFolder = dir;
        adjust(setup);
        studio = std::make_unique<StudioController>(setup, std::move(scene), std::move(module));
        studio->start();
    }

    virtual void adjust(StudioSetup &) {}
    virtual void adjustScene(Scene &) {}

    void TearDown() override {
        if (studio) studio->stop();
    }

    HttpReply call(const std::string &endpoint, const std::string &method, const json &body = json::object(),
                   std::map<std::string, std::string> query = {}) {
        HttpRequest r;
        r.method = method;
        r.body = body.dump();
        r.query = std::move(query);
        return studio->api(endpoint, r);
    }

    // Follows the state as the page does until `done` holds; fails after a generous while.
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

    bool awaitPanel() {
        return await([](const json &s) { return s["phase"] == "panel"; });
    }
    bool awaitIdle() {
        return await([](const json &s) { return s["phase"] == "idle" && s["lastRun"]["status"] != ""; });
    }
    void answer(const json &body) { ASSERT_EQ(call("panel", "POST", body).status, 202); }

    std::string panelValue(const std::string &label) {
        for (const json &c : state["panel"]["controls"])
            if (c["label"] == label) return c["value"];
        return "<missing>";
    }

    static std::string bytes(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The strewel program on the example with `arguments`, as a user runs it; true when it ran.
    static bool runProgram(const std::string &arguments) {
        std::string command = std::string(STREWEL_BINARY_DIR) + "/bin/strewel " +
                              testing::sourcePath("examples/meadow.lwo") + " " + arguments + " >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }

    size_t savedPolygons() {
        EXPECT_EQ(call("save", "POST").status, 200);
        Scene saved;
        std::string error;
        EXPECT_TRUE(readObject(dir + "/out.lwo", saved, error)) << error;
        return saved.polygonCount();
    }
};

TEST_F(ControllerFixture, PanelRunUndoAndSaveAsThePageDrivesThem) {
    EXPECT_EQ(call("panel", "POST", {{"kind", "confirm"}}).status, 409); // no panel is open
    EXPECT_EQ(call("undo", "POST").status, 409);
    EXPECT_EQ(call("abandon", "POST").status, 409); // nothing is being built
    EXPECT_EQ(call("mesh", "POST").status, 405);
    EXPECT_EQ(call("nothing", "GET").status, 404);

    ASSERT_EQ(call("run", "POST").status, 202);
    ASSERT_TRUE(awaitPanel());
    EXPECT_EQ(state["panel"]["title"], "Strewel 1.5");
    EXPECT_EQ(state["estimate"]["points"], 30 * 42);
    EXPECT_EQ(state["estimate"]["overLimit"], true);
    EXPECT_EQ(call("run", "POST").status, 409); // one run at a time
    EXPECT_EQ(call("abandon", "POST").status, 409); // a panel is cancelled, not abandoned
    EXPECT_EQ(call("panel", "POST", {{"kind", "shrug"}}).status, 400);

    answer({{"kind", "set"}, {"label", "Number of Clones"}, {"value", "12"}});
    ASSERT_TRUE(await([&](const json &s) { return s["phase"] == "panel" && s["estimate"]["clones"] == 12; }));
    EXPECT_EQ(state["estimate"]["overLimit"], false);
    answer({{"kind", "set"}, {"label", "Z"}, {"value", "80"}});
    ASSERT_TRUE(await([](const json &s) { return s["refusal"].is_string() && s["refusal"] != ""; }));
    EXPECT_NE(state["refusal"].get<std::string>().find("greyed out"), std::string::npos);
    answer({{"kind", "confirm"}});
    ASSERT_TRUE(awaitIdle());
    EXPECT_EQ(state["lastRun"]["status"], "built");
    EXPECT_EQ(state["lastRun"]["clones"], 12);
    EXPECT_EQ(state["lastRun"]["polygons"], 12 * 48);
    EXPECT_EQ(state["lastRun"]["summary"].get<std::string>().rfind("placed 12 of 12 clones; spacing ", 0), 0u)
        << state["lastRun"]["summary"];
    EXPECT_EQ(state["undoDepth"], 1);
    EXPECT_EQ(savedPolygons(), inputPolygons + 12 * 48);

    // The next run opens on the values confirmed last; a cancelled panel changes nothing.
    ASSERT_EQ(call("run", "POST").status, 202);
    ASSERT_TRUE(awaitPanel());
    EXPECT_EQ(panelValue("Number of Clones"), "12");
    answer({{"kind", "cancel"}});
    ASSERT_TRUE(awaitIdle());
    EXPECT_EQ(state["lastRun"]["status"], "cancelled");
    EXPECT_EQ(state["lastRun"]["summary"], "");
    EXPECT_EQ(state["undoDepth"], 1);

    ASSERT_EQ(call("undo", "POST").status, 202);
    ASSERT_TRUE(await([](const json &s) { return s["phase"] == "idle" && s["undoDepth"] == 0; }));
    EXPECT_EQ(savedPolygons(), inputPolygons);

    HttpReply glb = call("download", "GET", json::object(), {{"format", "glb"}});
    EXPECT_EQ(glb.status, 200);
    EXPECT_EQ(glb.body.substr(0, 4), "glTF");
    EXPECT_EQ(call("download", "GET", json::object(), {{"format", "exe"}}).status, 400);
}

TEST_F(ControllerFixture, ARunAboveTheLimitGoesAheadOnlyWhenConfirmedKnowingly) {
    ASSERT_EQ(call("run", "POST").status, 202);
    ASSERT_TRUE(awaitPanel());
    EXPECT_EQ(state["estimate"]["overLimit"], true);
    answer({{"kind", "confirm"}});
    ASSERT_TRUE(await([](const json &s) { return s["phase"] == "panel" && s["refusal"] != ""; }));
    EXPECT_NE(state["refusal"].get<std::string>().find("1,000"), std::string::npos) << state["refusal"];
    answer({{"kind", "confirm"}, {"force", true}});
    ASSERT_TRUE(awaitIdle());
    EXPECT_EQ(state["lastRun"]["status"], "built");
    EXPECT_EQ(state["lastRun"]["clones"], 30);
}

// Each change previews from the object as it was when the panel opened; a value the panel refuses
// holds OK back until corrected and never runs; Cancel drops the preview, OK keeps it as one undo step.
TEST_F(ControllerFixture, ChangesPreviewAndARejectedValueBlocksOk) {
    ASSERT_EQ(call("run", "POST").status, 202);
    ASSERT_TRUE(awaitPanel());
    // Each mesh is written into the memory of one before it: the same values give the same bytes.
    std::map<int, std::string> meshes;
    for (int clones : {5, 9, 5, 3}) {
        answer({{"kind", "set"}, {"label", "Number of Clones"}, {"value", std::to_string(clones)}});
        ASSERT_TRUE(await([&](const json &s) {
            return s["lastRun"]["status"] == "preview" && s["lastRun"]["clones"] == clones && !s["previewing"];
        }));
        EXPECT_EQ(state["timing"]["meshVersion"], state["meshVersion"]) << "the times are this preview's";
        EXPECT_GT(state["timing"]["buildMs"].get<double>(), 0.0);
        HttpReply mesh = call("mesh", "GET");
        ASSERT_EQ(mesh.status, 200);
        auto [known, fresh] = meshes.emplace(clones, mesh.content());
        if (!fresh) {
            EXPECT_TRUE(known->second == mesh.content()) << clones << " clones again";
        }
        HttpReply lwo = call("download", "GET", json::object(), {{"format", "lwo"}});
        ASSERT_EQ(lwo.status, 200);
        std::string path = dir + "/preview.lwo";
        std::ofstream(path, std::ios::binary) << lwo.body;
        Scene shown;
        std::string error;
        ASSERT_TRUE(readObject(path, shown, error)) << error;
        EXPECT_EQ(shown.polygonCount(), inputPolygons + size_t(clones) * 48) << clones;
    }
    answer({{"kind", "set"}, {"label", "Number of Clones"}, {"value", "abc"}});
    ASSERT_TRUE(await([](const json &s) { return !s["rejected"].empty(); }));
    EXPECT_EQ(state["rejected"][0]["label"], "Number of Clones");
    EXPECT_EQ(state["rejected"][0]["value"], "abc");
    EXPECT_EQ(panelValue("Number of Clones"), "3");
    EXPECT_EQ(call("panel", "POST", {{"kind", "confirm"}}).status, 409);
    answer({{"kind", "set"}, {"label", "Number of Clones"}, {"value", "4"}});
    ASSERT_TRUE(await([](const json &s) { return s["rejected"].empty() && s["lastRun"]["clones"] == 4; }));
    answer({{"kind", "cancel"}});
    ASSERT_TRUE(awaitIdle());
    EXPECT_EQ(state["lastRun"]["status"], "cancelled");
    EXPECT_EQ(state["undoDepth"], 0);
    EXPECT_EQ(savedPolygons(), inputPolygons);

    ASSERT_EQ(call("run", "POST").status, 202);
    ASSERT_TRUE(awaitPanel());
    answer({{"kind", "set"}, {"label", "Number of Clones"}, {"value", "2"}});
    ASSERT_TRUE(await([](const json &s) { return s["lastRun"]["status"] == "preview" && s["lastRun"]["clones"] == 2; }));
    answer({{"kind", "confirm"}});
    ASSERT_TRUE(awaitIdle());
    EXPECT_EQ(state["lastRun"]["status"], "built");
    EXPECT_EQ(state["undoDepth"], 1);
    EXPECT_EQ(savedPolygons(), inputPolygons + 2 * 48);
    EXPECT_EQ(state["savedNow"], false); // the state before the save
    ASSERT_TRUE(await([](const json &s) { return s["savedNow"] == true; }));
    ASSERT_EQ(call("undo", "POST").status, 202);
    ASSERT_TRUE(await([](const json &s) { return s["undoDepth"] == 0 && s["phase"] == "idle"; }));
    EXPECT_EQ(state["saved"], "");
    EXPECT_EQ(state["savedNow"], false);
}

// The command takes the panel's values at every confirmed run, previews included; Cancel puts those
// of the last OK back, to the bit: untouched defaults stay the defaults, so OK then builds what the
// program builds from the same values.
TEST_F(ControllerFixture, CancelLeavesTheCommandWithTheValuesOfTheLastOk) {
    ASSERT_EQ(call("run", "POST").status, 202);
    ASSERT_TRUE(awaitPanel());
    json opened = state["panel"];
    std::string defaultHMax = panelValue("H Max");
    answer({{"kind", "set"}, {"label", "H Max"}, {"value", "45"}});
    answer({{"kind", "set"}, {"label", "Number of Clones"}, {"value", "5"}});
    ASSERT_TRUE(await([](const json &s) { return s["lastRun"]["status"] == "preview" && s["lastRun"]["clones"] == 5; }));
    answer({{"kind", "cancel"}});
    ASSERT_TRUE(awaitIdle());
    EXPECT_EQ(state["lastRun"]["status"], "cancelled");
    EXPECT_EQ(state["messages"], json::array());

    ASSERT_EQ(call("run", "POST").status, 202);
    ASSERT_TRUE(awaitPanel());
    EXPECT_EQ(state["panel"], opened);
    answer({{"kind", "set"}, {"label", "Number of Clones"}, {"value", "9"}});
    answer({{"kind", "set"}, {"label", "Number of Clones"}, {"value", "12"}});
    ASSERT_TRUE(await([](const json &s) { return s["lastRun"]["status"] == "preview" && s["lastRun"]["clones"] == 12; }));
    answer({{"kind", "confirm"}});
    ASSERT_TRUE(awaitIdle());
    ASSERT_EQ(call("save", "POST").status, 200);
    ASSERT_TRUE(runProgram("-o " + dir + "/program.lwo --set \"Number of Clones=12\""));
    std::string expected = bytes(dir + "/program.lwo");
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(bytes(dir + "/out.lwo") == expected);

    // After previews, OK keeps the values it confirmed.
    ASSERT_EQ(call("run", "POST").status, 202);
    ASSERT_TRUE(awaitPanel());
    EXPECT_EQ(panelValue("Number of Clones"), "12");
    EXPECT_EQ(panelValue("H Max"), defaultHMax);
}

// A value that an OK left greyed out (typed while its switch was on) comes back with the others,
// and putting the values back changes neither the object, its undo steps nor what was saved.
TEST_F(ControllerFixture, CancelPutsBackAValueTheLastOkLeftGreyedOut) {
    auto okWith = [&](const std::vector<std::pair<std::string, std::string>> &values) {
        ASSERT_EQ(call("run", "POST").status, 202);
        ASSERT_TRUE(awaitPanel());
        for (const auto &[label, value] : values) answer({{"kind", "set"}, {"label", label}, {"value", value}});
        answer({{"kind", "confirm"}});
        ASSERT_TRUE(awaitIdle());
        ASSERT_EQ(state["lastRun"]["status"], "built") << state["lastRun"];
    };
    okWith({{"Number of Clones", "12"}, {"Slope Angle Limits", "on"}, {"Max Slope Angle", "170"}});
    okWith({{"Slope Angle Limits", "off"}});
    size_t saved = savedPolygons();
    std::string savedBytes = bytes(dir + "/out.lwo");

    ASSERT_EQ(call("run", "POST").status, 202);
    ASSERT_TRUE(awaitPanel());
    json opened = state["panel"];
    EXPECT_EQ(panelValue("Max Slope Angle"), "170");
    answer({{"kind", "set"}, {"label", "Slope Angle Limits"}, {"value", "on"}});
    answer({{"kind", "set"}, {"label", "Max Slope Angle"}, {"value", "90"}});
    answer({{"kind", "set"}, {"label", "Number of Clones"}, {"value", "5"}});
    ASSERT_TRUE(await([](const json &s) { return s["lastRun"]["status"] == "preview" && s["lastRun"]["clones"] == 5; }));
    answer({{"kind", "cancel"}});
    ASSERT_TRUE(awaitIdle());
    EXPECT_EQ(state["messages"], json::array());
    EXPECT_EQ(state["undoDepth"], 2);
    HttpReply shown = call("download", "GET", json::object(), {{"format", "lwo"}});
    EXPECT_TRUE(shown.body == savedBytes);

    ASSERT_EQ(call("run", "POST").status, 202);
    ASSERT_TRUE(awaitPanel());
    EXPECT_EQ(state["panel"], opened);
    answer({{"kind", "cancel"}});
    ASSERT_TRUE(awaitIdle());
    EXPECT_EQ(savedPolygons(), saved);
}

// A preview that would take hours (every clone's tries at a spacing no candidate meets) is given up
// by a newer value within a fraction of a second, though the plug-in is deep in one clone's tries.
// The tries limit is lifted, as a user who allowed such a run would have it.
struct HopelessPreviewFixture : ControllerFixture {
    void adjust(StudioSetup &setup) override { setup.maxTries = UINT64_MAX; }
};

TEST_F(HopelessPreviewFixture, AHopelessPreviewIsGivenUpForANewerValue) {
    ASSERT_EQ(call("run", "POST").status, 202);
    ASSERT_TRUE(awaitPanel());
    answer({{"kind", "live"}, {"value", "1"}});
    answer({{"kind", "set"}, {"label", "Number of Clones"}, {"value", "12"}}); // within the fixture's limit
    answer({{"kind", "set"}, {"label", "Distribution"}, {"value", "100000"}});
    answer({{"kind", "set"}, {"label", "Iterations"}, {"value", "2147483647"}});
    ASSERT_TRUE(await([](const json &s) { return s["previewing"] == true; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto asked = std::chrono::steady_clock::now();
    answer({{"kind", "set"}, {"label", "Iterations"}, {"value", "15"}});
    ASSERT_TRUE(await([&](const json &s) {
        return s["lastRun"]["status"] == "preview" && !s["previewing"] && panelValue("Iterations") == "15";
    }));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count(), 2.0);
    EXPECT_EQ(state["lastRun"]["clones"], 12);
}

// Selection by surface follows --select surface:NAME: a name that picks nothing is refused and
// changes nothing; none selects every polygon again.
TEST_F(ControllerFixture, SelectionBySurfaceFollowsTheSelectRule) {
    ASSERT_TRUE(await([](const json &s) { return s["surfaces"] == json::array({"Grass", "Path"}); }));
    struct Case {
        json body;
        int status;
        json selected;
    };
    for (const Case &c : std::vector<Case>{
             {{{"surfaces", {"Path"}}}, 200, {"Path"}},
             {{{"surfaces", {"Nowhere"}}}, 409, {"Path"}},
             {{{"surfaces", "Path"}}, 400, {"Path"}},
             {{{"surfaces", {1}}}, 400, {"Path"}},
             {{{"surfaces", {"Grass", "Path"}}}, 200, {"Grass", "Path"}},
             {{{"surfaces", json::array()}}, 200, json::array()},
         }) {
        EXPECT_EQ(call("select", "POST", c.body).status, c.status) << c.body;
        ASSERT_TRUE(await([&](const json &s) { return s["phase"] == "idle" && s["selectedSurfaces"] == c.selected; }))
            << c.body;
    }
}

// A body nested far deeper than any request needs is refused by every route before it is parsed
// or copied (a list 200,000 deep once overflowed the stack when copied); what a route can use
// still goes through.
TEST_F(ControllerFixture, EveryRouteRefusesADeeplyNestedBody) {
    const size_t depth = 200000;
    std::string deepList = std::string(depth, '[') + std::string(depth, ']');
    std::string deepObject;
    for (size_t i = 0; i < depth; ++i) deepObject += "{\"a\":";
    deepObject += "1" + std::string(depth, '}');
    struct Route {
        const char *endpoint, *method;
    };
    for (const Route &route : std::initializer_list<Route>{
             {"select", "POST"}, {"panel", "POST"}, {"preset", "POST"}, {"run", "POST"}, {"undo", "POST"},
             {"save", "POST"}, {"abandon", "POST"}, {"state", "GET"}, {"mesh", "GET"}, {"download", "GET"},
             {"presets", "GET"}, {"nothing", "POST"}}) {
        for (const std::string &body : {"{\"surfaces\": " + deepList + "}", "{\"parts\": " + deepList + "}",
                                        "{\"kind\": \"set\", \"label\": " + deepObject + "}", deepList}) {
            HttpRequest r;
            r.method = route.method;
            r.body = body;
            HttpReply reply = studio->api(route.endpoint, r);
            EXPECT_EQ(reply.status, 400) << route.endpoint;
            EXPECT_NE(reply.body.find("nests deeper than"), std::string::npos) << route.endpoint << ": " << reply.body;
        }
    }
    // Brackets inside names are text, not nesting.
    std::string bracketName = "{\"surfaces\": [\"" + std::string(100, '[') + "\\\"\"]}";
    HttpRequest r;
    r.method = "POST";
    r.body = bracketName;
    EXPECT_EQ(studio->api("select", r).status, 409) << "a name that picks nothing, not a refused body";
}

// The overlay's values belong to one mesh version: asked for another, the page is told to wait
// for the mesh it has not drawn yet.
TEST_F(ControllerFixture, WeightMapValuesForTheMeshOnScreen) {
    ASSERT_TRUE(await([](const json &s) { return s["weightMaps"] == json::array({"density", "size"}); }));
    std::string version = std::to_string(state["meshVersion"].get<uint64_t>());
    struct Case {
        std::string map, version;
        int status;
    };
    for (const Case &c : std::vector<Case>{{"density", version, 200},
                                           {"size", version, 200},
                                           {"moss", version, 404}, // the background's, not the foreground's
                                           {"density", "0", 409}}) {
        HttpReply reply = call("weights", "GET", json::object(), {{"map", c.map}, {"version", c.version}});
        EXPECT_EQ(reply.status, c.status) << c.map << " " << c.version;
        if (c.status != 200) continue;
        ASSERT_GT(reply.body.size(), 0u);
        ASSERT_EQ(reply.body.size() % 4, 0u);
        std::vector<float> values(reply.body.size() / 4);
        std::memcpy(values.data(), reply.body.data(), reply.body.size());
        // The meadow's maps run from -1 to 1 and use the whole range.
        EXPECT_EQ(*std::min_element(values.begin(), values.end()), -1.0f) << c.map;
        EXPECT_EQ(*std::max_element(values.begin(), values.end()), 1.0f) << c.map;
    }
}

std::string fileText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Save replaces what an earlier Save wrote, but not a file that appeared at OUTPUT after the
// studio started, unless the studio was started with --force.
struct ForcedSaveFixture : ControllerFixture {
    void adjust(StudioSetup &setup) override { setup.replaceOutput = true; }
};

TEST_F(ControllerFixture, SaveLeavesAFileThatAppearedAfterTheStudioStarted) {
    std::string out = dir + "/out.lwo";
    std::ofstream(out) << "someone else's";
    HttpReply refusedSave = call("save", "POST");
    EXPECT_EQ(refusedSave.status, 500);
    EXPECT_NE(refusedSave.body.find("appeared while this run was working"), std::string::npos) << refusedSave.body;
    EXPECT_EQ(fileText(out), "someone else's");

    std::filesystem::remove(out);
    EXPECT_EQ(savedPolygons(), inputPolygons);
    EXPECT_EQ(savedPolygons(), inputPolygons) << "a second Save replaces the first one's file";
}

TEST_F(ForcedSaveFixture, SaveReplacesAnyFileWithForce) {
    std::ofstream(dir + "/out.lwo") << "someone else's";
    EXPECT_EQ(savedPolygons(), inputPolygons);
}

// Parts are listed and picked as surfaces are, alone or together with surfaces (a polygon of
// any named surface or part is selected, as with several --select rules).
struct PartsFixture : ControllerFixture {
    void adjustScene(Scene &scene) override {
        Layer &terrain = *scene.findLayer(0);
        int32_t north = scene.tagIndex("North");
        for (size_t i = 0; i < 100; ++i) terrain.polygons[i].part = north;
    }
};

TEST_F(PartsFixture, SelectionByPartFollowsTheSelectRule) {
    ASSERT_TRUE(await([](const json &s) { return s["parts"] == json::array({"North"}); }));
    struct Case {
        json body;
        int status;
        json surfaces, parts;
    };
    const json none = json::array();
    for (const Case &c : std::vector<Case>{
             {{{"parts", {"North"}}}, 200, none, {"North"}},
             {{{"surfaces", {"Path"}}, {"parts", {"North"}}}, 200, {"Path"}, {"North"}},
             {{{"parts", {"Nowhere"}}}, 409, {"Path"}, {"North"}},
             {{{"parts", "North"}}, 400, {"Path"}, {"North"}},
             {json::object(), 400, {"Path"}, {"North"}},
             {{{"surfaces", none}, {"parts", none}}, 200, none, none},
         }) {
        EXPECT_EQ(call("select", "POST", c.body).status, c.status) << c.body;
        ASSERT_TRUE(await([&](const json &s) {
            return s["phase"] == "idle" && s["selectedSurfaces"] == c.surfaces && s["selectedParts"] == c.parts;
        })) << c.body;
    }
}

// Presets from the page are files in the presets folder, named plainly, never anywhere else.
TEST_F(ControllerFixture, PresetsAreSavedAndLoadedByPlainNamesOnly) {
    EXPECT_EQ(call("preset", "POST", {{"action", "save"}, {"name", "a"}}).status, 409); // no panel open
    ASSERT_EQ(call("run", "POST").status, 202);
    ASSERT_TRUE(awaitPanel());
    for (const char *name : {"", "../escape", "a/b", ".hidden", "semi;colon"})
        EXPECT_EQ(call("preset", "POST", {{"action", "save"}, {"name", name}}).status, 400) << name;
    EXPECT_EQ(call("preset", "POST", {{"action", "drop"}, {"name", "a"}}).status, 400);
    answer({{"kind", "set"}, {"label", "Random Seed"}, {"value", "31"}});
    ASSERT_TRUE(await([&](const json &) { return panelValue("Random Seed") == "31"; }));
    ASSERT_EQ(call("preset", "POST", {{"action", "save"}, {"name", "seed 31"}}).status, 200);
    std::vector<PanelAction> actions;
    std::string error;
    ASSERT_TRUE(cli::loadPreset(dir + "/seed 31.json", actions, error)) << error;
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].label, "Random Seed");
    EXPECT_EQ(actions[0].value, "31");
    EXPECT_EQ(json::parse(call("presets", "GET").body)["names"], json::array({"seed 31"}));
    EXPECT_EQ(call("preset", "POST", {{"action", "load"}, {"name", "missing"}}).status, 400);
    answer({{"kind", "set"}, {"label", "Random Seed"}, {"value", "5"}});
    ASSERT_TRUE(await([&](const json &) { return panelValue("Random Seed") == "5"; }));
    ASSERT_EQ(call("preset", "POST", {{"action", "load"}, {"name", "seed 31"}}).status, 200);
    ASSERT_TRUE(await([&](const json &) { return panelValue("Random Seed") == "31"; }));
}

// Each poll holds a server thread, so only a few may wait at once: more are answered at once with
// the state as it is, and every held one is released when the state changes.
TEST_F(ControllerFixture, OnlyAFewPollsWaitAtOnce) {
    uint64_t now = json::parse(studio->waitForState(0, 0))["version"];
    const int polls = StudioController::kHeldPolls + 4;
    std::vector<std::future<std::string>> waiting;
    for (int i = 0; i < polls; ++i)
        waiting.push_back(std::async(std::launch::async, [&] { return studio->waitForState(now, 60000); }));
    auto answered = [&] {
        int count = 0;
        for (auto &poll : waiting) count += poll.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
        return count;
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (answered() < polls - StudioController::kHeldPolls && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(answered(), polls - StudioController::kHeldPolls);
    // A change wakes the held ones with the new state.
    ASSERT_EQ(call("run", "POST").status, 202);
    for (auto &poll : waiting) {
        ASSERT_EQ(poll.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_GE(json::parse(poll.get())["version"].get<uint64_t>(), now);
    }
}

// Above the view's point budget the page is sent every n-th clone and told so; the mesh says
// which version it is.
struct SmallViewFixture : ControllerFixture {
    void adjust(StudioSetup &setup) override { setup.viewPointBudget = 5 * 42; }
};

TEST_F(SmallViewFixture, ClonesAboveThePointBudgetAreThinnedAndSaidToBe) {
    ASSERT_EQ(call("run", "POST").status, 202);
    ASSERT_TRUE(awaitPanel());
    // Jitter moves points one by one: these clones cannot be instances, so they are geometry.
    answer({{"kind", "set"}, {"label", "Jitter Cloned points"}, {"value", "0.01"}});
    answer({{"kind", "set"}, {"label", "Number of Clones"}, {"value", "12"}});
    ASSERT_TRUE(await([](const json &s) { return s["lastRun"]["status"] == "preview" && s["lastRun"]["clones"] == 12; }));
    EXPECT_EQ(state["shown"]["clones"], 12);
    EXPECT_EQ(state["shown"]["stride"], 3);
    EXPECT_EQ(state["shown"]["drawnClones"], 4);
    EXPECT_EQ(state["shown"]["pointBudget"], 5 * 42);
    HttpReply mesh = call("mesh", "GET");
    ASSERT_EQ(mesh.status, 200);
    bool versioned = false;
    for (const auto &[name, value] : mesh.headers)
        versioned |= name == "X-Mesh-Version" && value == std::to_string(state["meshVersion"].get<uint64_t>());
    EXPECT_TRUE(versioned);
}

// A preview too big for the view's budget is kept as instances: no clone geometry, one matrix a
// clone. OK builds the clones as the command does, and each matrix takes the background's points
// exactly where the built clone's are.
TEST_F(SmallViewFixture, BigPreviewsAreInstancesAndOkBuildsThem) {
    ASSERT_EQ(call("run", "POST").status, 202);
    ASSERT_TRUE(awaitPanel());
    answer({{"kind", "set"}, {"label", "Number of Clones"}, {"value", "12"}});
    ASSERT_TRUE(await([](const json &s) { return s["lastRun"]["status"] == "preview" && s["lastRun"]["clones"] == 12; }));
    EXPECT_EQ(state["shown"]["instances"], 12);
    EXPECT_EQ(state["shown"]["clones"], 12);
    EXPECT_EQ(state["shown"]["polygons"], inputPolygons);
    EXPECT_EQ(state["lastRun"]["clones"], 12);
    std::string version = std::to_string(state["meshVersion"].get<uint64_t>());
    HttpReply reply = call("instances", "GET", json::object(), {{"version", version}});
    ASSERT_EQ(reply.status, 200);
    ASSERT_EQ(reply.content().size(), 12u * 12 * sizeof(float));
    std::vector<float> matrices(12 * 12);
    std::memcpy(matrices.data(), reply.content().data(), reply.content().size());
    EXPECT_EQ(call("instances", "GET", json::object(), {{"version", "0"}}).status, 409);
    EXPECT_EQ(call("download", "GET", json::object(), {{"format", "lwo"}}).status, 409);

    answer({{"kind", "confirm"}});
    ASSERT_TRUE(awaitIdle());
    EXPECT_EQ(state["lastRun"]["status"], "built");
    EXPECT_EQ(state["shown"]["instances"], 0);
    EXPECT_EQ(state["lastRun"]["polygons"], 12 * 48);
    ASSERT_EQ(call("save", "POST").status, 200);
    Scene saved;
    std::string error;
    ASSERT_TRUE(readObject(dir + "/out.lwo", saved, error)) << error;
    const Layer &terrain = *saved.findLayer(0);
    std::vector<Position> source = testing::pointsInBuildOrder(*saved.findLayer(1));
    ASSERT_EQ(terrain.points.size(), 1681 + 12 * source.size());
    for (size_t clone = 0; clone < 12; ++clone) {
        const float *m = &matrices[clone * 12];
        for (size_t p = 0; p < source.size(); ++p) {
            const Position &s = source[p];
            const Position &built = terrain.points[1681 + clone * source.size() + p];
            double at[3];
            for (int r = 0; r < 3; ++r) at[r] = m[r * 4] * s.x + m[r * 4 + 1] * s.y + m[r * 4 + 2] * s.z + m[r * 4 + 3];
            EXPECT_NEAR(at[0], built.x, 1e-4) << clone << " " << p;
            EXPECT_NEAR(at[1], built.y, 1e-4) << clone << " " << p;
            EXPECT_NEAR(at[2], built.z, 1e-4) << clone << " " << p;
        }
    }
}

// With Instances on (--instances), the panel previews at once as instances, OK keeps them as
// instances, and Save and a .glb download write what `strewel --instances` writes for the same
// values; formats that cannot hold instances say so; Undo takes them away again.
struct InstancesFixture : ControllerFixture {
    void adjust(StudioSetup &setup) override {
        setup.output = dir + "/out.glb";
        setup.instances = true;
    }
};

TEST_F(InstancesFixture, OkKeepsInstancesAndSaveWritesTheProgramsInstancedGlb) {
    ASSERT_EQ(call("run", "POST").status, 202);
    ASSERT_TRUE(await([](const json &s) { return s["phase"] == "panel" && s["lastRun"]["status"] == "preview"; }));
    EXPECT_EQ(state["instancesOn"], true);
    EXPECT_EQ(state["shown"]["instances"], 30); // the default count, on screen as the panel opens
    // Past the point limit (1,000 here) as geometry, but instances add no points.
    answer({{"kind", "set"}, {"label", "Number of Clones"}, {"value", "500"}});
    ASSERT_TRUE(await([](const json &s) { return s["lastRun"]["status"] == "preview" && s["lastRun"]["clones"] == 500; }));
    EXPECT_EQ(state["shown"]["instances"], 500);
    EXPECT_EQ(state["shown"]["polygons"], inputPolygons);
    std::string program = dir + "/program.glb";
    ASSERT_TRUE(runProgram("-o " + program + " --instances --set \"Number of Clones=500\""));
    std::string expected = bytes(program);
    ASSERT_FALSE(expected.empty());
    // With the panel open, a download is the preview on screen.
    HttpReply preview = call("download", "GET", json::object(), {{"format", "glb"}});
    ASSERT_EQ(preview.status, 200);
    EXPECT_TRUE(preview.body == expected);
    answer({{"kind", "confirm"}});
    ASSERT_TRUE(awaitIdle());
    EXPECT_EQ(state["lastRun"]["status"], "built");
    EXPECT_EQ(state["keptInstances"], 500);
    EXPECT_EQ(state["shown"]["instances"], 500);
    ASSERT_EQ(call("save", "POST").status, 200);
    EXPECT_TRUE(bytes(dir + "/out.glb") == expected);
    HttpReply glb = call("download", "GET", json::object(), {{"format", "glb"}});
    ASSERT_EQ(glb.status, 200);
    EXPECT_TRUE(glb.body == expected);
    HttpReply lwo = call("download", "GET", json::object(), {{"format", "lwo"}});
    EXPECT_EQ(lwo.status, 500);
    EXPECT_NE(lwo.body.find("only a .glb holds"), std::string::npos) << lwo.body;

    ASSERT_EQ(call("undo", "POST").status, 202);
    ASSERT_TRUE(await([](const json &s) { return s["phase"] == "idle" && s["lastRun"]["status"] == "undone"; }));
    EXPECT_EQ(state["keptInstances"], 0);
    EXPECT_EQ(state["shown"]["instances"], 0);

    // Switched off in the panel, the preview is geometry again and OK builds it.
    ASSERT_EQ(call("run", "POST").status, 202);
    ASSERT_TRUE(await([](const json &s) { return s["phase"] == "panel" && s["lastRun"]["clones"] == 500; }));
    answer({{"kind", "set"}, {"label", "Number of Clones"}, {"value", "5"}});
    answer({{"kind", "instances"}, {"value", "0"}});
    size_t built = inputPolygons + 5 * 48;
    EXPECT_TRUE(await([built](const json &s) {
        return s["instancesOn"] == false && s["lastRun"]["status"] == "preview" && s["shown"]["instances"] == 0 &&
               s["shown"]["polygons"] == built;
    }));
}

// --instances-table beside an .lwo: Save writes the object and the table as the program does.
struct InstanceTableFixture : ControllerFixture {
    void adjust(StudioSetup &setup) override {
        setup.instances = true;
        setup.instancesTable = dir + "/out.csv";
    }
};

TEST_F(InstanceTableFixture, SaveWritesTheObjectAndTheTableAsTheProgramDoes) {
    ASSERT_EQ(call("run", "POST").status, 202);
    ASSERT_TRUE(await([](const json &s) { return s["phase"] == "panel" && s["lastRun"]["status"] == "preview"; }));
    answer({{"kind", "set"}, {"label", "Number of Clones"}, {"value", "40"}});
    ASSERT_TRUE(await([](const json &s) { return s["lastRun"]["status"] == "preview" && s["lastRun"]["clones"] == 40; }));
    answer({{"kind", "confirm"}});
    ASSERT_TRUE(awaitIdle());
    EXPECT_EQ(state["keptInstances"], 40);
    ASSERT_EQ(call("save", "POST").status, 200);
    ASSERT_TRUE(runProgram("-o " + dir + "/program.lwo --instances-table " + dir + "/program.csv --set \"Number of Clones=40\""));
    for (const char *kind : {".lwo", ".csv"}) {
        std::string expected = bytes(dir + "/program" + kind);
        ASSERT_FALSE(expected.empty()) << kind;
        EXPECT_TRUE(bytes(dir + "/out" + kind) == expected) << kind;
    }
}

// --preset and --set reach the panel as the program applies them: in order, when it first opens,
// and the next run opens as the command left it.
struct OpeningScriptFixture : ControllerFixture {
    void adjust(StudioSetup &setup) override {
        auto set = [](const std::string &label, const std::string &value) {
            return PanelAction{PanelAction::Kind::Set, label, value};
        };
        setup.openingScript = {set("Number of Clones", "9"), set("Random Seed", "77")};
    }
};

TEST_F(OpeningScriptFixture, TheCommandLinesValuesOpenTheFirstPanel) {
    ASSERT_EQ(call("run", "POST").status, 202);
    ASSERT_TRUE(awaitPanel());
    EXPECT_EQ(panelValue("Number of Clones"), "9");
    EXPECT_EQ(panelValue("Random Seed"), "77");
    answer({{"kind", "set"}, {"label", "Number of Clones"}, {"value", "4"}});
    ASSERT_TRUE(await([](const json &s) { return s["phase"] == "panel" && s["estimate"]["clones"] == 4; }));
    answer({{"kind", "confirm"}});
    ASSERT_TRUE(awaitIdle());
    EXPECT_EQ(state["lastRun"]["clones"], 4);
    ASSERT_EQ(call("run", "POST").status, 202);
    ASSERT_TRUE(awaitPanel());
    EXPECT_EQ(panelValue("Number of Clones"), "4");
    EXPECT_EQ(state["refusal"], "");
}

TEST_F(OpeningScriptFixture, CancelLeavesTheCommandLinesValuesForTheNextPanel) {
    ASSERT_EQ(call("run", "POST").status, 202);
    ASSERT_TRUE(awaitPanel());
    json opened = state["panel"];
    answer({{"kind", "set"}, {"label", "Number of Clones"}, {"value", "4"}});
    ASSERT_TRUE(await([](const json &s) { return s["lastRun"]["status"] == "preview" && s["lastRun"]["clones"] == 4; }));
    answer({{"kind", "cancel"}});
    ASSERT_TRUE(awaitIdle());
    ASSERT_EQ(call("run", "POST").status, 202);
    ASSERT_TRUE(awaitPanel());
    EXPECT_EQ(state["panel"], opened);
    EXPECT_EQ(panelValue("Number of Clones"), "9");
}

// Values whose placement would take hours: the previews are given up (one by Abandon, one by
// Cancel), and the runs that put the values back after Cancel end before placement, so the studio
// is idle again at once and the next panel opens with them.
struct HopelessOpeningFixture : ControllerFixture {
    void adjust(StudioSetup &setup) override {
        setup.maxTries = UINT64_MAX;
        setup.openingScript = {PanelAction{PanelAction::Kind::Set, "Number of Clones", "12"},
                               PanelAction{PanelAction::Kind::Set, "Distribution", "100000"},
                               PanelAction{PanelAction::Kind::Set, "Iterations", "2147483647"}};
    }
    void openAndAbandon() {
        ASSERT_EQ(call("run", "POST").status, 202);
        ASSERT_TRUE(await([](const json &s) { return s["previewing"] == true; }));
        ASSERT_EQ(call("abandon", "POST").status, 202);
        ASSERT_TRUE(awaitPanel());
        EXPECT_EQ(state["lastRun"]["status"], "abandoned");
    }
};

TEST_F(HopelessOpeningFixture, CancelDuringAHopelessPreviewPutsTheValuesBackWithoutPlacing) {
    openAndAbandon();
    answer({{"kind", "set"}, {"label", "Iterations"}, {"value", "2147483646"}});
    ASSERT_TRUE(await([](const json &s) { return s["previewing"] == true; }));
    answer({{"kind", "cancel"}});
    ASSERT_TRUE(awaitIdle());
    EXPECT_EQ(state["lastRun"]["status"], "cancelled");
    openAndAbandon();
    EXPECT_EQ(panelValue("Iterations"), "2147483647");
    EXPECT_EQ(panelValue("Distribution"), "100000");
}

// strewel studio --placement even: the state says which placement, the page's answer
// {"kind": "placement", ...} switches it for the next preview, and the page's presets keep it.
struct EvenPlacementFixture : ControllerFixture {
    void adjust(StudioSetup &setup) override { setup.placement.even = true; }
    bool previewWith(const std::string &prefix) {
        return await([&](const json &s) {
            return s["lastRun"]["status"] == "preview" && !s["previewing"] &&
                   s["lastRun"]["summary"].get<std::string>().rfind(prefix, 0) == 0;
        });
    }
};

TEST_F(EvenPlacementFixture, TheAnswerSwitchesTheNextPreviewAndTheStateSaysWhich) {
    EXPECT_EQ(json::parse(studio->waitForState(0, 0))["placement"]["kind"], "even");
    ASSERT_EQ(call("run", "POST").status, 202);
    ASSERT_TRUE(await([](const json &s) { return s["phase"] == "panel"; }));
    ASSERT_EQ(call("panel", "POST", {{"kind", "set"}, {"label", "Number of Clones"}, {"value", "6"}}).status, 202);
    ASSERT_TRUE(previewWith("even placement: placed 6 of 6 clones"));

    ASSERT_EQ(call("panel", "POST", {{"kind", "placement"}, {"value", "classic"}}).status, 202);
    ASSERT_TRUE(previewWith("placed 6 of 6 clones; spacing"));
    EXPECT_EQ(state["placement"]["kind"], "classic");

    ASSERT_EQ(call("panel", "POST", {{"kind", "placement"}, {"value", "even"}, {"minDistance", 50}}).status, 202);
    ASSERT_TRUE(previewWith("even placement: placed"));
    EXPECT_EQ(state["placement"]["minDistance"], 50.0);

    for (const json &bad : {json{{"kind", "placement"}}, json{{"kind", "placement"}, {"value", "random"}},
                            json{{"kind", "placement"}, {"value", "even"}, {"minDistance", -1}},
                            json{{"kind", "placement"}, {"value", "classic"}, {"minDistance", 2}}})
        EXPECT_EQ(call("panel", "POST", bad).status, 400) << bad.dump();

    // A preset saved now keeps the even placement; loaded back after a switch, it brings it back.
    ASSERT_EQ(call("preset", "POST", {{"action", "save"}, {"name", "spread"}}).status, 200);
    std::ifstream saved(dir + "/spread.json");
    std::stringstream text;
    text << saved.rdbuf();
    EXPECT_NE(text.str().find("\"placement\": \"even\""), std::string::npos) << text.str();
    ASSERT_EQ(call("panel", "POST", {{"kind", "placement"}, {"value", "classic"}}).status, 202);
    ASSERT_TRUE(previewWith("placed 6 of 6 clones; spacing"));
    ASSERT_EQ(call("preset", "POST", {{"action", "load"}, {"name", "spread"}}).status, 200);
    ASSERT_TRUE(await([](const json &s) { return s["placement"]["kind"] == "even"; }));
}

// Placement's worst case is held to its limit as the points are: asked first, allowed knowingly.
struct TriesLimitFixture : ControllerFixture {
    void adjust(StudioSetup &setup) override {
        setup.maxPoints = 1000000;
        setup.maxTries = 100; // 30 clones x (15 + 1) tries: 480
    }
};

TEST_F(TriesLimitFixture, APlacementAboveTheLimitGoesAheadOnlyWhenConfirmedKnowingly) {
    ASSERT_EQ(call("run", "POST").status, 202);
    ASSERT_TRUE(awaitPanel());
    answer({{"kind", "confirm"}});
    ASSERT_TRUE(await([](const json &s) { return s["phase"] == "panel" && s["refusal"] != ""; }));
    EXPECT_NE(state["refusal"].get<std::string>().find("up to 480 candidates"), std::string::npos) << state["refusal"];
    EXPECT_EQ(state["overLimit"], true);
    answer({{"kind", "confirm"}, {"force", true}});
    ASSERT_TRUE(awaitIdle());
    EXPECT_EQ(state["lastRun"]["status"], "built");
}

// A label far longer than any is refused at once and kept nowhere.
TEST_F(ControllerFixture, AHugeLabelIsRefusedAndNotKept) {
    ASSERT_EQ(call("run", "POST").status, 202);
    ASSERT_TRUE(awaitPanel());
    HttpReply reply = call("panel", "POST", {{"kind", "set"}, {"label", std::string(1 << 20, 'x')}, {"value", "1"}});
    EXPECT_EQ(reply.status, 400);
    EXPECT_LT(reply.body.size(), 200u) << reply.body.substr(0, 200);
    answer({{"kind", "set"}, {"label", "Number of Clones"}, {"value", "4"}});
    ASSERT_TRUE(await([](const json &s) { return s["estimate"]["clones"] == 4; }));
    EXPECT_TRUE(state["rejected"].empty()) << state["rejected"].dump().substr(0, 200);
    answer({{"kind", "cancel"}});
    ASSERT_TRUE(awaitIdle());
}

} // namespace
} // namespace strewel::studio
