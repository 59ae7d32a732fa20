// The cells (an array, kept in place or sorted, or a hash) against the walk along an x-sorted list, on layouts built to
// put positions and search bounds on cell boundaries, far from the origin,
// and at coordinates that are not finite.
#include "plugin/placement/spacing_grid.h"
#include "tests/reference/walk_reference.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <ostream>
#include <string>
#include <tuple>

namespace strewel::testing {
namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Layout {
    std::string name;
    double cell;
    Vec3 origin;  // cells are counted from here
    Vec3 low;     // positions lie in low + extent * [0, 1]^3 ...
    Vec3 extent;
    double snap;  // ... rounded to multiples of snap (0: not rounded)
};

void PrintTo(const Layout &c, std::ostream *os) { *os << c.name; }

enum class Cells { Array, ArrayOverHalfTheSpread, Hash, Packed, PackedOverHalfTheSpread };

class GridAgainstWalk : public ::testing::TestWithParam<std::tuple<Layout, Cells>> {};

TEST_P(GridAgainstWalk, RejectsExactlyWhatTheWalkRejects) {
    const Layout &layout = std::get<0>(GetParam());
    Cells cells = std::get<1>(GetParam());
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto coordinate = [&](double low, double extent) {
        double v = low + extent * unit(rng);
        return layout.snap > 0.0 ? std::round(v / layout.snap) * layout.snap : v;
    };
    auto position = [&] {
        return Vec3(coordinate(layout.low.x, layout.extent.x), coordinate(layout.low.y, layout.extent.y),
                    coordinate(layout.low.z, layout.extent.z));
    };

    SpacingGrid grid;
    Vec3 high = layout.low + layout.extent;
    bool packed = cells == Cells::Packed || cells == Cells::PackedOverHalfTheSpread;
    if (cells == Cells::ArrayOverHalfTheSpread || cells == Cells::PackedOverHalfTheSpread)
        high = layout.low + Vec3(layout.extent.x / 2, layout.extent.y / 2, layout.extent.z / 2);
    grid.reset(layout.cell, layout.origin, high, cells == Cells::Hash ? 0 : 1u << 22, packed ? 1u << 22 : 0);
    WalkList walk;
    std::vector<Vec3> placed;
    const double radii[] = {0.0, -1.0, kNaN, kInf, 1e-160, layout.cell * 0.25, layout.cell * 0.5,
                            layout.cell, layout.cell * 1.5, layout.cell * 4.0};
    int rejected = 0;
    // Queries follow each batch of positions, so they meet positions both
    // freshly added and already sorted into their cells.
    for (int batch = 0; batch < 3; ++batch) {
        for (int i = 0; i < 1500; ++i) {
            Vec3 q = position();
            if (i % 97 == 0) q.y = kInf;
            if (i % 89 == 0) q.x = kNaN;
            if (i % 83 == 0) q.x = -kInf;
            grid.add(q);
            walk.insertByX(q);
            placed.push_back(q);
        }
        for (int k = 0; k < 700; ++k) {
            Vec3 p = position();
            double r = radii[k % 10];
            // Every third query uses a placed position's own distance or x offset as r.
            if (k % 3 == 0) {
                const Vec3 &q = placed[size_t(k * 7 + batch) % placed.size()];
                r = k % 2 ? std::abs(q.x - p.x)
                          : std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z));
            }
            bool fast = grid.rejects(p, r);
            ASSERT_EQ(fast, !walk.walkAccepts(p, r)) << "batch " << batch << " query " << k << " r " << r;
            rejected += fast;
        }
    }
    EXPECT_GT(rejected, 100); // the layouts do test the rejecting side
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<Layout, Cells>> &info) {
    static const char *const cells[] = {"Array", "ArrayOverHalfTheSpread", "Hash", "Packed", "PackedOverHalfTheSpread"};
    return std::get<0>(info.param).name + cells[int(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, GridAgainstWalk,
    ::testing::Combine(::testing::Values(Layout{"FlatOnCellBoundaries", 1.0, {0, 0, 0}, {0, 0, 0}, {20, 0, 20}, 0.25},
                      Layout{"SolidBlock", 0.5, {-0.25, -0.25, -0.25}, {-3, -3, -3}, {6, 6, 6}, 0.125},
                      Layout{"FarFromTheOrigin", 0.75, {1e9, -1e9, 5e8}, {1e9, -1e9, 5e8}, {30, 1, 30}, 0.0},
                      Layout{"CellsMuchSmallerThanTheSpread", 1e-3, {0, 0, 0}, {0, 0, 0}, {1e3, 1e3, 0}, 0.0},
                      Layout{"CellsMuchLargerThanTheSpread", 1e6, {0, 0, 0}, {0, 0, 0}, {5, 5, 5}, 0.0},
                      Layout{"TinyCoordinates", 1e-200, {0, 0, 0}, {0, 0, 0}, {1e-199, 0, 1e-199}, 0.0}),
                       ::testing::Values(Cells::Array, Cells::ArrayOverHalfTheSpread, Cells::Hash, Cells::Packed,
                                         Cells::PackedOverHalfTheSpread)),
    caseName);

} // namespace
} // namespace strewel::testing
