// The even placement's cells answer as measuring every placed position would: crowded() for
// probes near and far, with one spacing and with a spacing each, crowded cells that list
// positions beyond the first two, positions outside the box, and the smallest distance.
#include "plugin/placement/neighbour_grid.h"
#include "plugin/placement/stream_random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

struct Placed {
    Vec3 p;
    double spacing;
};

bool crowdedByAll(const std::vector<Placed> &all, const Vec3 &p, double spacing, double scale) {
    for (const Placed &q : all) {
        double r = std::min(spacing, q.spacing) * scale;
        Vec3 d = p - q.p;
        if (d.x * d.x + d.y * d.y + d.z * d.z < r * r) return true;
    }
    return false;
}

TEST(NeighbourGrid, AnswersAsMeasuringEveryPosition) {
    for (bool same : {true, false}) {
        SCOPED_TRACE(same ? "one spacing" : "a spacing each");
        StreamRandom random(4, StreamRandom::Purpose::Candidate, same ? 1 : 2);
        NeighbourGrid grid;
        // Cells of 0.5 over a box of 10 x 2 x 10; some positions fall outside it, and clusters
        // put many in one cell.
        grid.reset(0.5, Vec3(0, 0, 0), Vec3(10, 2, 10), 100000, same);
        std::vector<Placed> all;
        for (int i = 0; i < 1500; ++i) {
            Vec3 p(random.realRange(-1, 11), random.realRange(-0.5, 2.5), random.realRange(-1, 11));
            if (i % 10 == 0) p = Vec3(5 + random.realRange(0, 0.1), 1, 5 + random.realRange(0, 0.1));
            double s = same ? 0.4 : random.realRange(0.05, 1.2);
            grid.add(p, s);
            all.push_back({p, s});
        }
        int crowded = 0;
        for (int i = 0; i < 4000; ++i) {
            Vec3 p(random.realRange(-2, 12), random.realRange(-1, 3), random.realRange(-2, 12));
            double s = same ? 0.4 : random.realRange(0.05, 1.2), scale = random.realRange(0.3, 1.0);
            bool expected = crowdedByAll(all, p, s, scale);
            ASSERT_EQ(grid.crowded(p, s, scale), expected) << p.x << " " << p.y << " " << p.z;
            // The crowding position named is one that crowds, measured as added.
            NeighbourGrid::Crowding by = grid.crowding(p, s, scale);
            if (expected) {
                ASSERT_GE(by.id, 0);
                Vec3 d = p - all[size_t(by.id)].p;
                EXPECT_EQ(by.distance2, d.x * d.x + d.y * d.y + d.z * d.z);
                EXPECT_EQ(by.least, std::min(s, all[size_t(by.id)].spacing));
                EXPECT_LT(by.distance2, by.least * scale * by.least * scale);
            }
            crowded += expected;
        }
        EXPECT_GT(crowded, 400);
        EXPECT_LT(crowded, 3600);
        double smallest = std::numeric_limits<double>::infinity();
        for (size_t i = 0; i < all.size(); ++i)
            for (size_t j = i + 1; j < all.size(); ++j) {
                Vec3 d = all[i].p - all[j].p;
                smallest = std::min(smallest, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
            }
        EXPECT_EQ(grid.smallestDistance(), smallest);
        EXPECT_EQ(grid.smallestDistance(3), smallest);
    }
}

TEST(NeighbourGrid, SparsePositionsAreMeasuredPairByPair) {
    NeighbourGrid grid;
    grid.reset(0.1, Vec3(0, 0, 0), Vec3(10, 0, 10), 100000);
    EXPECT_EQ(grid.smallestDistance(), 0.0);
    grid.add(Vec3(0, 0, 0), 1.0);
    grid.add(Vec3(10, 0, 10), 1.0);
    grid.add(Vec3(4, 0, 0), 1.0);
    EXPECT_EQ(grid.smallestDistance(), 4.0);
    EXPECT_FALSE(grid.crowded(Vec3(2, 0, 0), 1.0, 1.0));
    EXPECT_TRUE(grid.crowded(Vec3(3.5, 0, 0), 1.0, 1.0));
    EXPECT_FALSE(grid.crowded(Vec3(3, 0, 0), 1.0, 1.0)); // exactly the spacing away is allowed
}

} // namespace
