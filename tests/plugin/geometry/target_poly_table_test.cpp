// The target table and its foreground scan: the cases on a small fake mesh edit that answers
// polyNormal and pointInfo, and the scan run by the stand-in host's polyScan over an in-memory
// scene.
#include "plugin/geometry/target_poly.h"

#include "plugin/geometry/random_point_on_poly.h"
#include "plugin/placement/random_source.h"

#include "host/session/host_session.h"
#include "plugin/settings/clone_settings.h"
#include "plugin/shell/host_binding.h"
#include "plugin/shell/out_of_memory.h"
#include "tests/plugin/geometry/geometry_testing.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cmath>
#include <limits>
#include <vector>

namespace {

const double kPi = std::acos(-1.0);

struct FakePolygon {
    LWID type = LWPOLTYPE_FACE;
    bool selected = true;
    Vec3 normal;
    std::vector<Vec3> points;
};

// A mesh of polygons whose points are not shared. Point ids are indexes into
// `points` plus one; polygon ids are indexes into `polygons` plus one.
class FakeMesh {
public:
    explicit FakeMesh(std::vector<FakePolygon> polygons) : polygons(std::move(polygons)) {
        for (const FakePolygon &poly : this->polygons) {
            std::vector<LWPntID> ids;
            for (const Vec3 &p : poly.points) {
                EDPointInfo info{};
                info.pnt = toId<LWPntID>(pointInfos.size());
                info.position[0] = p.x;
                info.position[1] = p.y;
                info.position[2] = p.z;
                pointInfos.push_back(info);
                ids.push_back(info.pnt);
            }
            pointIds.push_back(ids);
        }
        edit.state = reinterpret_cast<EDStateRef>(this);
        edit.polyNormal = [](EDStateRef s, LWPolID pol, double n[3]) {
            const Vec3 &v = self(s)->polygons[fromId(pol)].normal;
            n[0] = v.x;
            n[1] = v.y;
            n[2] = v.z;
            return 1;
        };
        edit.pointInfo = [](EDStateRef s, LWPntID pnt) { return &self(s)->pointInfos[fromId(pnt)]; };
    }

    // Runs the scan as the host would: every polygon in order.
    void scan(CloneSettings &settings) {
        bindEdit(&edit);
        for (size_t i = 0; i < polygons.size(); ++i) {
            EDPolygonInfo info{};
            info.pol = toId<LWPolID>(i);
            info.flags = polygons[i].selected ? EDDF_SELECT : 0;
            info.numPnts = int(pointIds[i].size());
            info.points = pointIds[i].data();
            info.type = polygons[i].type;
            EXPECT_EQ(collectTargetPoly(&settings, &info), 0);
        }
        bindEdit(nullptr);
    }

    template <typename Id> static Id toId(size_t index) { return reinterpret_cast<Id>(index + 1); }
    template <typename Id> static size_t fromId(Id id) { return reinterpret_cast<size_t>(id) - 1; }
    static FakeMesh *self(EDStateRef s) { return reinterpret_cast<FakeMesh *>(s); }

    std::vector<FakePolygon> polygons;
    std::vector<std::vector<LWPntID>> pointIds;
    std::vector<EDPointInfo> pointInfos;
    MeshEditOp edit{};
};

CloneSettings settingsWithSlope(int32_t limits, double minSlope, double maxSlope) {
    CloneSettings settings;
    settings.slopeAngleLimits = limits;
    settings.minSlopeAngle = minSlope;
    settings.maxSlopeAngle = maxSlope;
    return settings;
}

// Fills a fresh table from the mesh; gives the ids of the recorded polygons in table order.
std::vector<size_t> collect(FakeMesh &mesh, CloneSettings settings) {
    EXPECT_EQ(allocateTargetPolys(int32_t(mesh.polygons.size())), 0);
    mesh.scan(settings);
    std::vector<size_t> ids;
    for (int32_t i = 0; i < targetPolyTable.count; ++i)
        ids.push_back(FakeMesh::fromId(targetPolyTable.records[i].polyId));
    return ids;
}

FakePolygon facing(Vec3 normal, bool selected = true) {
    FakePolygon poly;
    poly.normal = normal;
    poly.selected = selected;
    poly.points = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 0, 1)};
    return poly;
}

class TargetPolyTableTest : public ::testing::Test {
protected:
    void SetUp() override { unbindHost(); }
    void TearDown() override {
        releaseTargetPolys();
        unbindHost();
    }
};

TEST_F(TargetPolyTableTest, AllocateReplacesAndReleaseEmpties) {
    ASSERT_EQ(allocateTargetPolys(3), 0);
    ASSERT_NE(targetPolyTable.records, nullptr);
    EXPECT_EQ(targetPolyTable.capacity, 3);
    EXPECT_EQ(targetPolyTable.count, 0);
    targetPolyTable.records[1].vertexCount = 2;
    targetPolyTable.records[1].vertices = new Vec3[2];

    ASSERT_EQ(allocateTargetPolys(2), 0);
    EXPECT_EQ(targetPolyTable.capacity, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(targetPolyTable.records[i].vertexCount, 0);
        EXPECT_EQ(targetPolyTable.records[i].vertices, nullptr);
        EXPECT_EQ(targetPolyTable.records[i].polyId, nullptr);
    }

    releaseTargetPolys();
    EXPECT_EQ(targetPolyTable.records, nullptr);
    EXPECT_EQ(targetPolyTable.capacity, 0);
    EXPECT_EQ(targetPolyTable.count, 0);
}

// The table's records keep their draw caches in slots, the records of no table each on its own:
// the points must not tell the two apart. Every polygon is drawn on, some with more corners than a cache holds inline (their corners
// are then owned by the cache, which the sanitizer run checks is freed), and one record gets
// new corners after its first draw.
TEST_F(TargetPolyTableTest, DrawsOnTableRecordsMatchLoneRecords) {
    const int32_t count = 9000;
    std::vector<geometry_testing::Poly> lone;
    ASSERT_EQ(allocateTargetPolys(count), 0);
    for (int32_t i = 0; i < count; ++i) {
        std::vector<Vec3> corners;
        int sides = i % 3 == 0 ? 40 : 4;
        for (int k = 0; k < sides; ++k) {
            double a = -2 * kPi * k / sides + i;
            corners.push_back(Vec3(i + std::cos(a), 0.1 * std::sin(a + i), std::sin(a)));
        }
        Vec3 normal(0.1 * std::sin(i), 1, 0.1 * std::cos(i));
        lone.emplace_back(corners, normal);
        TargetPoly &record = targetPolyTable.records[i];
        record.vertexCount = sides;
        record.vertices = new Vec3[size_t(sides)];
        std::copy(corners.begin(), corners.end(), record.vertices);
        record.normal = normal;
    }
    targetPolyTable.count = count;

    auto expectSamePoints = [&](int32_t i, int seed) {
        RandomSource random;
        random.reseed(seed);
        Vec3 fromTable = randomPointOnPoly(random, targetPolyTable.records[i]);
        random.reseed(seed);
        Vec3 fromLone = randomPointOnPoly(random, lone[size_t(i)].record());
        EXPECT_EQ(std::memcmp(&fromTable, &fromLone, sizeof(Vec3)), 0) << "polygon " << i << ", seed " << seed;
    };
    for (int32_t i = 0; i < count; ++i) expectSamePoints(i, i);
    for (int32_t i = 0; i < count; i += 7) expectSamePoints(i, -i); // drawn again, from the made caches
    for (int32_t i = 0; i < count; ++i)
        ASSERT_EQ(targetPolyTable.drawSlots.made(DrawSlots::slotOfPolygon(i, count), count), targetPolyTable.records[i].drawCache)
            << "polygon " << i << "'s cache is not the one in its slot";

    // New corners: the record lets its cache go, and the next draw makes one for the new shape.
    TargetPoly &moved = targetPolyTable.records[5];
    moved.releaseDrawCache();
    for (int k = 0; k < moved.vertexCount; ++k) moved.vertices[k] = moved.vertices[k] + Vec3(3, 0, -2);
    for (int k = 0; k < moved.vertexCount; ++k)
        lone[5].record().vertices[k] = lone[5].record().vertices[k] + Vec3(3, 0, -2);
    lone[5].record().releaseDrawCache();
    expectSamePoints(5, 77);
}

TEST_F(TargetPolyTableTest, RecordsSelectedFacesInScanOrder) {
    FakePolygon curve = facing(Vec3(0, 1, 0));
    curve.type = LWPOLTYPE_CURV;
    FakePolygon single;
    single.normal = Vec3(0.25, 0.5, 0.75); // kept as the host gave it
    single.points = {Vec3(4, 5, 6)};
    FakePolygon pair;
    pair.points = {Vec3(1, 1, 1), Vec3(2, 2, 2)};
    FakeMesh mesh({facing(Vec3(0, 1, 0)), facing(Vec3(0, 1, 0), false), curve, single, facing(Vec3(0, 0, 1)), pair});

    EXPECT_EQ(collect(mesh, settingsWithSlope(0, 0, 0)), (std::vector<size_t>{0, 3, 4, 5}));
    const TargetPoly &one = targetPolyTable.records[1];
    ASSERT_EQ(one.vertexCount, 1);
    EXPECT_EQ(one.vertices[0].x, 4);
    EXPECT_EQ(one.vertices[0].z, 6);
    EXPECT_EQ(one.normal.x, 0.25);
    EXPECT_EQ(one.normal.z, 0.75);
    const TargetPoly &first = targetPolyTable.records[0];
    ASSERT_EQ(first.vertexCount, 3);
    EXPECT_EQ(first.vertices[2].x, 1);
    EXPECT_EQ(first.vertices[2].z, 1);
    EXPECT_EQ(targetPolyTable.records[3].vertexCount, 2);
    EXPECT_EQ(polygonArea(1, targetPolyTable.records), 0.0);
    EXPECT_EQ(polygonArea(3, targetPolyTable.records), 0.0);
}

// Polygons of every size, from none to more corners than one block of the table's vertex room
// holds, each recorded with exactly the points the host reported, however they share the room.
TEST_F(TargetPolyTableTest, RecordsPolygonsOfEverySize) {
    std::vector<FakePolygon> polygons;
    const std::vector<int> sizes = {3, 0, 4, 1, 50000, 4, 2, 7, 100000, 3};
    for (int round = 0; round < 300; ++round)
        for (int size : sizes) {
            if (size > 1000 && round > 0) continue;
            FakePolygon poly = facing(Vec3(0, 1, 0));
            poly.points.clear();
            for (int k = 0; k < size; ++k)
                poly.points.push_back(Vec3(round + 0.5 * k, -k, double(polygons.size()) + 0.25));
            polygons.push_back(poly);
        }
    FakeMesh mesh(polygons);
    std::vector<size_t> all(polygons.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = i;
    ASSERT_EQ(collect(mesh, settingsWithSlope(0, 0, 0)), all);
    for (size_t i = 0; i < polygons.size(); ++i) {
        const TargetPoly &record = targetPolyTable.records[i];
        const std::vector<Vec3> &points = polygons[i].points;
        ASSERT_EQ(record.vertexCount, int32_t(points.size()));
        if (points.empty()) continue;
        ASSERT_NE(record.vertices, nullptr);
        EXPECT_EQ(std::memcmp(record.vertices, points.data(), points.size() * sizeof(Vec3)), 0) << "polygon " << i;
    }
    // Without the vertices (what placement alone reads), ids and normals stay.
    releaseTargetGeometry();
    EXPECT_EQ(targetPolyTable.records[4].vertices, nullptr);
    EXPECT_EQ(targetPolyTable.records[4].vertexCount, 0);
    EXPECT_EQ(FakeMesh::fromId(targetPolyTable.records[4].polyId), 4u);
    EXPECT_EQ(targetPolyTable.vertexRoom.blockCount(), 0u);
}

TEST_F(TargetPolyTableTest, SlopeFilter) {
    const double wallSlope = std::atan2(1.0, 0.0);
    const double tiltSlope = std::atan2(std::sqrt(0.6 * 0.6 + 0.0), 0.8);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 0 faces up, 1 is a wall, 2 tilts downward, 3 tilts up by about 37 degrees, 4 has no normal,
    // 5 faces straight down (a slope of exactly pi).
    FakeMesh mesh({facing(Vec3(0, 1, 0)), facing(Vec3(1, 0, 0)), facing(Vec3(0, -0.6, 0.8)),
                   facing(Vec3(0.6, 0.8, 0)), facing(Vec3(nan, nan, nan)), facing(Vec3(0, -1, 0))});
    struct Case {
        const char *name;
        CloneSettings settings;
        std::vector<size_t> recorded;
    };
    const std::vector<Case> cases = {
        {"filter off", settingsWithSlope(0, 0, 0), {0, 1, 2, 3, 4, 5}},
        {"only exactly 1 turns it on", settingsWithSlope(2, 0, 0), {0, 1, 2, 3, 4, 5}},
        {"0 to 1.0", settingsWithSlope(1, 0, 1.0), {0, 3}},
        {"bounds equal to a slope", settingsWithSlope(1, tiltSlope, tiltSlope), {3}},
        {"walls only", settingsWithSlope(1, wallSlope, wallSlope), {1}},
        {"downward too", settingsWithSlope(1, 0.5, kPi), {1, 2, 3, 5}},
        {"minimum above maximum", settingsWithSlope(1, 1.0, 0.5), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(collect(mesh, c.settings), c.recorded);
    }
}

TEST_F(TargetPolyTableTest, ScanBeyondTheTableIsNotRecorded) {
    FakeMesh mesh({facing(Vec3(0, 1, 0)), facing(Vec3(0, 1, 0)), facing(Vec3(0, 1, 0))});
    CloneSettings settings = settingsWithSlope(0, 0, 0);
    // A host that reports more selected faces than it counted.
    ASSERT_EQ(allocateTargetPolys(2), 0);
    mesh.scan(settings);
    EXPECT_EQ(targetPolyTable.count, 2);
    // No table at all.
    releaseTargetPolys();
    mesh.scan(settings);
    EXPECT_EQ(targetPolyTable.count, 0);
}

TEST_F(TargetPolyTableTest, FailedAllocationsStopCleanly) {
    if (!geometry_testing::requestMustFail(double(INT32_MAX) * sizeof(Vec3)))
        GTEST_SKIP() << "this machine would grant or abort the oversized request";

    // No table: reported, nothing thrown, the table stays empty.
    EXPECT_EQ(allocateTargetPolys(INT32_MAX), 1);
    EXPECT_EQ(targetPolyTable.records, nullptr);
    EXPECT_EQ(targetPolyTable.capacity, 0);

    // No room for a polygon's points: flagged for the run, the scan goes on.
    ASSERT_EQ(allocateTargetPolys(2), 0);
    CloneSettings settings = settingsWithSlope(0, 0, 0);
    FakeMesh mesh({facing(Vec3(0, 1, 0))});
    bindEdit(&mesh.edit);
    EDPolygonInfo huge{};
    huge.pol = FakeMesh::toId<LWPolID>(0);
    huge.flags = EDDF_SELECT;
    huge.numPnts = INT32_MAX; // its points are never read
    huge.type = LWPOLTYPE_FACE;
    EXPECT_EQ(collectTargetPoly(&settings, &huge), 0);
    bindEdit(nullptr);
    EXPECT_THROW(stopIfOutOfMemory(), std::bad_alloc);
    EXPECT_EQ(targetPolyTable.count, 0);
    EXPECT_EQ(targetPolyTable.records[0].vertices, nullptr);
}

// The scan as the stand-in host runs it. Foreground: a cube of side 2 with its -X face
// unselected, a selected curve, and two unit cells facing up; background: one cell. Each record
// holds its polygon's points as the host reports them, in the host's scan order, with the
// host's normal.
TEST_F(TargetPolyTableTest, RecordsWhatTheHostsScanReports) {
    using namespace strewel;
    using namespace strewel::testing;
    Scene scene;
    addCube(scene, 0, 1.0);
    scene.layer(0).polygons[1].selected = false;
    addPolygon(scene, 0, {{0, 3, 0}, {1, 3, 0}, {1, 3, 1}}, "Default", LWPOLTYPE_CURV);
    addQuadGrid(scene, 0, 2, 1, 1.0, "Ground", 5, 5, 5);
    addQuadGrid(scene, 1, 1, 1, 1.0);
    HostSession session(scene);
    session.makeCurrent();
    MeshEditOp *edit = HostSession::beginEdit(0, 0, OPSEL_USER);
    ASSERT_NE(edit, nullptr);
    bindHost(HostSession::globalLookup);
    bindEdit(edit);

    CloneSettings settings = settingsWithSlope(0, 0, 0);
    ASSERT_EQ(allocateTargetPolys(edit->polyCount(edit->state, OPLYR_FG, EDCOUNT_SELECT)), 0);
    edit->polyScan(edit->state, &collectTargetPoly, &settings, OPLYR_FG);

    const Vec3 normals[] = {Vec3(1, 0, 0),  Vec3(0, 1, 0), Vec3(0, -1, 0), Vec3(0, 0, 1),
                            Vec3(0, 0, -1), Vec3(0, 1, 0), Vec3(0, 1, 0)};
    ASSERT_EQ(targetPolyTable.count, 7);
    for (int32_t i = 0; i < targetPolyTable.count; ++i) {
        const TargetPoly &record = targetPolyTable.records[i];
        EXPECT_NEAR(record.normal.x, normals[i].x, 1e-12) << i;
        EXPECT_NEAR(record.normal.y, normals[i].y, 1e-12) << i;
        EXPECT_NEAR(record.normal.z, normals[i].z, 1e-12) << i;
        const EDPolygonInfo *info = edit->polyInfo(edit->state, record.polyId);
        ASSERT_NE(info, nullptr);
        ASSERT_EQ(record.vertexCount, info->numPnts);
        for (int k = 0; k < info->numPnts; ++k) {
            const EDPointInfo *point = edit->pointInfo(edit->state, info->points[k]);
            EXPECT_EQ(record.vertices[k].x, point->position[0]);
            EXPECT_EQ(record.vertices[k].y, point->position[1]);
            EXPECT_EQ(record.vertices[k].z, point->position[2]);
        }
    }
    EXPECT_NEAR(totalArea(targetPolyTable.records, targetPolyTable.count), 5 * 4.0 + 2 * 1.0, 1e-12);
    edit->done(edit->state, EDERR_USERABORT, 0);
}

} // namespace
