// The label distance keeps three rows of its matrix; the whole matrix, written out as the
// definition reads, stays here as the reference it must equal.
#include "host/services/closest_labels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace strewel {
namespace {

size_t literalDistance(const std::string &a, const std::string &b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1, 0));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

TEST(ClosestLabels, DistanceEqualsTheWholeMatrix) {
    std::mt19937 random(7);
    // A three-letter alphabet makes swaps and repeats common.
    auto word = [&] {
        std::string w(random() % 12, 'a');
        for (char &c : w) c = char('a' + random() % 3);
        return w;
    };
    for (int i = 0; i < 5000; ++i) {
        std::string a = word(), b = word();
        ASSERT_EQ(alignmentDistance(a, b), literalDistance(a, b)) << a << " / " << b;
    }
    EXPECT_EQ(alignmentDistance("numbrofclones", "numberofclones"), 1u);
    EXPECT_EQ(alignmentDistance("radnomseed", "randomseed"), 1u);
}

TEST(ClosestLabels, ALabelFarTooLongGetsNoSuggestion) {
    std::vector<std::string> labels = {"Random Seed", "Number of Clones"};
    EXPECT_EQ(closestLabels("Radnom Seed", labels), std::vector<std::string>{"Random Seed"});
    EXPECT_TRUE(closestLabels("Random Seed " + std::string(kLongestTypedLabel, 'x'), labels).empty());
}

} // namespace
} // namespace strewel
