// The view's triangles: which group each polygon lands in, the surfaces' colours, and the
// buffer's layout.
#include "cli/studio/mesh_view.h"
#include "cli/studio/surface_colours.h"
#include "io/byte_cursor.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace strewel::studio {
namespace {

// One group record as read back from the buffer: six header words, then the positions, then the
// triangle and side indexes. `surface` is a position in the decoded surface list or `kNoSurface`,
// and `width` is the size in bytes of one stored index.
struct Group {
    uint32_t role, surface, vertices, indexes, edgeIndexes, width;
    std::vector<float> positions;
    // Triangles take three entries each and sides two. Both count from this group's own vertex 0,
    // so the same number in two groups means different vertices.
    std::vector<uint32_t> triangles, edges;
    uint32_t index(uint32_t i) const { return triangles[i]; }
};

struct Surface {
    std::string name;
    float rgb[3];
    uint32_t flags;
};

struct Decoded {
    std::vector<Surface> surfaces;
    std::vector<Group> groups;
};

// Walks the buffer front to back with a single offset `at`, which each record must leave exactly
// on the next one. The checks in here are EXPECTs because gtest's ASSERT macros need a function
// that returns void, so a wrong header is reported but the reading goes on.
Decoded decode(const std::string &buffer) {
    // Copying the bytes out avoids a misaligned read through a cast pointer. The word is taken in
    // the machine's own byte order, unlike the big-endian chunks built further down.
    auto word = [&](size_t at) {
        uint32_t w;
        std::memcpy(&w, buffer.data() + at, 4);
        return w;
    };
    auto real = [&](size_t at) {
        float f;
        std::memcpy(&f, buffer.data() + at, 4);
        return f;
    };
    EXPECT_EQ(buffer.substr(0, 4), "STRW");
    EXPECT_EQ(word(4), 4u);
    Decoded d;
    d.surfaces.resize(word(8));
    size_t at = 12;
    for (Surface &s : d.surfaces) {
        uint32_t length = word(at);
        s.name = buffer.substr(at + 4, length);
        // The name's length word is followed by its bytes padded to a multiple of four: "Grass"
        // has 5 bytes, stored as 8, so `at` moves on by 12.
        at += 4 + (length + 3) / 4 * 4;
        // The comma keeps both steps in the loop body: the channel is read first, then the offset
        // moves to the next float.
        for (float &c : s.rgb) c = real(at), at += 4;
        s.flags = word(at);
        at += 4;
    }
    d.groups.resize(word(at));
    at += 4;
    for (Group &g : d.groups) {
        g.role = word(at);
        g.surface = word(at + 4);
        g.vertices = word(at + 8);
        g.indexes = word(at + 12);
        g.edgeIndexes = word(at + 16);
        uint32_t width = g.width = word(at + 20);
        // Two bytes still suffice at exactly 65,536 vertices, since the highest index is then
        // 65,535.
        EXPECT_EQ(width, g.vertices <= 0x10000 ? 2u : 4u);
        at += 24;
        g.positions.resize(g.vertices * 3);
        std::memcpy(g.positions.data(), buffer.data() + at, g.vertices * 12);
        at += g.vertices * 12;
        // `at` is captured by reference and stands at the start of the index block here, so it
        // must not move until both lists have been read.
        auto index = [&](size_t i) {
            uint16_t narrow = 0;
            if (width == 4) return word(at + 4 * i);
            std::memcpy(&narrow, buffer.data() + at + 2 * i, 2);
            return uint32_t(narrow);
        };
        for (uint32_t i = 0; i < g.indexes; ++i) g.triangles.push_back(index(i));
        for (uint32_t v : g.triangles) EXPECT_LT(v, g.vertices);
        // The side indexes follow the triangle indexes with no padding between them, hence the
        // start at `g.indexes`.
        for (uint32_t i = 0; i < g.edgeIndexes; ++i) g.edges.push_back(index(g.indexes + i));
        for (uint32_t v : g.edges) EXPECT_LT(v, g.vertices);
        // Padding comes once, after both lists. A lone pentagon without sides has 9 two-byte
        // indexes, 18 bytes, and the next group starts after 20.
        at += ((g.indexes + g.edgeIndexes) * width + 3) / 4 * 4;
    }
    // Ending exactly at the buffer's size shows that no record was longer or shorter than its
    // header says.
    EXPECT_EQ(at, buffer.size());
    return d;
}

TEST(MeshView, PolygonsFallIntoGroupsByRoleAndSurface) {
    Scene scene;
    Layer &ground = testing::addQuadGrid(scene, 0, 3, 1, 1.0, "Grass"); // three quads
    for (Polygon &p : ground.polygons) p.selected = false;
    ground.polygons[1].selected = true;
    ground.polygons[2].surface = scene.tagIndex("Path");
    scene.tags.push_back("Grass"); // the same name twice in the tags is one surface
    // Quad 0 now has another tag index than quad 1 though the names are equal, so grouping by
    // index instead of by name would give a fourth surface.
    ground.polygons[0].surface = int32_t(scene.tags.size() - 1);
    testing::addCube(scene, 1, 0.5, "Rock");
    testing::addCube(scene, 4, 0.5, "Elsewhere"); // neither foreground nor background: not drawn
    testing::addPolygon(scene, 0, {{0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}, {-1, 1, 0.5}}, "Rock"); // a "clone"
    testing::addPolygon(scene, 0, {{0, 2, 0}, {1, 2, 0}}, "Line");                                      // not drawn
    Layer &target = *scene.findLayer(0); // adding layers moved `ground`
    // The copy uses the same four points as quad 0, so only its place after the original polygons
    // and its missing surface set it apart.
    target.polygons.push_back(target.polygons[0]);
    target.polygons.back().surface = -1; // a clone without a surface

    // The 3 is the number of polygons the foreground had of its own: polygons 0 to 2 are the
    // grid's quads, and those from 3 on count as clones.
    MeshView view = encodeMeshView(scene, ViewLayers{{0}, {1}, 3});
    Decoded d = decode(view.bytes);
    std::vector<std::string> names;
    for (const Surface &s : d.surfaces) names.push_back(s.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Grass", "Path", "Rock"}));

    // The groups' order is checked along with their contents. A fan over n points has n - 2
    // triangles: the pentagon gives 3, each quad 2, and the cube's six quads 12 over 8 shared
    // points.
    struct Expected {
        MeshGroup role;
        uint32_t surface, vertices, triangles, edges;
    };
    // The foreground's own groups carry their polygons' sides (a quad's four, not its diagonal).
    const Expected expected[] = {
        {MeshGroup::Foreground, 0, 4, 2, 4}, {MeshGroup::Foreground, 1, 4, 2, 4}, {MeshGroup::Selected, 0, 4, 2, 4},
        {MeshGroup::Background, 2, 8, 12, 0}, {MeshGroup::Clones, 2, 5, 3, 0},    {MeshGroup::Clones, kNoSurface, 4, 2, 0},
    };
    // This has to stop the test on a mismatch, because the loop below indexes `expected` by the
    // decoded group's number.
    ASSERT_EQ(d.groups.size(), std::size(expected));
    for (size_t i = 0; i < d.groups.size(); ++i) {
        const Group &g = d.groups[i];
        EXPECT_EQ(g.role, uint32_t(expected[i].role)) << i;
        EXPECT_EQ(g.surface, expected[i].surface) << i;
        EXPECT_EQ(g.vertices, expected[i].vertices) << i;
        EXPECT_EQ(g.indexes, expected[i].triangles * 3) << i;
        EXPECT_EQ(g.edgeIndexes, expected[i].edges * 2) << i;
    }
    EXPECT_EQ(d.groups[4].positions[1], 1.0f);
    // Every vertex of the foreground's own groups names the point it shows, in buffer order.
    ASSERT_EQ(view.foregroundVertices.size(), 12u);
    // The first three groups hold four vertices each, so `v / 4` is the group and `v % 4` the
    // vertex within it: v = 6 is vertex 2 of group 1.
    for (size_t v = 0; v < 12; ++v) {
        const Group &g = d.groups[v / 4];
        const MeshView::Source &s = view.foregroundVertices[v];
        const Position &p = scene.layers[s.layer].points[s.point];
        // This is a position in `scene.layers`, not a layer number as taken by `findLayer`.
        EXPECT_EQ(s.layer, 0u);
        EXPECT_EQ(g.positions[(v % 4) * 3], float(p.x)) << v;
        EXPECT_EQ(g.positions[(v % 4) * 3 + 2], float(p.z)) << v;
    }
}

// A group never passes kGroupVertices: a big one goes on in another group of the same role and
// surface, and every triangle is still there.
// Two quads side by side: seven sides, the shared one once, and no fan diagonal among them.
TEST(MeshView, OutlinesFollowPolygonSidesEachOnce) {
    Scene scene;
    Layer &ground = testing::addQuadGrid(scene, 0, 2, 1, 1.0, "Grass");
    // One role and one surface put both quads into one group, where the side between them can be
    // recognised as shared.
    for (Polygon &p : ground.polygons) p.selected = true;
    Decoded d = decode(encodeMeshView(scene, ViewLayers{{0}, {1}, 2}).bytes);
    ASSERT_EQ(d.groups.size(), 1u);
    const Group &g = d.groups[0];
    // Two quads have eight sides, less one for the shared side, and each side is stored as two
    // vertex indexes: 7 * 2 = 14.
    ASSERT_EQ(g.edges.size(), 14u);
    auto at = [&](uint32_t v) { return std::array<float, 3>{g.positions[v * 3], g.positions[v * 3 + 1], g.positions[v * 3 + 2]}; };
    std::set<std::pair<uint32_t, uint32_t>> seen;
    for (size_t e = 0; e < g.edges.size(); e += 2) {
        auto a = at(g.edges[e]), b = at(g.edges[e + 1]);
        double length = std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
        // Every side of this grid is 1 long, while a quad's diagonal would measure about 1.414.
        EXPECT_NEAR(length, 1.0, 1e-6) << "a side, not a diagonal";
        // `minmax` puts the two ends in order, so a side stored once as 3-5 and once as 5-3 is
        // still caught as a repeat.
        EXPECT_TRUE(seen.insert(std::minmax(g.edges[e], g.edges[e + 1])).second) << "each side once";
    }
}

TEST(MeshView, BigGroupsAreSplitForUploading) {
    Scene scene;
    testing::addQuadGrid(scene, 0, 200, 200, 1.0, "Grass"); // 40,401 points, 40,000 quads
    Decoded d = decode(encodeMeshView(scene, ViewLayers{{0}, {}, 40000}).bytes);
    ASSERT_EQ(d.groups.size(), 2u);
    uint64_t triangles = 0;
    for (const Group &g : d.groups) {
        // Nothing in this test selects the quads: the grid helper delivers them selected, which is
        // why other tests clear the flag where they need plain foreground.
        EXPECT_EQ(g.role, uint32_t(MeshGroup::Selected));
        EXPECT_EQ(g.surface, 0u);
        EXPECT_LE(g.vertices, kGroupVertices);
        triangles += g.indexes / 3;
    }
    EXPECT_EQ(triangles, 80000u);
}

// Surfaces in a checkerboard, so that both groups of a role meet every point, each more than a
// group holds: within a group every point is one vertex, made as the triangles first name it, and
// the triangles are the polygons' fans, each once. A polygon of more points than two-byte indexes
// reach has its group's indexes in four bytes.
TEST(MeshView, GroupsShareNoPointTwiceAndKeepEveryTriangle) {
    Scene scene;
    Layer &ground = testing::addQuadGrid(scene, 0, 200, 200, 1.0, "Grass"); // 40,401 points
    int32_t path = scene.tagIndex("Path");
    // `i % 200` and `i / 200` are the quad's column and row: quad 0 stays Grass, while quads 1 and
    // 200 both become Path.
    for (size_t i = 0; i < ground.polygons.size(); ++i)
        if ((i % 200 + i / 200) % 2) ground.polygons[i].surface = path;
    std::vector<Position> ring;
    // 70,000 points are more than the 65,536 that two-byte indexes can tell apart, and as one
    // polygon they cannot be divided without breaking its fan.
    for (int k = 0; k < 70000; ++k) ring.push_back({std::cos(k * 1e-4), 3.0, std::sin(k * 1e-4)});
    testing::addPolygon(scene, 0, ring, "Ring");
    const Layer &layer = *scene.findLayer(0);

    // Counting every polygon as the foreground's own makes `foregroundVertices` cover all groups,
    // which lets the test turn each vertex back into its point.
    MeshView view = encodeMeshView(scene, ViewLayers{{0}, {}, layer.polygons.size()});
    Decoded d = decode(view.bytes);
    // Triangles are kept as point numbers under the surface's name, so the comparison does not
    // depend on how a surface was split into groups.
    std::map<std::string, std::vector<std::array<uint32_t, 3>>> expected, drawn;
    for (const Polygon &poly : layer.polygons) {
        const uint32_t *pts = layer.pointsOf(poly);
        for (uint32_t k = 1; k + 1 < poly.pointCount; ++k)
            expected[scene.tags[size_t(poly.surface)]].push_back({pts[0], pts[k], pts[k + 1]});
    }
    size_t first = 0; // the group's first vertex among the foreground's
    std::vector<uint32_t> widths;
    for (const Group &g : d.groups) {
        std::set<uint32_t> points;
        for (uint32_t v = 0; v < g.vertices; ++v) points.insert(view.foregroundVertices[first + v].point);
        EXPECT_EQ(points.size(), g.vertices) << "a point made twice into one group's vertices";
        uint32_t made = 0;
        for (uint32_t i = 0; i < g.indexes; ++i) {
            uint32_t v = g.index(i);
            // A vertex is either known already or the next new number. For a quad's 0 1 2, 0 2 3,
            // `made` goes 1, 2, 3 and then 4; a jump ahead would exceed it.
            EXPECT_LE(v, made);
            if (v == made) ++made;
        }
        // Falling short here would mean the group carries vertices that no triangle uses.
        EXPECT_EQ(made, g.vertices);
        for (uint32_t i = 0; i < g.indexes; i += 3) {
            std::array<uint32_t, 3> t;
            for (uint32_t c = 0; c < 3; ++c) t[c] = view.foregroundVertices[first + g.index(i + c)].point;
            drawn[d.surfaces[g.surface].name].push_back(t);
        }
        first += g.vertices;
        widths.push_back(g.width);
    }
    // Only the lists are sorted, not the corners inside a triangle, so a turned or reversed
    // triangle still counts as different, and so does one drawn twice.
    for (auto *triangles : {&expected, &drawn})
        for (auto &[name, list] : *triangles) std::sort(list.begin(), list.end());
    EXPECT_EQ(drawn, expected);
    EXPECT_EQ(std::count(widths.begin(), widths.end(), 4u), 1) << "the ring's group only";
    // Grass and Path each need at least two groups, and the ring adds one more, which makes five
    // at the least.
    EXPECT_GT(d.groups.size(), 4u);
}

// Above the point budget every n-th clone is drawn, whole.
TEST(MeshView, ClonesAreThinnedAboveThePointBudget) {
    struct Case {
        uint64_t clones, pointsPerClone, budget;
        size_t stride;
    };
    // The stride is the total points over the budget, rounded up: 1,000,000 * 42 is 42 million,
    // 8.4 budgets, so 9. A budget of 0 gives 1, every clone, instead of a division by zero.
    for (const Case &c : std::initializer_list<Case>{
             {100000, 42, 5000000, 1}, {200000, 42, 5000000, 2}, {1000000, 42, 5000000, 9}, {10, 8, 0, 1}})
        EXPECT_EQ(cloneStrideFor(c.clones, c.pointsPerClone, c.budget), c.stride) << c.clones << " " << c.budget;

    Scene scene;
    testing::addQuadGrid(scene, 0, 2, 1, 1.0, "Grass");
    // Each clone lies at a height equal to its number, so the y values found in the buffer tell
    // which clones were drawn.
    for (int clone = 0; clone < 10; ++clone) // two polygons a clone
        for (int k = 0; k < 2; ++k) testing::addPolygon(scene, 0, {{0, double(clone), 0}, {1, double(clone), 0}, {1, double(clone), double(k + 1)}}, "Rock");
    ViewLayers layers{{0}, {}, 2};
    // Clones are told apart only by counting polygons after the first two, so this must match what
    // the loop above adds. The stride then skips whole clones: polygons 2 and 3 are clone 0, and
    // the next ones drawn are 8 and 9, clone 3.
    layers.polygonsPerClone = 2;
    layers.cloneStride = 3;
    Decoded d = decode(encodeMeshView(scene, layers).bytes);
    ASSERT_EQ(d.groups.size(), 2u);
    const Group &clones = d.groups[1];
    ASSERT_EQ(clones.role, uint32_t(MeshGroup::Clones));
    EXPECT_EQ(clones.indexes, 8u * 3); // clones 0, 3, 6 and 9
    std::vector<float> heights;
    // A clone's two triangles have three points each, so every sixth vertex begins another clone,
    // and `+ 1` picks its y.
    for (uint32_t v = 0; v < clones.vertices; v += 6) heights.push_back(clones.positions[v * 3 + 1]);
    EXPECT_EQ(heights, (std::vector<float>{0, 3, 6, 9}));
}

// The overlay's values follow the foreground's vertices in the buffer's order, 0 where the map
// gives a point none; maps are listed once, from the foreground's layers only.
TEST(MeshView, WeightValuesFollowTheForegroundVertices) {
    Scene scene;
    testing::addQuadGrid(scene, 0, 2, 1, 1.0, "Grass");
    testing::addQuadGrid(scene, 2, 1, 1, 1.0, "Grass", 5.0);
    testing::addCube(scene, 1, 0.5);
    const uint32_t kWeight = 0x57474854u;
    for (int number : {0, 2}) {
        Layer &layer = *scene.findLayer(number);
        VMap &map = layer.vmap(kWeight, "density", 1);
        for (uint32_t p = 1; p < layer.points.size(); ++p) { // point 0 has no value
            // Mixing x and z gives the points of a layer different values, so a value delivered
            // for the wrong vertex shows up.
            float value = float(layer.points[p].x * 10 + layer.points[p].z);
            map.set(p, &value);
        }
        // Layer 2 asks for "density" a second time here; the values set above must survive that,
        // as they are read back below.
        layer.vmap(kWeight, number == 0 ? "size" : "density", 1);
    }
    scene.findLayer(1)->vmap(kWeight, "moss", 1);
    // This parts layer 0's quads into two roles. In one group they would share the two points
    // between them, and the buffer would hold 10 foreground vertices instead of 12.
    scene.findLayer(0)->polygons[0].selected = false;

    EXPECT_EQ(weightMapNames(scene, {0, 2}), (std::vector<std::string>{"density", "size"}));
    MeshView view = encodeMeshView(scene, ViewLayers{{0, 2}, {1}, 2});
    ASSERT_EQ(view.foregroundVertices.size(), 12u); // three quads, each in a group of its own layer and role
    std::string bytes = weightValues(scene, view.foregroundVertices, "density");
    ASSERT_EQ(bytes.size(), view.foregroundVertices.size() * 4);
    for (size_t v = 0; v < view.foregroundVertices.size(); ++v) {
        const MeshView::Source &s = view.foregroundVertices[v];
        const Position &p = scene.layers[s.layer].points[s.point];
        float value;
        std::memcpy(&value, bytes.data() + 4 * v, 4);
        // Point 0 needs its own case because the formula need not give 0 there: the second grid is
        // set off from the origin.
        EXPECT_EQ(value, s.point == 0 ? 0.0f : float(p.x * 10 + p.z)) << v;
    }
    // An unknown map gives a zero for every vertex, not an empty string, so the result still
    // matches the vertices in length.
    EXPECT_EQ(weightValues(scene, view.foregroundVertices, "nowhere"), std::string(bytes.size(), '\0'));
}

// Surface descriptions in the three layouts an object can carry them in.
std::vector<uint8_t> bytes(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
std::vector<uint8_t> text(const std::string &s) { // S0: zero-ended, padded to even
    std::vector<uint8_t> out(s.begin(), s.end());
    out.push_back(0);
    if (out.size() % 2) out.push_back(0);
    return out;
}
// Writes the lowest `n` bytes of `v`, highest first: `be(14, 2)` gives 0, 14. `n` may be at most
// 4, since a larger one would shift a 32-bit value by 32 or more.
std::vector<uint8_t> be(uint32_t v, int n) {
    std::vector<uint8_t> out;
    for (int i = n - 1; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
    return out;
}
std::vector<uint8_t> f4(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return be(w, 4);
}
// Reads exactly four characters, so shorter names have to be filled with spaces by the caller.
std::vector<uint8_t> id(const char *s) { return {uint8_t(s[0]), uint8_t(s[1]), uint8_t(s[2]), uint8_t(s[3])}; }

TEST(SurfaceColours, ReadFromEachLayoutOrTakenFromThePalette) {
    // The size 14 covers three floats and the two closing bytes. The third channel is 1.5 on
    // purpose: the cases below expect it back as 1.0.
    const auto colr2 = bytes({id("COLR"), be(14, 2), f4(0.25f), f4(0.5f), f4(1.5f), be(0, 2)});
    const auto diff2 = bytes({id("DIFF"), be(6, 2), f4(1.0f), be(0, 2)});
    struct Case {
        const char *what;
        uint32_t form;
        RawChunk chunk;
        bool found;
        float rgb[3];
    };
    // The short colour announces 14 bytes but only 4 follow, and must count as not found. LWO3
    // sub-chunks have four-byte sizes where LWO2 and LWOB have two. LWOB colours are bytes out of
    // 255: 51 gives 0.2 and 102 gives 0.4.
    const Case cases[] = {
        {"LWO2, colour after another sub-chunk", io::id4("LWO2"),
         {io::id4("SURF"), bytes({text("Stone"), text(""), diff2, colr2})}, true, {0.25f, 0.5f, 1.0f}},
        {"LWO2, no colour", io::id4("LWO2"), {io::id4("SURF"), bytes({text("Stone"), text(""), diff2})}, false, {}},
        {"LWO2, another surface's description", io::id4("LWO2"),
         {io::id4("SURF"), bytes({text("Moss"), text(""), colr2})}, false, {}},
        {"LWO2, colour cut short", io::id4("LWO2"),
         {io::id4("SURF"), bytes({text("Stone"), text(""), id("COLR"), be(14, 2), f4(0.25f)})}, false, {}},
        {"LWO3", io::id4("LWO3"),
         {io::id4("FORM"), bytes({id("SURF"), id("    "), be(8, 4), text("Stone"), text(""), id("COLR"), be(14, 4),
                                  f4(0.1f), f4(0.2f), f4(0.3f), be(0, 2)})},
         true, {0.1f, 0.2f, 0.3f}},
        {"LWOB", io::id4("LWOB"),
         {io::id4("SURF"), bytes({text("Stone"), id("FLAG"), be(2, 2), be(0, 2), id("COLR"), be(4, 2),
                                  {51, 102, 255, 0}})},
         true, {0.2f, 0.4f, 1.0f}},
    };
    for (const Case &c : cases) {
        Scene scene;
        scene.sourceForm = c.form;
        scene.carried.push_back({c.chunk, -1});
        // No expected channel is negative, so one that was never written fails the comparison.
        float rgb[3] = {-1, -1, -1};
        EXPECT_EQ(describedColour(scene, "Stone", rgb), c.found) << c.what;
        if (c.found) {
            for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(rgb[i], c.rgb[i]) << c.what << " channel " << i;
        }
    }

    // Surfaces without a colour of their own take distinct palette colours, the same each time.
    Scene scene;
    scene.sourceForm = io::id4("LWO2");
    scene.carried.push_back({RawChunk{io::id4("SURF"), bytes({text("Stone"), text(""), colr2})}, -1});
    // "Stone" stands between names without a description, so the results must keep the order of
    // the names asked for.
    std::vector<SurfaceColour> colours = surfaceColours(scene, {"A", "Stone", "B", "C"});
    ASSERT_EQ(colours.size(), 4u);
    EXPECT_TRUE(colours[1].fromObject);
    EXPECT_FLOAT_EQ(colours[1].rgb[2], 1.0f);
    for (size_t a : {0, 2, 3}) {
        EXPECT_FALSE(colours[a].fromObject);
        for (size_t b : {0, 2, 3}) {
            if (a == b) continue;
            // Two palette colours may agree in one or two channels; only all three being equal is
            // a failure.
            EXPECT_FALSE(std::equal(colours[a].rgb, colours[a].rgb + 3, colours[b].rgb)) << a << " and " << b;
        }
    }
    std::vector<SurfaceColour> again = surfaceColours(scene, {"A", "Stone", "B", "C"});
    EXPECT_TRUE(std::equal(again[3].rgb, again[3].rgb + 3, colours[3].rgb));
}

} // namespace
} // namespace strewel::studio
