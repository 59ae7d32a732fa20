// The host's interactive panel and its abandon request, with the real plug-in loaded: the
// answers arrive one at a time as a user gives them, and an abandoned build leaves the object
// exactly as it was.
#include "host/loader/plugin_module.h"
#include "host/session/host_session.h"
#include "tests/host/host_test_util.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <thread>

namespace strewel::testing {
namespace {

PanelAnswer set(const std::string &label, const std::string &value) {
    return {PanelAnswer::Kind::Set, label, value};
}
PanelAnswer press(const std::string &label) { return {PanelAnswer::Kind::Press, label, ""}; }
PanelAnswer confirm() { return {PanelAnswer::Kind::Confirm, "", ""}; }
PanelAnswer cancel() { return {PanelAnswer::Kind::Cancel, "", ""}; }

// A user who gives the listed answers in turn (and cancels when they run out), noting every form
// and refusal shown to them.
struct ScriptedUser {
    std::deque<PanelAnswer> answers;
    std::vector<PanelView> forms;
    std::vector<std::string> refusals;

    PanelAnswer operator()(const PanelView &form, const std::string &refusal) {
        forms.push_back(form);
        refusals.push_back(refusal);
        if (answers.empty()) return cancel();
        PanelAnswer next = answers.front();
        answers.pop_front();
        return next;
    }
};

struct InteractiveFixture : ::testing::Test {
    Scene scene;
    std::unique_ptr<PluginModule> module;

    void SetUp() override {
        addQuadGrid(scene, 0, 8, 8, 1.0);
        addCube(scene, 1, 0.1);
        selectAll(scene, {0});
        std::string error;
        module = PluginModule::load(pluginPath(), error);
        ASSERT_TRUE(module) << error;
    }

    // Runs the command once with `user` answering the panel; `user` is kept by reference.
    int run(HostSession &host, ScriptedUser &user) {
        host.panelUser = [&user](const PanelView &form, const std::string &refusal) { return user(form, refusal); };
        return host.run(*module);
    }
};

std::string valueOf(const PanelView &form, const std::string &label) {
    const PanelControlView *c = form.find(label);
    return c ? c->valueText : "<missing>";
}

TEST_F(InteractiveFixture, AnswersAreAppliedOneAtATimeAndTheFormShowsTheirEffect) {
    HostSession host(scene);
    ScriptedUser user;
    user.answers = {set("Number of Clones", "7"), set("Y", "50"), press("Zero Angles"), set("Iterations", "many"),
                    confirm()};
    ASSERT_EQ(run(host, user), 0);

    ASSERT_EQ(user.forms.size(), 5u);
    EXPECT_EQ(valueOf(user.forms[0], "Number of Clones"), "30");
    EXPECT_EQ(user.refusals[0], "");
    EXPECT_EQ(valueOf(user.forms[1], "Number of Clones"), "7");
    // A greyed control is refused with the batch script's words, and nothing changes.
    EXPECT_EQ(user.refusals[2],
              "\"Y\" is greyed out until \"Independent Sizes\" is on (Size axes are linked) and cannot be set to \"50\"");
    EXPECT_EQ(valueOf(user.forms[2], "Y"), "25");
    // The button's action ran before the next question: the form shows the zeroed angles.
    EXPECT_EQ(valueOf(user.forms[2], "H Max"), "9.999705");
    EXPECT_EQ(valueOf(user.forms[3], "H Max"), "0");
    EXPECT_EQ(valueOf(user.forms[3], "B Min"), "0");
    EXPECT_EQ(user.refusals[4], "\"Iterations\" takes a whole number; \"many\" is not one");

    EXPECT_TRUE(host.lastEdit.kept);
    EXPECT_EQ(host.lastEdit.polygonsAdded, 7u * 6u);
    EXPECT_EQ(valueOf(host.panelAtClose, "Number of Clones"), "7");
    EXPECT_EQ(host.panelError, "");
}

TEST_F(InteractiveFixture, TheNextRunOpensWithTheValuesConfirmedLast) {
    ScriptedUser first;
    first.answers = {set("Number of Clones", "4"), set("Size Variations", "40"), confirm()};
    {
        HostSession host(scene);
        ASSERT_EQ(run(host, first), 0);
    }
    ScriptedUser second; // cancels at once
    HostSession host(scene);
    ASSERT_EQ(run(host, second), 0);
    ASSERT_EQ(second.forms.size(), 1u);
    EXPECT_EQ(valueOf(second.forms[0], "Number of Clones"), "4");
    EXPECT_EQ(valueOf(second.forms[0], "Size Variations"), "40");
    EXPECT_EQ(host.lastEdit.polygonsAdded, 0u);
}

TEST_F(InteractiveFixture, ARefusedConfirmKeepsThePanelOpenAndACancelChangesNothing) {
    std::string before = dumpScene(scene);
    HostSession host(scene);
    host.beforeConfirm = [](const PanelView &form, std::string &reason) {
        if (form.find("Number of Clones")->valueText == "30") return true;
        reason = "only 30 will do";
        return false;
    };
    ScriptedUser user;
    user.answers = {set("Number of Clones", "3000"), confirm(), press("Reset Values"), cancel()};
    ASSERT_EQ(run(host, user), 0);
    ASSERT_EQ(user.forms.size(), 4u);
    EXPECT_EQ(user.refusals[2], "only 30 will do");
    EXPECT_EQ(valueOf(user.forms[3], "Number of Clones"), "30");
    EXPECT_EQ(dumpScene(scene), before);
    EXPECT_TRUE(host.panelAtClose.controls.empty());
}

// The abandon request comes from another thread while the build is under way: here the
// "Hello" monitor's first step starts that thread and waits for it, so the moment is certain.
TEST_F(InteractiveFixture, AnAbandonedBuildLeavesTheObjectAsItWas) {
    std::string before = dumpScene(scene);
    HostSession host(scene);
    // A host without the run control: the command cannot learn of the request and builds on.
    host.offerRunControl = false;
    bool requested = false;
    size_t stepsAfter = 0;
    host.onMonitor = [&](const MonitorEvent &e) {
        if (e.title != "Hello" || e.kind != MonitorEvent::Kind::Step) return;
        if (requested) ++stepsAfter;
        if (requested || e.progress < 3) return;
        std::thread other([&] { host.requestAbandon(); });
        other.join();
        requested = true;
    };
    ScriptedUser user;
    user.answers = {set("Number of Clones", "20"), confirm()};
    ASSERT_EQ(run(host, user), 0);

    ASSERT_TRUE(requested);
    EXPECT_GT(stepsAfter, 0u); // the command went on calling the host, which applied nothing more
    EXPECT_TRUE(host.lastEdit.ended);
    EXPECT_TRUE(host.lastEdit.abandoned);
    EXPECT_FALSE(host.lastEdit.kept);
    EXPECT_EQ(host.lastEdit.doneCode, EDERR_USERABORT);
    EXPECT_EQ(dumpScene(scene), before);
    EXPECT_TRUE(host.messages.empty());

    // The request lasts for one run only.
    ScriptedUser again;
    again.answers = {set("Number of Clones", "2"), confirm()};
    ASSERT_EQ(run(host, again), 0);
    EXPECT_TRUE(host.lastEdit.kept);
    EXPECT_FALSE(host.lastEdit.abandoned);
    EXPECT_EQ(host.lastEdit.polygonsAdded, 2u * 6u);
}

// A run whose placement would take hours (the widest spacing, the largest iteration count) is
// given up from another thread part way into a clone's tries; through the run control the
// command learns of it there and ends at once, the object as it was and nothing said. The same
// run with the run control offered and not abandoned is the run without it, to the last point.
TEST_F(InteractiveFixture, AHostThatGivesARunUpStopsItInPlacementsTries) {
    std::string before = dumpScene(scene);
    HostSession host(scene);
    std::thread giveUp;
    host.onMonitor = [&](const MonitorEvent &e) {
        if (e.title != "Please wait" || e.kind != MonitorEvent::Kind::Step || giveUp.joinable()) return;
        giveUp = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            host.requestAbandon();
        });
    };
    ScriptedUser user;
    user.answers = {set("Number of Clones", "2"), set("Distribution", "100000"), set("Iterations", "2147483647"),
                    confirm()};
    auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(run(host, user), 0);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(giveUp.joinable());
    giveUp.join();
    EXPECT_LT(seconds, 2.0);
    EXPECT_TRUE(host.lastEdit.ended);
    EXPECT_TRUE(host.lastEdit.abandoned);
    EXPECT_EQ(host.lastEdit.doneCode, EDERR_USERABORT);
    EXPECT_EQ(dumpScene(scene), before);
    EXPECT_TRUE(host.messages.empty());

    std::string results[2];
    for (bool offered : {false, true}) {
        Scene copy = scene;
        HostSession again(copy);
        again.offerRunControl = offered;
        ScriptedUser plain;
        plain.answers = {set("Number of Clones", "40"), set("Iterations", "50000"), confirm()};
        again.panelUser = [&plain](const PanelView &form, const std::string &refusal) { return plain(form, refusal); };
        ASSERT_EQ(again.run(*module), 0);
        EXPECT_TRUE(again.lastEdit.kept);
        results[offered] = dumpScene(copy);
    }
    EXPECT_EQ(results[0], results[1]);
}

// Seen from the plug-in's side: once abandoned, additions give null, scans end at once with the
// abort code, and done() undoes everything even when asked to keep it.
TEST(AbandonedEdit, OperationsApplyNothingAndDoneUndoes) {
    Scene scene;
    addQuadGrid(scene, 0, 2, 2, 1.0);
    addCube(scene, 1, 0.5);
    std::string before = dumpScene(scene);
    HostSession host(scene);
    MeshEditOp *op = beginOn(host);
    ASSERT_NE(op, nullptr);
    double xyz[3] = {1, 2, 3};
    LWPntID kept = op->addPoint(op->state, xyz);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(host.abandonRequested(), false);

    std::thread([&] { host.requestAbandon(); }).join();
    EXPECT_EQ(host.abandonRequested(), true);
    EXPECT_EQ(op->addPoint(op->state, xyz), nullptr);
    LWPntID pts[3] = {kept, kept, kept};
    EXPECT_EQ(op->addPoly(op->state, LWPOLTYPE_FACE, nullptr, nullptr, 3, pts), nullptr);
    float weight = 0.5f;
    EXPECT_NE(op->pntVMap(op->state, kept, LWVMAP_WGHT, "w", 1, &weight), EDERR_NONE);
    auto count = [](void *n, const EDPolygonInfo *) {
        ++*static_cast<int *>(n);
        return EDError(EDERR_NONE);
    };
    int visited = 0;
    EXPECT_EQ(op->polyScan(op->state, count, &visited, OPLYR_FG), EDERR_USERABORT);
    EXPECT_EQ(visited, 0);
    op->done(op->state, EDERR_NONE, 0);

    EXPECT_TRUE(host.lastEdit.abandoned);
    EXPECT_FALSE(host.lastEdit.kept);
    EXPECT_EQ(host.lastEdit.doneCode, EDERR_USERABORT);
    EXPECT_EQ(dumpScene(scene), before);
}

} // namespace
} // namespace strewel::testing
