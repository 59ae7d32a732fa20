// The cells (an array, kept in place or sorted, or a hash) against the walk along an x-sorted list, on layouts built to
// put positions and search bounds on cell boundaries, far from the origin,
// and at coordinates that are not finite.
#include "plugin/placement/spacing_grid.h"
#include "tests/reference/walk_reference.h"

#include <gtest/gtest.h>

#include <cmath>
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
            // Every third query uses a placed position's own distance or x offset as r, as it is
            // or a hair either side: inside and just outside the band where the packed cells'
            // 16-bit steps cannot tell, and one unit in the last place off.
            if (k % 3 == 0) {
                const Vec3 &q = placed[size_t(k * 7 + batch) % placed.size()];
                r = k % 2 ? std::abs(q.x - p.x)
                          : std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z));
                const double hairs[] = {1.0, 1.0 + 0x1p-18, 1.0 - 0x1p-18, 1.0 + 0x1p-13, 1.0 - 0x1p-13};
                r *= hairs[(k / 3) % 5];
                if ((k / 3) % 7 == 6) r = std::nextafter(r, kInf);
            }
            bool fast = grid.rejects(p, r);
            ASSERT_EQ(fast, !walk.walkAccepts(p, r)) << "batch " << batch << " query " << k << " r " << r;
            rejected += fast;
        }
    }
    EXPECT_GT(rejected, 100); // the layouts do test the rejecting side
}

// Packed cells keep their positions as 16-bit steps across the cell too, and measure a position exactly only
// when the steps cannot tell. Here each query has one position within reach, at a distance
// equal to r or a hair either side of it, so any close call the steps decided wrongly shows.
TEST(PackedCells, DecideEveryCloseCallAsTheExactTest) {
    struct Ground {
        const char *name;
        double cell;
        Vec3 origin;
    };
    const Ground grounds[] = {{"unit", 0.3, {0, 0, 0}},
                              {"far from the origin", 1e-3, {1e6, -2e6, 3e5}},
                              {"wide cells", 1e5, {-1e9, 0, 0}},
                              // A unit in the last place of a coordinate here is a thousandth of a
                              // cell, so the exact test's own rounding decides close calls.
                              {"tiny cells far out", 1e-4, {1e9, 1e9, 0}}};
    const double hairs[] = {1.0, 1.0 + 0x1p-40, 1.0 - 0x1p-40, 1.0 + 0x1p-22, 1.0 - 0x1p-22,
                            1.0 + 0x1p-17, 1.0 - 0x1p-17, 1.0 + 0x1p-12, 1.0 - 0x1p-12};
    for (const Ground &ground : grounds) {
        SCOPED_TRACE(ground.name);
        std::mt19937_64 rng(11);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        const int lattice = 40;           // positions 10 cells apart, each somewhere in its cell
        const double apart = 10.0 * ground.cell;
        SpacingGrid grid;
        Vec3 high = ground.origin + Vec3(lattice * apart, lattice * apart, 0.0);
        grid.reset(ground.cell, ground.origin, high, 1u << 22, 1u << 22);
        std::vector<Vec3> placed;
        for (int i = 0; i < lattice; ++i)
            for (int j = 0; j < lattice; ++j) {
                Vec3 q = ground.origin + Vec3((i + 0.5) * apart + unit(rng) * ground.cell,
                                              (j + 0.5) * apart + unit(rng) * ground.cell, unit(rng) * ground.cell);
                grid.add(q);
                placed.push_back(q);
            }
        int disagreements = 0, fails = 0, passes = 0;
        for (int k = 0; k < 20000; ++k) {
            const Vec3 &q = placed[std::size_t(k) % placed.size()];
            double length = ground.cell * (0.05 + 2.0 * unit(rng)), a = 6.283185307179586 * unit(rng);
            Vec3 p = q + Vec3(length * std::cos(a), length * std::sin(a), ground.cell * (unit(rng) - 0.5));
            double d = std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z));
            double r = d * hairs[k % 9];
            if (k % 11 == 10) r = std::nextafter(d, 0.0);
            bool expected = failsSpacing(p, q, r);
            disagreements += grid.rejects(p, r) != expected;
            (expected ? fails : passes) += 1;
        }
        EXPECT_EQ(disagreements, 0);
        EXPECT_GT(fails, 5000);
        EXPECT_GT(passes, 5000);
    }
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
