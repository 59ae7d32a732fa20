// The view's triangles: which group each polygon lands in, and the buffer's layout.
#include "cli/studio/mesh_view.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace strewel::studio {
namespace {

struct Group {
    uint32_t id, vertices, indexes;
    std::vector<float> positions;
};

std::vector<Group> decode(const std::string &buffer) {
    auto word = [&](size_t at) {
        uint32_t w;
        std::memcpy(&w, buffer.data() + at, 4);
        return w;
    };
    EXPECT_EQ(buffer.substr(0, 4), "STRW");
    EXPECT_EQ(word(4), 1u);
    std::vector<Group> groups(word(8));
    size_t at = 12;
    for (Group &g : groups) {
        g.id = word(at);
        g.vertices = word(at + 4);
        g.indexes = word(at + 8);
        at += 12;
        g.positions.resize(g.vertices * 3);
        std::memcpy(g.positions.data(), buffer.data() + at, g.vertices * 12);
        at += g.vertices * 12;
        for (uint32_t i = 0; i < g.indexes; ++i) EXPECT_LT(word(at + 4 * i), g.vertices);
        at += g.indexes * 4;
    }
    EXPECT_EQ(at, buffer.size());
    return groups;
}

TEST(MeshView, PolygonsFallIntoTheirGroups) {
    Scene scene;
    Layer &ground = testing::addQuadGrid(scene, 0, 3, 1, 1.0); // three quads
    for (Polygon &p : ground.polygons) p.selected = false;
    ground.polygons[1].selected = true;
    testing::addCube(scene, 1, 0.5);
    testing::addCube(scene, 4, 0.5); // neither foreground nor background: not drawn
    testing::addPolygon(scene, 0, {{0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}, {-1, 1, 0.5}}); // a "clone"
    testing::addPolygon(scene, 0, {{0, 2, 0}, {1, 2, 0}});                                    // a line: not drawn

    std::vector<Group> groups = decode(encodeMeshView(scene, ViewLayers{{0}, {1}, 3}));
    ASSERT_EQ(groups.size(), 4u);
    struct Expected {
        MeshGroup id;
        uint32_t vertices, triangles;
    };
    for (const Expected &e : std::initializer_list<Expected>{{MeshGroup::Foreground, 8, 4},
                                                             {MeshGroup::Selected, 4, 2},
                                                             {MeshGroup::Background, 8, 12},
                                                             {MeshGroup::Clones, 5, 3}}) {
        const Group &g = groups[uint32_t(e.id)];
        EXPECT_EQ(g.id, uint32_t(e.id));
        EXPECT_EQ(g.vertices, e.vertices) << g.id;
        EXPECT_EQ(g.indexes, e.triangles * 3) << g.id;
    }
    EXPECT_EQ(groups[3].positions[1], 1.0f);
}

} // namespace
} // namespace strewel::studio
