// Whole runs of the loaded plug-in on the clone scene: what the clones are
// made of, where their map values go, and that a seed fixes the result.
#include "host/loader/plugin_module.h"
#include "host/session/host_session.h"
#include "tests/plugin/clone/clone_scene.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace {

using namespace strewel;
using namespace clone_scene;

struct CloneRunTest : ::testing::Test {
    std::unique_ptr<PluginModule> module;

    void SetUp() override {
        std::string error;
        module = PluginModule::load(strewel::testing::pluginPath(), error);
        ASSERT_NE(module, nullptr) << error;
    }

    // Runs the command on the scene (the clone scene unless the caller built one): the defaults,
    // then the given edits.
    void run(Scene &scene, std::vector<PanelAction> edits = {}) {
        if (scene.layers.empty()) build(scene);
        HostSession session(scene);
        session.panelScript.actions.push_back({PanelAction::Kind::Press, "Reset Values", ""});
        for (const PanelAction &edit : edits) session.panelScript.actions.push_back(edit);
        ASSERT_EQ(session.run(*module), 0);
        ASSERT_EQ(session.panelError, "");
        ASSERT_TRUE(session.messages.empty()) << session.messages[0].line1;
        ASSERT_TRUE(session.lastEdit.kept);
    }
};

PanelAction set(const std::string &label, const std::string &value) {
    return {PanelAction::Kind::Set, label, value};
}

// One clone as found in the foreground: its points in build order and its polygons in scan order.
struct Clone {
    std::map<uint32_t, uint32_t> pointOf; // background point -> clone point
    std::vector<uint32_t> polygons;
};

const size_t groundPoints = 25; // the 4 x 4 grid
const size_t groundPolygons = 16;

// Reads clone k back, checking on the way that its polygons copy the background's one for one:
// same type, same surface, and a vertex mapping that sends each background point to one clone
// point of its own.
Clone readClone(const Scene &scene, size_t k) {
    const Layer &bg = *scene.findLayer(1);
    const Layer &fg = *scene.findLayer(0);
    Clone clone;
    std::set<uint32_t> used;
    for (size_t q = 0; q < polygonCount; ++q) {
        uint32_t index = uint32_t(groundPolygons + k * polygonCount + q);
        const Polygon &made = fg.polygons[index];
        const Polygon &from = bg.polygons[q];
        EXPECT_EQ(made.type, from.type) << "clone " << k << " polygon " << q;
        EXPECT_EQ(made.surface, from.surface) << "clone " << k << " polygon " << q;
        EXPECT_EQ(made.pointCount, from.pointCount) << "clone " << k << " polygon " << q;
        for (uint32_t v = 0; v < from.pointCount && v < made.pointCount; ++v) {
            uint32_t b = bg.pointsOf(from)[v], c = fg.pointsOf(made)[v];
            auto [it, fresh] = clone.pointOf.emplace(b, c);
            EXPECT_EQ(it->second, c) << "clone " << k << ": point " << b << " built twice";
            if (fresh) {
                EXPECT_TRUE(used.insert(c).second) << "clone " << k << ": point " << c << " reused";
            }
        }
        clone.polygons.push_back(index);
    }
    return clone;
}

Position minus(const Position &a, const Position &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

double length(const Position &p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }

TEST_F(CloneRunTest, DefaultRunBuildsThirtyFullCopiesWithTheirMapValues) {
    Scene scene;
    run(scene);
    const Layer &bg = *scene.findLayer(1);
    const Layer &fg = *scene.findLayer(0);
    const size_t clones = 30;
    ASSERT_EQ(fg.points.size(), groundPoints + clones * builtOrder.size());
    ASSERT_EQ(fg.polygons.size(), groundPolygons + clones * polygonCount);

    const VMap *uvIn = bg.findVMap(LWVMAP_TXUV, "UV");
    const VMap *uvOut = fg.findVMap(LWVMAP_TXUV, "UV");
    const VMap *weightOut = fg.findVMap(LWVMAP_WGHT, "Weight");
    const VMap *bendOut = fg.findVMap(LWVMAP_MORF, "Bend");
    const VMap *twistOut = fg.findVMap(LWVMAP_MORF, "Twist");
    const VMap *creaseOut = fg.findVMap(LWVMAP_MNVW, "Crease");
    const VMap *poseIn = bg.findVMap(LWVMAP_SPOT, "Pose");
    const VMap *poseOut = fg.findVMap(LWVMAP_SPOT, "Pose");
    ASSERT_TRUE(uvOut && weightOut && bendOut && twistOut && creaseOut && poseOut);
    EXPECT_EQ(uvOut->entryCount(), clones * 4);
    EXPECT_EQ(weightOut->entryCount(), clones);
    EXPECT_EQ(bendOut->entryCount(), clones * 3);
    EXPECT_EQ(twistOut->entryCount(), clones);
    EXPECT_EQ(creaseOut->entryCount(), clones);
    EXPECT_EQ(poseOut->entryCount(), clones * 2);

    std::set<std::pair<double, double>> standing;
    for (size_t k = 0; k < clones; ++k) {
        SCOPED_TRACE("clone " + std::to_string(k));
        Clone clone = readClone(scene, k);
        ASSERT_EQ(clone.pointOf.size(), builtOrder.size()); // P6 is in no polygon
        for (size_t i = 0; i < builtOrder.size(); ++i)
            EXPECT_EQ(clone.pointOf[builtOrder[i]], groundPoints + k * builtOrder.size() + i);

        // The background's origin lands on the placement, a point of the ground.
        const Position &anchor = fg.points[clone.pointOf[P0]];
        EXPECT_GE(anchor.x, -1e-9);
        EXPECT_LE(anchor.x, 4.0 + 1e-9);
        EXPECT_NEAR(anchor.y, 0.0, 1e-9);
        standing.insert({anchor.x, anchor.z});

        // Each Bend offset equals its point's own position in the background, so the clone's
        // offset must be that point's offset from the anchor: turned and scaled, not translated.
        for (uint32_t b : bendPoints) {
            const float *offset = bendOut->get(clone.pointOf[b]);
            ASSERT_NE(offset, nullptr);
            Position want = minus(fg.points[clone.pointOf[b]], anchor);
            EXPECT_NEAR(offset[0], want.x, 1e-5);
            EXPECT_NEAR(offset[1], want.y, 1e-5);
            EXPECT_NEAR(offset[2], want.z, 1e-5);
            EXPECT_NE(offset[0], float(bg.points[b].x)); // turned by the clone's random rotation
        }

        // Values copied as they are, and only where the background has them.
        for (uint32_t b : builtOrder) {
            uint32_t c = clone.pointOf[b];
            const float *uv = uvIn->get(b);
            ASSERT_EQ(uv != nullptr, uvOut->get(c) != nullptr) << "point " << b;
            if (uv) {
                EXPECT_EQ(uvOut->get(c)[0], uv[0]);
                EXPECT_EQ(uvOut->get(c)[1], uv[1]);
            }
            const float *pose = poseIn->get(b);
            ASSERT_EQ(pose != nullptr, poseOut->get(c) != nullptr) << "point " << b;
            for (int d = 0; pose && d < 3; ++d) EXPECT_EQ(poseOut->get(c)[d], pose[d]) << "point " << b;
        }
        EXPECT_EQ(*weightOut->get(clone.pointOf[P1]), 0.625f);
        EXPECT_EQ(*creaseOut->get(clone.pointOf[P4]), 0.375f);
        // Twist is scaled like the points: P1 lies 0.5 from the origin.
        const float *twist = twistOut->get(clone.pointOf[P2]);
        ASSERT_NE(twist, nullptr);
        double scale = length(minus(fg.points[clone.pointOf[P1]], anchor)) / 0.5;
        EXPECT_NEAR(length(Position{twist[0], twist[1], twist[2]}), scale * std::sqrt(0.875), 1e-5);
    }
    EXPECT_EQ(standing.size(), clones);
}

TEST_F(CloneRunTest, AutoMorphMapsSendEachClonesOffsetsToOneSuffixedMap) {
    Scene scene;
    run(scene, {set("Auto morph maps", "3")});
    const Layer &fg = *scene.findLayer(0);
    EXPECT_EQ(fg.findVMap(LWVMAP_MORF, "Bend"), nullptr);
    EXPECT_EQ(fg.findVMap(LWVMAP_MORF, "Twist"), nullptr);
    std::set<int> suffixes;
    for (size_t k = 0; k < 30; ++k) {
        Clone clone = readClone(scene, k);
        int bendSuffix = 0, twistSuffix = 0;
        for (int s = 1; s <= 4; ++s) {
            const VMap *bend = fg.findVMap(LWVMAP_MORF, "Bend" + std::to_string(s));
            const VMap *twist = fg.findVMap(LWVMAP_MORF, "Twist" + std::to_string(s));
            if (bend && bend->get(clone.pointOf[P1])) {
                EXPECT_EQ(bendSuffix, 0) << "clone " << k << " in two Bend maps";
                bendSuffix = s;
                EXPECT_NE(bend->get(clone.pointOf[P2]), nullptr);
                EXPECT_NE(bend->get(clone.pointOf[P5]), nullptr);
            }
            if (twist && twist->get(clone.pointOf[P2])) twistSuffix = s;
        }
        EXPECT_NE(bendSuffix, 0) << "clone " << k;
        EXPECT_EQ(twistSuffix, bendSuffix) << "clone " << k;
        suffixes.insert(bendSuffix);
    }
    EXPECT_GE(suffixes.size(), 3u); // suffixes 1 to 4, the two ends half as likely
    EXPECT_EQ(fg.findVMap(LWVMAP_MORF, "Bend5"), nullptr);
}

// With a size weight map, a clone grows by its polygon's mean weight times the influence, plus 1;
// negative weights count half. Unturned and unvaried here, so the factor shows in the clone's
// extent directly.
TEST_F(CloneRunTest, SizeWeightMapScalesEachCloneByItsPolygonsWeight) {
    struct Case {
        float weight;
        double factor;
    };
    for (const Case &c : {Case{0.4f, 1.2}, Case{-0.4f, 0.9}}) {
        SCOPED_TRACE(c.weight);
        Scene scene;
        build(scene);
        VMap &lush = scene.findLayer(0)->vmap(LWVMAP_WGHT, "Lush", 1);
        for (uint32_t p = 0; p < groundPoints; ++p) lush.set(p, &c.weight);
        run(scene, {set("Size Variations", "0"), {PanelAction::Kind::Press, "Zero Angles", ""},
                    set("Aligh with normals", "0"), set("Size WeightMap", "Lush"),
                    set("Size WeightMap Influence", "50")});
        const Layer &fg = *scene.findLayer(0);
        for (size_t k = 0; k < 30; ++k) {
            Clone clone = readClone(scene, k);
            const Position &anchor = fg.points[clone.pointOf[P0]];
            for (uint32_t b : builtOrder) {
                Position want = scene.findLayer(1)->points[b];
                Position got = minus(fg.points[clone.pointOf[b]], anchor);
                EXPECT_NEAR(got.x, want.x * c.factor, 1e-6) << "clone " << k << " point " << b;
                EXPECT_NEAR(got.y, want.y * c.factor, 1e-6) << "clone " << k << " point " << b;
                EXPECT_NEAR(got.z, want.z * c.factor, 1e-6) << "clone " << k << " point " << b;
            }
        }
    }
}

bool samePoints(const Layer &a, const Layer &b) {
    if (a.points.size() != b.points.size()) return false;
    for (size_t i = 0; i < a.points.size(); ++i)
        if (std::memcmp(&a.points[i], &b.points[i], sizeof(Position)) != 0) return false;
    return true;
}

TEST_F(CloneRunTest, ASeedFixesEveryCloneToTheBit) {
    const std::vector<PanelAction> busy = {set("Jitter Cloned points", "0.1"), set("Independent Sizes", "1"),
                                           set("Auto morph maps", "2")};
    Scene first, again, otherSeed;
    run(first, busy);
    run(again, busy);
    std::vector<PanelAction> reseeded = busy;
    reseeded.push_back(set("Random Seed", "26"));
    run(otherSeed, reseeded);
    EXPECT_TRUE(samePoints(*first.findLayer(0), *again.findLayer(0)));
    EXPECT_FALSE(samePoints(*first.findLayer(0), *otherSeed.findLayer(0)));
    ASSERT_EQ(first.findLayer(0)->vmaps.size(), again.findLayer(0)->vmaps.size());
    for (size_t m = 0; m < first.findLayer(0)->vmaps.size(); ++m) {
        const VMap &a = first.findLayer(0)->vmaps[m], &b = again.findLayer(0)->vmaps[m];
        EXPECT_EQ(a.name, b.name);
        ASSERT_EQ(a.entryCount(), b.entryCount());
        for (size_t e = 0; e < a.entryCount(); ++e)
            EXPECT_EQ(std::memcmp(a.entryValues(e), b.entryValues(e), sizeof(float) * size_t(a.dimension)), 0);
    }
}

// The host may be told what a run will add (the program tells it from its budget estimate): the
// layer is then sized once, before the build, and the clones come out exactly as without it,
// whether the estimate is right, too small or far too large. A right one moves no array.
TEST_F(CloneRunTest, ALayerSizedAheadGetsTheSameClonesAndMovesNoArray) {
    const std::vector<PanelAction> busy = {set("Jitter Cloned points", "0.1"), set("Independent Sizes", "1")};
    Scene plain;
    run(plain, busy);
    const Layer &want = *plain.findLayer(0);

    Scene background;
    build(background);
    const Layer &rock = *background.findLayer(1);
    const uint64_t clones = 30; // the default count
    struct Case {
        const char *name;
        uint64_t scale; // the estimate as clones times this over 2
        bool exact;
    };
    const Case cases[] = {{"right", 2, true}, {"half", 1, false}, {"ten times", 20, false}, {"none", 0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        build(scene);
        AdditionEstimate estimate;
        // The built points only (P6 is in no polygon), and each map's values on them.
        estimate.points = clones * (rock.points.size() - 1) * c.scale / 2;
        estimate.polygons = clones * rock.polygons.size() * c.scale / 2;
        estimate.corners = clones * rock.polyPoints.size() * c.scale / 2;
        for (const VMap &map : rock.vmaps)
            estimate.mapValues.push_back({map.type, map.name, clones * map.entryCount() * c.scale / 2});

        HostSession session(scene);
        session.panelScript.actions.push_back({PanelAction::Kind::Press, "Reset Values", ""});
        for (const PanelAction &edit : busy) session.panelScript.actions.push_back(edit);
        const void *points = nullptr, *polygons = nullptr, *corners = nullptr;
        session.beforeConfirm = [&](const PanelView &, std::string &) {
            session.expectAdditions(estimate);
            const Layer &l = *scene.findLayer(0);
            points = l.points.data();
            polygons = l.polygons.data();
            corners = l.polyPoints.data();
            return true;
        };
        ASSERT_EQ(session.run(*module), 0);
        ASSERT_TRUE(session.lastEdit.kept);

        const Layer &got = *scene.findLayer(0);
        EXPECT_TRUE(samePoints(got, want));
        ASSERT_EQ(got.polygons.size(), want.polygons.size());
        for (size_t i = 0; i < got.polygons.size(); ++i) {
            EXPECT_EQ(got.polygons[i].type, want.polygons[i].type);
            EXPECT_EQ(got.polygons[i].surface, want.polygons[i].surface);
            EXPECT_EQ(got.polygons[i].firstPoint, want.polygons[i].firstPoint);
            EXPECT_EQ(got.polygons[i].pointCount, want.polygons[i].pointCount);
        }
        EXPECT_EQ(got.polyPoints, want.polyPoints);
        ASSERT_EQ(got.vmaps.size(), want.vmaps.size());
        for (size_t m = 0; m < got.vmaps.size(); ++m) {
            const VMap &a = got.vmaps[m], &b = want.vmaps[m];
            EXPECT_EQ(a.name, b.name);
            ASSERT_EQ(a.entryCount(), b.entryCount());
            for (size_t e = 0; e < a.entryCount(); ++e) {
                EXPECT_EQ(a.entryPoint(e), b.entryPoint(e));
                EXPECT_EQ(std::memcmp(a.entryValues(e), b.entryValues(e), sizeof(float) * size_t(a.dimension)), 0);
            }
        }
        if (c.exact) {
            EXPECT_EQ(got.points.data(), points);
            EXPECT_EQ(got.polygons.data(), polygons);
            EXPECT_EQ(got.polyPoints.data(), corners);
        }
    }
}

} // namespace
