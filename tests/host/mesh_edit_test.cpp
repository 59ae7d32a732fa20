// The mesh-edit interface as a command sees it: scans, counts, ids, additions, maps, done.
#include "tests/host/host_test_util.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

namespace strewel {
namespace {

using testing::addPolygon;
using testing::beginOn;
using testing::dumpScene;

constexpr uint32_t kSMGP = FOUR_LETTER_ID('S', 'M', 'G', 'P');

// What logPolygon keeps of one visit, copied out by value so it can be checked once the scan is
// over.
struct Visit {
    int layer;
    double firstX;
    int flags;
};

// The user data of logPolygon. The op must be set before a scan starts, because the callback calls
// back into the edit. With stopAt left at -1 no visit stops the scan, since the visit count it is
// compared with is at least 1.
struct ScanLog {
    MeshEditOp *op = nullptr;
    std::vector<Visit> visits;
    int stopAt = -1;
    bool addWhileScanning = false;
};

// Asks the open edit for the first corner's position while the scan is still running, so the tests
// that use it also rely on pointInfo working inside a polyScan callback.
EDError logPolygon(void *userData, const EDPolygonInfo *info) {
    auto *log = static_cast<ScanLog *>(userData);
    const EDPointInfo *first = log->op->pointInfo(log->op->state, info->points[0]);
    log->visits.push_back({info->layer, first->position[0], info->flags});
    if (log->addWhileScanning) {
        double at[3] = {100, 0, 0};
        LWPntID p = log->op->addPoint(log->op->state, at);
        // Type 0 with the visited polygon as template makes a polygon of the same type. It lands
        // in the edit's receiving layer, whichever layer is being scanned.
        log->op->addPoly(log->op->state, 0, info->pol, nullptr, 1, &p);
    }
    // The count already includes the current visit, so stopAt = 3 returns the error from the third
    // call and a fourth must not happen.
    return int(log->visits.size()) == log->stopAt ? EDERR_USERABORT : EDERR_NONE;
}

// Layers stored out of number order; each polygon's first point has x = layer * 10 + index.
Scene layeredScene() {
    Scene scene;
    // Every call adds three new points and one polygon, so each layer ends with six points, two
    // polygons and a surface named after its number. The counts in the tests below build on these
    // figures.
    for (int number : {3, 0, 1})
        for (int i = 0; i < 2; ++i)
            addPolygon(scene, number, {{number * 10.0 + i, 0, 0}, {0, 0, 1}, {1, 0, 0}}, "S" + std::to_string(number));
    return scene;
}

TEST(MeshEditScan, VisitsTheListedLayersInListOrderAndCountsOverThem) {
    Scene scene = layeredScene();
    // The second polygon of layer 3 is the fourth one visited, so its missing select bit is looked
    // for in visits[3], and the selected count of the foreground drops from 4 to 3.
    scene.findLayer(3)->polygons[1].selected = false;
    // Pushed straight into the layer, so layer 1 has seven points but still two polygons. Point
    // counts therefore have to come from the layer's points, not from the polygons' corners.
    scene.findLayer(1)->points.push_back({5, 5, 5}); // a point no polygon uses
    HostSession host(scene);
    host.foreground = {1, 7, 3}; // 7 does not exist and adds nothing
    host.background = {0};
    ScanLog log;
    log.op = beginOn(host);
    ASSERT_NE(log.op, nullptr);

    EXPECT_EQ(log.op->polyScan(log.op->state, logPolygon, &log, OPLYR_FG), EDERR_NONE);
    std::vector<std::pair<int, double>> order;
    for (const Visit &v : log.visits) order.push_back({v.layer, v.firstX});
    // Exact comparison of doubles works here because the values are small whole numbers: layer 3,
    // index 1 gives 3 * 10.0 + 1 = 31.
    EXPECT_EQ(order, (std::vector<std::pair<int, double>>{{1, 10}, {1, 11}, {3, 30}, {3, 31}}));
    EXPECT_EQ(log.visits[3].flags & EDDF_SELECT, 0);
    EXPECT_EQ(log.visits[2].flags & EDDF_SELECT, EDDF_SELECT);

    struct Count {
        EltOpLayer layer;
        int mode;
        int points, polygons;
    };
    // Foreground points are 7 of layer 1 plus 6 of layer 3, 13 in all, and they stay 13 in the
    // selected mode although one polygon is deselected. The primary layer is the first one listed,
    // layer 1, with its 7 points and 2 polygons.
    for (const Count &c : {Count{OPLYR_FG, EDCOUNT_ALL, 13, 4}, Count{OPLYR_FG, EDCOUNT_SELECT, 13, 3},
                           Count{OPLYR_BG, EDCOUNT_ALL, 6, 2}, Count{OPLYR_PRIMARY, EDCOUNT_ALL, 7, 2}}) {
        EXPECT_EQ(log.op->pointCount(log.op->state, c.layer, c.mode), c.points) << c.layer << "/" << c.mode;
        EXPECT_EQ(log.op->polyCount(log.op->state, c.layer, c.mode), c.polygons) << c.layer << "/" << c.mode;
    }
    log.op->done(log.op->state, EDERR_NONE, 0);
}

TEST(MeshEditScan, StopsAtTheFirstCallbackErrorAndReturnsIt) {
    Scene scene = layeredScene();
    HostSession host(scene);
    // Layer 0 supplies visits one and two, so the stop at the third falls in layer 1. The error
    // has to end the walk from within the second listed layer and still come back as the scan's
    // result.
    host.foreground = {0, 1};
    ScanLog log;
    log.op = beginOn(host);
    log.stopAt = 3;
    EXPECT_EQ(log.op->polyScan(log.op->state, logPolygon, &log, OPLYR_FG), EDERR_USERABORT);
    EXPECT_EQ(log.visits.size(), 3u);
    // A missing callback is refused up front with an error code instead of being called.
    EXPECT_EQ(log.op->polyScan(log.op->state, nullptr, &log, OPLYR_FG), EDERR_BADARGS);
    log.op->done(log.op->state, EDERR_NONE, 0);
}

TEST(MeshEditScan, AddingToTheScannedLayerDoesNotLengthenTheScan) {
    Scene scene = layeredScene();
    HostSession host(scene);
    // Layer 0 is both receiver and background, so the callback adds to the very layer under scan.
    // Each visit adds a polygon, so a scan that followed the growing list would not come to an
    // end.
    host.foreground = {0};
    host.background = {0};
    ScanLog log;
    log.op = beginOn(host);
    log.addWhileScanning = true;
    EXPECT_EQ(log.op->polyScan(log.op->state, logPolygon, &log, OPLYR_BG), EDERR_NONE);
    EXPECT_EQ(log.visits.size(), 2u);
    // Two polygons at the start plus one added in each of the two visits make 4, so the additions
    // did happen even though the scan did not visit them.
    EXPECT_EQ(log.op->polyCount(log.op->state, OPLYR_BG, EDCOUNT_ALL), 4);
    log.op->done(log.op->state, EDERR_NONE, 0);
}

// Everything a scan's record says, as text.
struct RecordLog {
    MeshEditOp *op = nullptr;
    std::vector<std::string> records;
    bool addWithNewSurface = false; // each visit adds a polygon with a surface never seen before
};

// Puts a record into text, ids included as numbers, so that whole scans can be compared as lists
// of strings. The text is finished before the optional addition, so it holds what the record said
// when the callback was entered.
EDError logRecord(void *userData, const EDPolygonInfo *info) {
    auto *log = static_cast<RecordLog *>(userData);
    std::string text = std::to_string(uintptr_t(info->pol)) + " layer " + std::to_string(info->layer) + " type " +
                       std::to_string(info->type) + " flags " + std::to_string(info->flags) + " surface " +
                       (info->surface ? info->surface : "(none)") + " points";
    for (int k = 0; k < info->numPnts; ++k) text += " " + std::to_string(uintptr_t(info->points[k]));
    if (log->addWithNewSurface) {
        double at[3] = {100, 0, 0};
        LWPntID p = log->op->addPoint(log->op->state, at);
        // Numbered by the records logged so far, so four visits name New0 to New3. The test
        // empties the list before each pass, which starts the numbers at New0 again.
        std::string surface = "New" + std::to_string(log->records.size());
        log->op->addPoly(log->op->state, LWPOLTYPE_FACE, nullptr, surface.c_str(), 1, &p);
    }
    log->records.push_back(text);
    return EDERR_NONE;
}

// A layer the edit does not add to is scanned again and again by a command that copies it; every
// scan reports exactly what the first did, also while the callback adds polygons with new
// surfaces to the receiving layer (the scene's tags grow under the records), and the receiving
// layer's own scans show what was added to it.
TEST(MeshEditScan, EveryScanOfALayerReportsTheSameRecords) {
    Scene scene = layeredScene();
    scene.findLayer(1)->polygons[1].selected = true;
    HostSession host(scene);
    // Layer 0 receives while layers 1 and 3 are scanned, so the additions change the scene's tags
    // and layer 0 but not the scanned layers.
    host.foreground = {0};
    host.background = {1, 3};
    RecordLog log;
    log.op = beginOn(host);
    ASSERT_EQ(log.op->polyScan(log.op->state, logRecord, &log, OPLYR_BG), EDERR_NONE);
    const std::vector<std::string> first = log.records;
    ASSERT_EQ(first.size(), 4u);
    // Passes with and without additions alternate, so a plain scan after a growing one is compared
    // too. The two adding passes make four polygons each.
    for (bool adding : {false, true, false, true}) {
        SCOPED_TRACE(adding);
        log.records.clear();
        log.addWithNewSurface = adding;
        ASSERT_EQ(log.op->polyScan(log.op->state, logRecord, &log, OPLYR_BG), EDERR_NONE);
        EXPECT_EQ(log.records, first);
    }
    // Switched off so that the scan of the receiving layer reports it without adding to it.
    log.addWithNewSurface = false;
    log.records.clear();
    ASSERT_EQ(log.op->polyScan(log.op->state, logRecord, &log, OPLYR_FG), EDERR_NONE);
    // Layer 0 had two polygons and received 2 * 4 = 8. The last one comes from the fourth visit of
    // the second adding pass, hence New3 in the final record.
    EXPECT_EQ(log.records.size(), 2u + 8u);
    EXPECT_NE(log.records.back().find("surface New3"), std::string::npos) << log.records.back();
    log.op->done(log.op->state, EDERR_NONE, 0);
}

TEST(MeshEditInfo, PolygonAndPointRecordsReportTheStoredElements) {
    Scene scene;
    addPolygon(scene, 0, {{0, 0, 0}, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, "Rock", LWPOLTYPE_CURV);
    Polygon &curve = scene.layers[0].polygons[0];
    curve.flags = 3; // continuity points at both ends
    curve.selected = false;
    // Built by hand to have no surface, and to reuse points 1 and 2 of the curve instead of
    // bringing its own. The shared point lets the test check that one point has the same id in
    // both polygons.
    Polygon bare;
    bare.type = LWPOLTYPE_FACE;
    bare.pointCount = 2;
    uint32_t pts[2] = {1, 2};
    scene.layers[0].addPolygon(bare, pts);
    HostSession host(scene);
    MeshEditOp *op = beginOn(host);

    struct Seen {
        std::vector<EDPolygonInfo> infos;
        std::vector<std::vector<LWPntID>> points;
        std::vector<std::string> surfaces;
    } seen;
    op->polyScan(
        op->state,
        [](void *data, const EDPolygonInfo *info) {
            auto *s = static_cast<Seen *>(data);
            // Copying the record copies its pointers, not what they point to. The corner list and
            // the surface name are therefore stored separately, and the checks after the scan use
            // those copies.
            s->infos.push_back(*info);
            s->points.emplace_back(info->points, info->points + info->numPnts);
            s->surfaces.push_back(info->surface ? info->surface : "(none)");
            // The cast settles the lambda's return type as EDError, which it needs to convert to
            // the callback's function pointer type.
            return EDError(EDERR_NONE);
        },
        &seen, OPLYR_FG);
    ASSERT_EQ(seen.infos.size(), 2u);
    EXPECT_EQ(seen.infos[0].type, LWPOLTYPE_CURV);
    // Compared whole, not masked: the curve was deselected above, so no bit besides the two for
    // its ends may be set.
    EXPECT_EQ(seen.infos[0].flags, EDPF_CCSTART | EDPF_CCEND);
    EXPECT_EQ(seen.infos[0].numPnts, 4);
    EXPECT_EQ(seen.surfaces, (std::vector<std::string>{"Rock", "(none)"}));
    EXPECT_EQ(seen.infos[1].flags, 0);

    const EDPointInfo *p = op->pointInfo(op->state, seen.points[0][2]);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->position[0], 4);
    EXPECT_EQ(p->position[2], 6);
    EXPECT_EQ(p->layer, 0);
    // No map has been selected in this edit yet, so the record has no values to point to.
    EXPECT_EQ(p->vmapVec, nullptr);
    EXPECT_EQ(seen.points[1][0], seen.points[0][1]); // one point, one id

    // Looking the polygon up by its id must give the same corners in the same order as the scan
    // did, and the same surface name.
    const EDPolygonInfo *again = op->polyInfo(op->state, seen.infos[0].pol);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::vector<LWPntID>(again->points, again->points + again->numPnts), seen.points[0]);
    EXPECT_STREQ(again->surface, "Rock");
    op->done(op->state, EDERR_NONE, 0);
}

TEST(MeshEditIds, UnknownIdsGiveNothing) {
    Scene scene = layeredScene();
    HostSession host(scene);
    host.foreground = {0};
    MeshEditOp *op = beginOn(host);
    std::pair<std::vector<LWPntID>, std::vector<LWPolID>> ids;
    op->polyScan(
        op->state,
        [](void *data, const EDPolygonInfo *info) {
            auto *ids = static_cast<std::pair<std::vector<LWPntID>, std::vector<LWPolID>> *>(data);
            ids->first.insert(ids->first.end(), info->points, info->points + info->numPnts);
            ids->second.push_back(info->pol);
            return EDError(EDERR_NONE);
        },
        &ids, OPLYR_FG);
    const std::vector<LWPntID> &points = ids.first;
    const std::vector<LWPolID> &polygons = ids.second;
    for (LWPntID id : points) EXPECT_NE(id, nullptr);
    EXPECT_NE(polygons[0], polygons[1]);

    // Ids are treated as plain numbers here. A polygon's id passed as a point's id, and the
    // reverse below, must be recognised as the wrong kind and not be taken for an element with the
    // same index.
    auto *asPoint = reinterpret_cast<LWPntID>(polygons[0]);
    auto *asPolygon = reinterpret_cast<LWPolID>(points[0]);
    // The layer has six points, so a number 1000 higher than an existing id names none of them.
    auto beyond = reinterpret_cast<LWPntID>(reinterpret_cast<uintptr_t>(points[0]) + 1000);
    for (LWPntID bad : {LWPntID(nullptr), LWPntID(reinterpret_cast<void *>(0x1234)), asPoint, beyond,
                        LWPntID(reinterpret_cast<void *>(~uintptr_t(0)))}) {
        EXPECT_EQ(op->pointInfo(op->state, bad), nullptr);
        // The null buffer shows that an unknown id has to be turned down before any value is
        // written.
        EXPECT_EQ(op->pointVGet(op->state, bad, nullptr), 0);
    }
    // Filled with 9 so that the check after the loop can tell a normal set to zero from one left
    // untouched by the failed calls.
    double n[3] = {9, 9, 9};
    for (LWPolID bad : {LWPolID(nullptr), asPolygon, LWPolID(reinterpret_cast<void *>(0x77))}) {
        EXPECT_EQ(op->polyInfo(op->state, bad), nullptr);
        EXPECT_EQ(op->polyNormal(op->state, bad, n), 0);
    }
    EXPECT_EQ(n[0], 0.0);
    op->done(op->state, EDERR_NONE, 0);
}

TEST(MeshEditNormal, IsTheNormalisedCrossOfTheFirstAndLastEdges) {
    struct Case {
        const char *what;
        std::vector<Position> points;
        int result;
        double x, y, z;
    };
    // For the second case the edges from the first point are (2,0,0) and (0,3,0), whose cross
    // product (0,0,6) becomes (0,0,1); (5,5,5) plays no part. In the third, (1,0,0) x (0,-4,3) =
    // (0,-3,-4) with length 5. The last three cases have a zero cross product or too few points,
    // and expect result 0.
    const Case cases[] = {
        {"unit square facing +Y", {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}}, 1, 0, 1, 0},
        {"middle points do not count", {{0, 0, 0}, {2, 0, 0}, {5, 5, 5}, {0, 3, 0}}, 1, 0, 0, 1},
        {"components divided by the length", {{0, 0, 0}, {1, 0, 0}, {0, -4, 3}}, 1, 0, -3.0 / 5.0, -4.0 / 5.0},
        {"collinear", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, 0, 0, 0, 0},
        {"two points", {{0, 0, 0}, {1, 0, 0}}, 0, 0, 0, 0},
        {"repeated first point", {{1, 1, 1}, {1, 1, 1}, {0, 2, 0}}, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        Scene scene;
        addPolygon(scene, 0, c.points);
        HostSession host(scene);
        MeshEditOp *op = beginOn(host);
        LWPolID id = nullptr;
        op->polyScan(
            op->state,
            [](void *data, const EDPolygonInfo *info) {
                *static_cast<LWPolID *>(data) = info->pol;
                return EDError(EDERR_NONE);
            },
            &id, OPLYR_FG);
        // Starts at 7 so that the zero vector expected of the failing cases must have been written
        // by the call.
        double n[3] = {7, 7, 7};
        EXPECT_EQ(op->polyNormal(op->state, id, n), c.result) << c.what;
        // The comparison is exact to the bit, so how the length is applied matters. -3.0 / 5.0
        // rounds to the double -0.6, while multiplying -3 by a rounded 1 / 5 gives a neighbouring
        // value and would fail.
        EXPECT_EQ(n[0], c.x) << c.what;
        EXPECT_EQ(n[1], c.y) << c.what;
        EXPECT_EQ(n[2], c.z) << c.what;
        op->done(op->state, EDERR_NONE, 0);
    }
}

// A background polygon that carries every kind of polygon tag, and the ids to copy it by.
struct TemplateScene {
    Scene scene;
    TemplateScene() {
        // Layer 1 is created first, so it is layers[0] although its number is 1. Code that mixed
        // up a layer's position with its number would pick the wrong layer in this scene.
        addPolygon(scene, 1, {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, "Rock", LWPOLTYPE_PTCH);
        Layer &bg = scene.layers[0];
        bg.polygons[0].part = scene.tagIndex("Boulder");
        // A tag map holds one value per polygon, an index into the scene's tags. The layer has a
        // single polygon at this point, so one value fills it.
        bg.otherTags.push_back({kSMGP, {scene.tagIndex("Smooth")}});
        addPolygon(scene, 0, {{5, 5, 5}, {5, 6, 5}, {6, 5, 5}}, "Grass");
    }
};

// Scans the whole layer but keeps the first id it meets, telling "none yet" by null, which works
// because a valid id is not null. Returns null when the scan visits no polygon.
LWPolID firstPolygon(MeshEditOp *op, EltOpLayer layer) {
    LWPolID id = nullptr;
    op->polyScan(
        op->state,
        [](void *data, const EDPolygonInfo *info) {
            auto *out = static_cast<LWPolID *>(data);
            if (!*out) *out = info->pol;
            return EDError(EDERR_NONE);
        },
        &id, layer);
    return id;
}

// An open edit of the template scene that adds to layer 0, with the background polygon's id.
struct TemplateEdit {
    // Declared before the host on purpose: members are initialised in this order, and the host's
    // initialiser takes t.scene.
    TemplateScene t;
    HostSession host{t.scene};
    MeshEditOp *op = nullptr;
    LWPolID templ = nullptr;
    TemplateEdit() {
        // Layer 0 comes first and so receives the additions. Layer 1 is foreground as well as
        // background, which makes it possible to check that being in the foreground list is not
        // enough for a point to serve as a corner.
        host.foreground = {0, 1};
        host.background = {1};
        op = beginOn(host);
        templ = firstPolygon(op, OPLYR_BG);
    }
};

// A polygon's corners must all be points of the receiving layer that exist: each id below is
// tried as one corner among good ones, and only the good ones make a polygon.
TEST(MeshEditAdd, PolygonCornersMustBePointsOfTheReceivingLayer) {
    TemplateEdit edit;
    TemplateScene &t = edit.t;
    MeshEditOp *op = edit.op;
    LWPolID templ = edit.templ;
    double a[3] = {1, 2, 3};
    LWPntID good = op->addPoint(op->state, a);
    ASSERT_NE(good, nullptr);
    // The cases take an id apart: the low 32 bits are the point's index, the bits above tell its
    // layer and kind. The layer had three points and got one more, so high | 3 is the added point
    // again and high | 4 is one past the end.
    uint64_t word = uint64_t(reinterpret_cast<uintptr_t>(good));
    uint64_t index = word & 0xFFFFFFFFu, high = word & ~uint64_t(0xFFFFFFFFu);
    auto id = [](uint64_t w) { return reinterpret_cast<LWPntID>(uintptr_t(w)); };
    size_t points = t.scene.findLayer(0)->points.size();
    struct Case {
        const char *what;
        LWPntID corner;
        bool made;
    };
    const std::vector<Case> cases = {
        {"the added point", good, true},
        {"a point the layer had", id(high | 0), true},
        {"the last point", id(high | (points - 1)), true},
        {"one past the last point", id(high | points), false},
        {"the highest index", id(high | 0xFFFFFFFFu), false},
        {"a point of the other layer", op->polyInfo(op->state, templ)->points[0], false},
        {"the polygon with the point's numbers", id(word | (uint64_t(1) << 62)), false},
        {"the top bit set", id(word | (uint64_t(1) << 63)), false},
        {"no layer", id(index), false},
        {"a layer that does not exist", id(word + (uint64_t(7) << 32)), false},
        {"null", nullptr, false},
    };
    size_t polygons = t.scene.findLayer(0)->polygons.size();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The tried id sits between two good ones, so checking the first or last corner alone
        // would let it through.
        LWPntID corners[3] = {good, c.corner, good};
        LWPolID made = op->addPoly(op->state, 0, templ, nullptr, 3, corners);
        EXPECT_EQ(made != nullptr, c.made);
        // A refused call must leave the polygon count as it was, so the expected count moves up
        // just for the corners that are accepted.
        polygons += c.made ? 1 : 0;
        EXPECT_EQ(t.scene.findLayer(0)->polygons.size(), polygons);
    }
    op->done(op->state, EDERR_NONE, 0);
}

TEST(MeshEditAdd, NewGeometryGoesIntoTheFirstForegroundLayerAndCopiesTheTemplate) {
    TemplateEdit edit;
    TemplateScene &t = edit.t;
    MeshEditOp *op = edit.op;
    LWPolID templ = edit.templ;
    double a[3] = {1, 2, 3}, b[3] = {4, 5, 6}, c[3] = {7, 8, 9};
    // Layer 0 already has three points, so these get the indices 3, 4 and 5, which the copied
    // polygon's corners are compared with below.
    LWPntID pts[3] = {op->addPoint(op->state, a), op->addPoint(op->state, b), op->addPoint(op->state, c)};
    for (LWPntID p : pts) ASSERT_NE(p, nullptr);

    // Three ways to fill a new polygon: type 0 and no name take type and surface from the
    // template; a given type and name replace the template's; without a template, type 0 gives a
    // plain face with no surface.
    LWPolID copy = op->addPoly(op->state, 0, templ, nullptr, 3, pts);
    LWPolID typed = op->addPoly(op->state, LWPOLTYPE_FACE, templ, "Moss", 3, pts);
    LWPolID plain = op->addPoly(op->state, 0, nullptr, nullptr, 3, pts);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(typed, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(op->addPoly(op->state, 0, templ, nullptr, 0, pts), nullptr);
    // More points than a polygon record can count is refused before the list is read.
    EXPECT_EQ(op->addPoly(op->state, 0, templ, nullptr, int(Polygon::kMaxPoints) + 1, pts), nullptr);
    LWPntID foreign[1] = {op->polyInfo(op->state, templ)->points[0]};
    EXPECT_EQ(op->addPoly(op->state, 0, templ, nullptr, 1, foreign), nullptr) << "a point of another layer";
    op->done(op->state, EDERR_NONE, 0);

    const Layer &fg = *t.scene.findLayer(0);
    ASSERT_EQ(fg.points.size(), 6u);
    EXPECT_EQ(fg.points[4].y, 5);
    // The Grass polygon that was there plus the three made; the refused calls left nothing behind.
    ASSERT_EQ(fg.polygons.size(), 4u);
    const Polygon &p1 = fg.polygons[1], &p2 = fg.polygons[2], &p3 = fg.polygons[3];
    EXPECT_EQ(p1.type, LWPOLTYPE_PTCH);
    EXPECT_EQ(t.scene.tags[size_t(p1.surface)], "Rock");
    EXPECT_EQ(t.scene.tags[size_t(p1.part)], "Boulder");
    // The template's selection is not carried over, unlike its type, surface and part.
    EXPECT_FALSE(p1.selected);
    EXPECT_EQ(std::vector<uint32_t>(fg.pointsOf(p1), fg.pointsOf(p1) + 3), (std::vector<uint32_t>{3, 4, 5}));
    EXPECT_EQ(p2.type, LWPOLTYPE_FACE);
    EXPECT_EQ(t.scene.tags[size_t(p2.surface)], "Moss");
    EXPECT_EQ(p3.type, LWPOLTYPE_FACE);
    EXPECT_EQ(p3.surface, -1);
    // Layer 0 had no such tag map before. Copying the template makes one with a value per polygon:
    // -1 for the older Grass polygon and for the one made without a template, Smooth for the two
    // copies, the one with its own type and surface included.
    ASSERT_EQ(fg.otherTags.size(), 1u);
    EXPECT_EQ(fg.otherTags[0].valueOf, (std::vector<int32_t>{-1, t.scene.findTag("Smooth"),
                                                             t.scene.findTag("Smooth"), -1}));
    EXPECT_TRUE(edit.host.lastEdit.kept);
    EXPECT_EQ(edit.host.lastEdit.pointsAdded, 3u);
    EXPECT_EQ(edit.host.lastEdit.polygonsAdded, 3u);
}

// Every kind of change an edit can make, on a scene with maps in both layers.
void changeEverything(MeshEditOp *op) {
    LWPolID templ = firstPolygon(op, OPLYR_BG);
    const EDPolygonInfo *bg = op->polyInfo(op->state, templ);
    // The two ids are taken out of the record at once, so nothing below depends on the record
    // staying valid through the calls that follow.
    LWPntID bgPoint = bg->points[0], bgBare = bg->points[1];
    double at[3] = {9, 9, 9};
    LWPntID made[3] = {op->addPoint(op->state, at), op->addPoint(op->state, at), op->addPoint(op->state, at)};
    op->addPoly(op->state, 0, templ, "Brand new surface", 3, made);
    float uv[2] = {0.5f, 0.25f}, w = 0.75f, overwrite = -1.0f, morph[3] = {1, 2, 3};
    op->pntVMap(op->state, made[0], LWVMAP_TXUV, "UV", 2, uv);
    // Two writes to the same point: undoing the edit has to bring back 0.125 from before the first
    // one, not the -1 in between.
    op->pntVMap(op->state, bgPoint, LWVMAP_WGHT, "Weight", 1, &overwrite); // replaces an old value
    op->pntVMap(op->state, bgPoint, LWVMAP_WGHT, "Weight", 1, &w);         // twice
    op->pntVMap(op->state, bgBare, LWVMAP_WGHT, "Weight", 1, &w);          // an old point without one
    op->pntVMap(op->state, made[1], LWVMAP_MORF, "Bend3", 3, morph);      // a map of its own
    // Writes to a background point, in a layer that has no such map, so the edit makes Bend3 in
    // both layers and undoing must remove both.
    op->pntVMap(op->state, bgPoint, LWVMAP_MORF, "Bend3", 3, morph);
}

Scene mappedScene() {
    TemplateScene t;
    Scene scene = t.scene;
    // The temporary vector lives until the end of this statement, so set has to read the value
    // during the call. Points 0 and 2 get a weight and point 1 gets none, which gives
    // changeEverything both an old value to replace and a point without one.
    scene.layer(1).vmap(LWVMAP_WGHT, "Weight", 1).set(0, std::vector<float>{0.125f}.data());
    scene.layer(1).vmap(LWVMAP_WGHT, "Weight", 1).set(2, std::vector<float>{0.5f}.data());
    scene.layer(0).vmap(LWVMAP_TXUV, "UV", 2).set(1, std::vector<float>{1, 2}.data());
    return scene;
}

TEST(MeshEditDone, ANonZeroCodeLeavesTheSceneExactlyAsBefore) {
    struct Case {
        std::vector<int> foreground;
        EDError code;
    };
    // The second foreground list names a layer the scene lacks, which the edit has to make.
    for (const Case &c : {Case{{0}, EDERR_USERABORT}, Case{{6, 0}, EDERR_BADARGS}}) {
        Scene scene = mappedScene();
        const std::string before = dumpScene(scene);
        HostSession host(scene);
        host.foreground = c.foreground;
        host.background = {1};
        MeshEditOp *op = beginOn(host);
        changeEverything(op);
        // Without this check the comparison after done would also pass if the edit had changed
        // nothing.
        EXPECT_NE(dumpScene(scene), before);
        op->done(op->state, c.code, 0);
        EXPECT_EQ(dumpScene(scene), before);
        EXPECT_TRUE(host.lastEdit.ended);
        EXPECT_FALSE(host.lastEdit.kept);
        EXPECT_EQ(host.lastEdit.doneCode, c.code);
        // The report counts what the edit added, even though all of it was taken back.
        EXPECT_EQ(host.lastEdit.pointsAdded, 3u);
    }
}

TEST(MeshEditDone, CodeZeroKeepsTheChangesAndLaterCallsAreIgnored) {
    Scene scene = mappedScene();
    HostSession host(scene);
    host.background = {1};
    MeshEditOp *op = beginOn(host);
    EXPECT_EQ(HostSession::beginEdit(0, 0, OPSEL_USER), nullptr) << "one edit at a time";
    changeEverything(op);
    op->done(op->state, EDERR_NONE, 0);
    const std::string kept = dumpScene(scene);
    EXPECT_NE(kept.find("Bend3"), std::string::npos);
    EXPECT_TRUE(host.lastEdit.kept);

    double at[3] = {0, 0, 0};
    // After done the old op can still be called, but its calls find no edit: a null id, a count of
    // 0, and a second done whose abort code does not undo the kept changes.
    EXPECT_EQ(op->addPoint(op->state, at), nullptr);
    EXPECT_EQ(op->polyCount(op->state, OPLYR_FG, EDCOUNT_ALL), 0);
    op->done(op->state, EDERR_USERABORT, 0);
    EXPECT_EQ(dumpScene(scene), kept);
    EXPECT_TRUE(host.lastEdit.kept);

    MeshEditOp *next = HostSession::beginEdit(0, 0, OPSEL_USER);
    ASSERT_NE(next, nullptr);
    op->done(op->state, EDERR_NONE, 0); // the old op cannot end the new edit
    // An accepted addition proves that the new edit is still open after the old op's done.
    EXPECT_NE(next->addPoint(next->state, at), nullptr);
    next->done(next->state, EDERR_NONE, 0);
}

TEST(MeshEditMaps, PointValuesComeFromTheSelectedMapOfThePointsOwnLayer) {
    Scene scene;
    addPolygon(scene, 0, {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}});
    addPolygon(scene, 1, {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}});
    float a = 0.25f, b = 0.5f, uv[2] = {3, 4};
    scene.layer(0).vmap(LWVMAP_WGHT, "Weight", 1).set(0, &a);
    scene.layer(1).vmap(LWVMAP_WGHT, "Weight", 1).set(0, &b);
    // Gives point 1 of layer 1 a value in a map that shares the name but not the type. Selecting
    // the weight map must not find it, which is why point b1 is expected to have no value below.
    scene.layer(1).vmap(LWVMAP_TXUV, "Weight", 2).set(1, uv); // same name, other type
    VMap &uvMap = scene.layer(0).vmap(LWVMAP_TXUV, "UV", 2);
    uvMap.polyEntries.push_back({2, 0}); // a discontinuous value only
    uvMap.polyValues = {7, 8};
    HostSession host(scene);
    host.foreground = {0};
    host.background = {1};
    MeshEditOp *op = beginOn(host);
    const EDPolygonInfo *fg = op->polyInfo(op->state, firstPolygon(op, OPLYR_FG));
    // The ids are saved before polyInfo is asked for the background polygon, so the first record
    // need not outlast the second call.
    LWPntID f0 = fg->points[0], f2 = fg->points[2];
    const EDPolygonInfo *bg = op->polyInfo(op->state, firstPolygon(op, OPLYR_BG));
    LWPntID b0 = bg->points[0], b1 = bg->points[1];

    float got[2] = {0, 0};
    // One selection serves both layers: the foreground point reads 0.25 from its own layer's
    // Weight map and the background point 0.5 from the other layer's.
    EXPECT_NE(op->pointVSet(op->state, nullptr, LWVMAP_WGHT, "Weight"), nullptr);
    EXPECT_EQ(op->pointVGet(op->state, f0, got), 1);
    EXPECT_EQ(got[0], a);
    EXPECT_EQ(op->pointVGet(op->state, b0, got), 1);
    EXPECT_EQ(got[0], b);
    EXPECT_EQ(op->pointVGet(op->state, b1, got), 0);
    const EDPointInfo *info = op->pointInfo(op->state, b0);
    ASSERT_NE(info->vmapVec, nullptr);
    EXPECT_EQ(info->vmapVec[0], b);

    void *uvId = op->pointVSet(op->state, nullptr, LWVMAP_TXUV, "UV");
    EXPECT_NE(uvId, nullptr);
    EXPECT_EQ(op->pointVGet(op->state, f2, got), 0) << "discontinuous values are not consulted";
    EXPECT_EQ(op->pointVSet(op->state, nullptr, LWVMAP_TXUV, "Missing"), nullptr);
    EXPECT_EQ(op->pointVGet(op->state, b1, got), 0) << "an unknown name selects nothing";
    EXPECT_EQ(op->pointInfo(op->state, b1)->vmapVec, nullptr);
    // Given a handle, the call needs neither type nor name; 0 and null are passed in their place.
    EXPECT_EQ(op->pointVSet(op->state, uvId, 0, nullptr), uvId) << "a map handle selects again";

    // First write creates the map with the given dimension; a wrong dimension later is refused.
    float morph[3] = {1, 2, 3};
    EXPECT_EQ(op->pntVMap(op->state, f0, LWVMAP_MORF, "Bend", 3, morph), EDERR_NONE);
    // Refused without harm: the three values written before are read back unchanged below, and the
    // map's dimension stays 3.
    EXPECT_EQ(op->pntVMap(op->state, f0, LWVMAP_MORF, "Bend", 2, morph), EDERR_BADARGS);
    op->pointVSet(op->state, nullptr, LWVMAP_MORF, "Bend");
    float back[3] = {};
    EXPECT_EQ(op->pointVGet(op->state, f0, back), 1);
    EXPECT_EQ(std::memcmp(back, morph, sizeof morph), 0);
    EXPECT_EQ(scene.findLayer(0)->findVMap(LWVMAP_MORF, "Bend")->dimension, 3);
    EXPECT_EQ(op->pointVGet(op->state, b0, back), 0) << "the background layer has no Bend map";
    op->done(op->state, EDERR_NONE, 0);
}

// A command copying maps asks for the same names point after point, from buffers it reuses: the
// answer follows the text in the buffer and the maps the edit has made since, however many names
// take turns.
TEST(MeshEditMaps, SelectionFollowsTheNameTextAndTheMapsMadeSince) {
    Scene scene;
    addPolygon(scene, 0, {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}});
    addPolygon(scene, 1, {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}});
    float w = 0.25f;
    scene.layer(0).vmap(LWVMAP_WGHT, "Weight", 1).set(0, &w);
    HostSession host(scene);
    host.foreground = {0};
    host.background = {1};
    MeshEditOp *op = beginOn(host);
    LWPntID f0 = op->polyInfo(op->state, firstPolygon(op, OPLYR_FG))->points[0];
    LWPntID b0 = op->polyInfo(op->state, firstPolygon(op, OPLYR_BG))->points[0];

    // One buffer holds different names in turn, so its address stays the same while its text
    // changes. A lookup remembered by address alone would answer with the wrong map.
    char name[16];
    float got = -1;
    std::strcpy(name, "Later");
    // Asked before the map exists, so that a remembered "not found" would show up once the map has
    // been made.
    EXPECT_EQ(op->pointVSet(op->state, nullptr, LWVMAP_WGHT, name), nullptr);
    float later = 0.75f;
    ASSERT_EQ(op->pntVMap(op->state, f0, LWVMAP_WGHT, name, 1, &later), EDERR_NONE);
    EXPECT_NE(op->pointVSet(op->state, nullptr, LWVMAP_WGHT, name), nullptr) << "a map made since is found";
    EXPECT_EQ(op->pointVGet(op->state, f0, &got), 1);
    EXPECT_EQ(got, later);
    std::strcpy(name, "Weight");
    ASSERT_NE(op->pointVSet(op->state, nullptr, LWVMAP_WGHT, name), nullptr);
    EXPECT_EQ(op->pointVGet(op->state, f0, &got), 1);
    EXPECT_EQ(got, w) << "the same buffer with another text selects the other map";
    EXPECT_EQ(op->pointVSet(op->state, nullptr, LWVMAP_MORF, name), nullptr) << "the same text of another type";
    // The failed request for a morph map just before has cleared the selection, so the weight map
    // must be selected again before reading.
    ASSERT_NE(op->pointVSet(op->state, nullptr, LWVMAP_WGHT, name), nullptr);
    EXPECT_EQ(op->pointVGet(op->state, b0, &got), 0) << "the background has no Weight map yet";
    float inBackground = 0.5f;
    // The map is made while its name is already selected. The read that follows comes without
    // another pointVSet, so the current selection has to notice the new map.
    ASSERT_EQ(op->pntVMap(op->state, b0, LWVMAP_WGHT, name, 1, &inBackground), EDERR_NONE);
    EXPECT_EQ(op->pointVGet(op->state, b0, &got), 1) << "a map made in the background since is found there";
    EXPECT_EQ(got, inBackground);

    // More names than any short memory holds, taking turns over points of both layers: each
    // value is its own map's, and a layer without the map gives none.
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        names.push_back("map " + std::to_string(i));
        float value = float(i);
        ASSERT_EQ(op->pntVMap(op->state, f0, LWVMAP_WGHT, names.back().c_str(), 1, &value), EDERR_NONE);
    }
    // By the time a name's turn comes round again, 39 others have been asked for. Each value
    // equals its map's number, so an answer from a neighbouring map is noticed at once.
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 40; ++i) {
            ASSERT_NE(op->pointVSet(op->state, nullptr, LWVMAP_WGHT, names[size_t(i)].c_str()), nullptr) << i;
            ASSERT_EQ(op->pointVGet(op->state, f0, &got), 1) << i;
            ASSERT_EQ(got, float(i)) << names[size_t(i)];
            ASSERT_EQ(op->pointVGet(op->state, b0, &got), 0) << names[size_t(i)] << " is not in the background";
        }
    op->done(op->state, EDERR_NONE, 0);
}

TEST(MeshEditMaps, PointScanReportsPositionsAndTheSelectedMapsValues) {
    Scene scene;
    addPolygon(scene, 0, {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    float w = 0.5f;
    scene.layer(0).vmap(LWVMAP_WGHT, "Weight", 1).set(1, &w);
    HostSession host(scene);
    MeshEditOp *op = beginOn(host);
    // Selected before the scan, since the values in the scan's records come from the selected map.
    // Of the three points just the second has a value; the others report null, logged as -1.
    op->pointVSet(op->state, nullptr, LWVMAP_WGHT, "Weight");
    std::vector<std::pair<double, float>> seen;
    op->pointScan(
        op->state,
        [](void *data, const EDPointInfo *info) {
            static_cast<std::vector<std::pair<double, float>> *>(data)->push_back(
                {info->position[0], info->vmapVec ? info->vmapVec[0] : -1.0f});
            return EDError(EDERR_NONE);
        },
        &seen, OPLYR_FG);
    EXPECT_EQ(seen, (std::vector<std::pair<double, float>>{{1, -1.0f}, {2, 0.5f}, {3, -1.0f}}));
    op->done(op->state, EDERR_NONE, 0);
}

TEST(HostSelection, MarksOnlyTheListedLayers) {
    Scene scene;
    addPolygon(scene, 0, {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, "Grass");
    addPolygon(scene, 0, {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, "Rock");
    // Shares its surface name with a polygon of layer 0, so a selection that ignored the layer
    // list would count 2 instead of 1.
    addPolygon(scene, 1, {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, "Grass");
    scene.layers[0].polygons[1].part = scene.tagIndex("Ridge");
    scene.layers[1].polygons[0].selected = false;
    auto flags = [&] {
        return std::vector<bool>{scene.layers[0].polygons[0].selected, scene.layers[0].polygons[1].selected,
                                 scene.layers[1].polygons[0].selected};
    };
    EXPECT_EQ(selectBySurface(scene, {0}, "Grass"), 1u);
    EXPECT_EQ(flags(), (std::vector<bool>{true, false, false}));
    // Selecting replaces the marks of the listed layer instead of adding to them: the Grass
    // polygon chosen just before loses its mark.
    EXPECT_EQ(selectByPart(scene, {0}, "Ridge"), 1u);
    EXPECT_EQ(flags(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(selectBySurface(scene, {0}, "Nothing"), 0u);
    selectAll(scene, {1});
    EXPECT_EQ(flags(), (std::vector<bool>{false, false, true}));
}

// The point count, curve flags and selection share one word of the record: each keeps its own
// value at its extremes whatever the others hold.
TEST(PolygonRecord, PackedFieldsKeepTheirValues) {
    struct Case {
        uint32_t points, flags;
        bool selected;
    };
    // Mixes the lowest and highest point counts with the highest flags used here, 63, which fills
    // six bits, so a field that is too narrow or spills over changes a value read back below.
    const Case cases[] = {{1, 0, false},   {Polygon::kMaxPoints, 0, false}, {1, 63, false},    {1, 0, true},
                          {Polygon::kMaxPoints, 63, true}, {1023, 3, true}, {16383, 63, false}};
    for (const Case &c : cases) {
        Polygon poly;
        // The two whole-word fields are filled with ones, and surface and part must keep their
        // default of -1, so the packed word is tested with its neighbours set as well.
        poly.type = 0xFFFFFFFFu;
        poly.firstPoint = 0xFFFFFFFFu;
        poly.pointCount = c.points;
        poly.flags = c.flags;
        poly.selected = c.selected;
        EXPECT_EQ(poly.pointCount, c.points);
        EXPECT_EQ(poly.flags, c.flags);
        EXPECT_EQ(poly.selected, c.selected);
        EXPECT_EQ(poly.surface, -1);
        EXPECT_EQ(poly.part, -1);
    }
}

} // namespace
} // namespace strewel
