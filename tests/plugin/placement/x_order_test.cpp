// The radix order of the finished list against a stable sort with the list's comparison, over
// values that test each part of the keys: signs, zeros of both signs, infinities, values that
// are not numbers, subnormals, long runs of equal x.
#include "plugin/placement/x_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

namespace strewel::testing {
namespace {

// The reference: a stable sort with the comparison the list is defined by.
std::vector<uint32_t> stableSortOrder(const std::vector<ClonePlacement> &list) {
    std::vector<uint32_t> order(list.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        double xa = list[a].position.x, xb = list[b].position.x;
        if (std::isnan(xa)) return false;
        return std::isnan(xb) || xa < xb;
    });
    return order;
}

TEST(XOrder, MatchesTheStableSort) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double special[] = {0.0, -0.0, inf, -inf, nan, -nan, std::numeric_limits<double>::denorm_min(),
                              -std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(),
                              -std::numeric_limits<double>::max(), 1.0, -1.0, 1e-300, 123.456};
    struct Pool {
        const char *name;
        size_t count;
        int specialsPerHundred; // the rest drawn from a spread, or from a few values when repeated
        bool repeated;
    };
    const Pool pools[] = {{"empty", 0, 0, false},        {"one", 1, 0, false},
                          {"spread", 5000, 0, false},    {"specials", 3000, 100, false},
                          {"mixed", 70000, 10, false},   {"fewValues", 70000, 5, true}};
    std::mt19937_64 rng(11);
    for (const Pool &pool : pools) {
        std::vector<ClonePlacement> list(pool.count);
        std::uniform_real_distribution<double> spread(-1000.0, 1000.0);
        for (ClonePlacement &p : list) {
            if (int(rng() % 100) < pool.specialsPerHundred) p.position.x = special[rng() % std::size(special)];
            else if (pool.repeated) p.position.x = double(int(rng() % 7) - 3) * 0.5;
            else p.position.x = spread(rng);
        }
        EXPECT_EQ(xOrder(list), stableSortOrder(list)) << pool.name;
    }
}

} // namespace
} // namespace strewel::testing
