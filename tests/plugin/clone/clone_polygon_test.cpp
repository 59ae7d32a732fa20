// The builder driven directly on an in-memory scene: one clone, built through
// the host's background scan, then read back from the scene.
#include "plugin/clone/clone_polygon.h"

#include "host/session/host_session.h"
#include "plugin/clone/clone_params.h"
#include "plugin/clone/prepare_clone.h"
#include "plugin/clone/vmap_catalog.h"
#include "plugin/placement/clone_placement.h"
#include "plugin/placement/random_source.h"
#include "plugin/settings/clone_settings.h"
#include "plugin/shell/host_binding.h"
#include "plugin/shell/out_of_memory.h"
#include "tests/plugin/clone/clone_scene.h"

#include <gtest/gtest.h>

#include <new>

namespace {

using namespace strewel;
using clone_scene::builtOrder;

struct CloneBuilderTest : ::testing::Test {
    Scene scene;
    std::unique_ptr<HostSession> session;
    CloneSettings settings;
    ClonePlacement placement;
    size_t firstNewPoint = 0;
    const LWObjectFuncs *objects = nullptr;
    MeshEditOp *edit = nullptr;

    void SetUp() override {
        clone_scene::build(scene);
        firstNewPoint = scene.layer(0).points.size();
        session = std::make_unique<HostSession>(scene);
        session->makeCurrent();
        bindHost(HostSession::globalLookup);
        objects = static_cast<const LWObjectFuncs *>(
            HostSession::globalLookup(LWOBJECTFUNCS_GLOBAL, GLOBALSERVICE_ROLE_NONE));
        ASSERT_NE(objects, nullptr);
        vmapCatalog.txuv = buildVMapNameList(objects, LWVMAP_TXUV);
        vmapCatalog.wght = buildVMapNameList(objects, LWVMAP_WGHT);
        vmapCatalog.morf = buildVMapNameList(objects, LWVMAP_MORF);
        vmapCatalog.mnvw = buildVMapNameList(objects, LWVMAP_MNVW);
        vmapCatalog.spot = buildVMapNameList(objects, LWVMAP_SPOT);
        beginEdit();
        ASSERT_NE(edit, nullptr);

        // An unturned, unscaled clone at the origin, so each point is its background point times
        // its jitter factor.
        settings.headingMin = settings.headingMax = 0.0;
        settings.pitchMin = settings.pitchMax = 0.0;
        settings.bankMin = settings.bankMax = 0.0;
        settings.sizeVariation = 0.0;
        settings.alignWithNormals = 0;
    }
    void TearDown() override {
        if (edit) edit->done(edit->state, EDERR_NONE, 0);
        cloneParams.pointMap.clear();
        currentPlacement = nullptr;
        for (VMapNameList *list : {&vmapCatalog.txuv, &vmapCatalog.wght, &vmapCatalog.morf, &vmapCatalog.mnvw,
                                   &vmapCatalog.spot})
            freeVMapNameList(*list);
        unbindHost();
    }

    void beginEdit() {
        edit = HostSession::beginEdit(0, 0, OPSEL_USER);
        bindEdit(edit);
    }
    void endEdit() {
        edit->done(edit->state, EDERR_NONE, 0);
        edit = nullptr;
        bindEdit(nullptr);
    }
    const Layer &background() const { return *scene.findLayer(1); }
    const Layer &foreground() const { return *scene.findLayer(0); }
};

// With jitter, each new point draws its position's factor and then one factor per morph map it
// has a value in, in the catalogue's order; points reused from the map draw nothing.
TEST_F(CloneBuilderTest, JitterDrawsFollowTheBuildOrderPositionThenEachMorph) {
    for (double jitter : {0.0, 0.1}) {
        SCOPED_TRACE(jitter);
        settings.jitter = jitter;
        if (!edit) beginEdit();
        firstNewPoint = foreground().points.size();

        // The factors the clone must use, drawn from the same seed in the expected order.
        struct Expected {
            double position;
            std::vector<double> morph; // per catalogue MORF map; 0 when the point has no value
        };
        std::vector<Expected> expected;
        longLivedRandom.reseed(77);
        int draws = 0;
        auto draw = [&]() {
            if (jitter <= 0.0) return 1.0;
            ++draws;
            return longLivedRandom.realRange(1.0 - jitter, 1.0 + jitter);
        };
        for (uint32_t b : builtOrder) {
            Expected e{draw(), {}};
            for (const char *name : vmapCatalog.morf.names)
                e.morph.push_back(background().findVMap(LWVMAP_MORF, name)->get(b) ? draw() : 0.0);
            expected.push_back(e);
        }
        EXPECT_EQ(draws, jitter > 0.0 ? 11 : 0);

        longLivedRandom.reseed(77);
        uint64_t before = RandomSource::drawCount();
        prepareClone(settings, placement);
        EXPECT_EQ(RandomSource::drawCount() - before, uint64_t(draws));
        endEdit();

        ASSERT_EQ(foreground().points.size(), firstNewPoint + builtOrder.size());
        for (size_t i = 0; i < builtOrder.size(); ++i) {
            uint32_t b = builtOrder[i];
            uint32_t c = uint32_t(firstNewPoint + i);
            const Position &from = background().points[b];
            const Position &to = foreground().points[c];
            double j = expected[i].position;
            EXPECT_EQ(to.x, from.x * j) << "point " << b;
            EXPECT_EQ(to.y, from.y * j) << "point " << b;
            EXPECT_EQ(to.z, from.z * j) << "point " << b;
            for (size_t m = 0; m < vmapCatalog.morf.names.size(); ++m) {
                const char *name = vmapCatalog.morf.names[m];
                const float *source = background().findVMap(LWVMAP_MORF, name)->get(b);
                const VMap *target = foreground().findVMap(LWVMAP_MORF, name);
                if (!source) {
                    EXPECT_TRUE(!target || !target->get(c)) << name << " point " << b;
                    continue;
                }
                ASSERT_NE(target, nullptr);
                const float *value = target->get(c);
                ASSERT_NE(value, nullptr) << name << " point " << b;
                double jm = expected[i].morph[m];
                EXPECT_EQ(value[0], float(double(source[0]) * jm)) << name << " point " << b;
                EXPECT_EQ(value[1], float(double(source[1]) * jm)) << name << " point " << b;
                EXPECT_EQ(value[2], float(double(source[2]) * jm)) << name << " point " << b;
            }
        }
    }
}

// A damaged file can give a UV map more floats per point than UVs have; the host hands all of
// them over on a read, and the clone keeps the two a UV map carries.
TEST_F(CloneBuilderTest, AMapWiderThanItsTypeIsReadWhole) {
    endEdit();
    const float wide[8] = {0.5f, 0.25f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f};
    scene.findLayer(1)->vmap(LWVMAP_TXUV, "Wide", 8).set(clone_scene::P0, wide);
    freeVMapNameList(vmapCatalog.txuv);
    vmapCatalog.txuv = buildVMapNameList(objects, LWVMAP_TXUV);
    beginEdit();

    prepareClone(settings, placement);
    endEdit();
    const VMap *copied = foreground().findVMap(LWVMAP_TXUV, "Wide");
    ASSERT_NE(copied, nullptr);
    const float *value = copied->get(uint32_t(firstNewPoint));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value[0], 0.5f);
    EXPECT_EQ(value[1], 0.25f);
}

// A host that cannot give memory while a point is built: the scan callback reports it through
// the run state and returns normally.
TEST_F(CloneBuilderTest, RunningOutOfMemoryIsFlaggedAndNothingEscapesTheCallback) {
    MeshEditOp failing = *edit;
    failing.addPoint = [](EDStateRef, const double *) -> LWPntID { throw std::bad_alloc(); };
    bindEdit(&failing);
    currentPlacement = &placement;
    cloneParams.scaleX = 1.0;

    LWPolID firstPolygon = nullptr;
    failing.polyScan(
        failing.state,
        [](void *out, const EDPolygonInfo *info) -> EDError {
            LWPolID &first = *static_cast<LWPolID *>(out);
            if (!first) first = info->pol;
            return EDERR_NONE;
        },
        &firstPolygon, OPLYR_BG);
    ASSERT_NE(firstPolygon, nullptr);
    EDPolygonInfo info = *failing.polyInfo(failing.state, firstPolygon);

    EDError result = EDERR_BADARGS;
    EXPECT_NO_THROW(result = clonePolygon(&settings, &info));
    EXPECT_EQ(result, EDERR_NONE);
    EXPECT_THROW(stopIfOutOfMemory(), std::bad_alloc);
    bindEdit(edit);
}

} // namespace
