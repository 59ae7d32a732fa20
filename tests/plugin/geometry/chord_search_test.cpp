#include "plugin/geometry/chord_search.h"
#include "plugin/geometry/vec3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kTurn = 2.0 * std::acos(-1.0);

struct Shape {
    const char *name;
    std::vector<Vec3> local; // already in the polygon's frame (y is dropped)
};

std::vector<Vec3> circle(int corners, double radius, double start) {
    std::vector<Vec3> v;
    for (int k = 0; k < corners; ++k) {
        double a = start - kTurn * k / corners;
        v.push_back(Vec3(radius * std::cos(a), 0, radius * std::sin(a)));
    }
    return v;
}

// Shapes whose x goes up and down along the path in different ways, with the
// ties (equal x on neighbouring corners, corners at equal x far apart) where
// a search could start or stop an edge too early or too late.
std::vector<Shape> shapes() {
    std::vector<Shape> s;
    s.push_back({"1000-sided disc", circle(1000, 100, 0)});
    s.push_back({"999-sided disc starting mid-arc", circle(999, 3, 1.234)});
    // Widths in x that overflow, and that are too small to cut into slices of any width.
    s.push_back({"disc wider than the largest double", circle(300, 1e308, 0.1)});
    s.push_back({"disc of subnormal size", circle(300, 1e-310, 0.1)});
    s.push_back({"lopsided disc", circle(300, 1, 0.2)});
    for (Vec3 &p : s.back().local) p.x = p.x > 0 ? p.x * p.x * p.x * 50 : p.x; // corners crowd one end
    std::vector<Vec3> rounded = circle(200, 1, 0.5);
    for (Vec3 &p : rounded) p.x = std::round(p.x * 8) / 8; // long plateaus of equal x
    s.push_back({"disc with x snapped to eighths", rounded});
    std::vector<Vec3> doubled;
    for (const Vec3 &p : circle(60, 2, 0)) {
        doubled.push_back(p);
        doubled.push_back(p); // every corner twice: zero-length edges
    }
    s.push_back({"disc with repeated corners", doubled});
    std::vector<Vec3> star;
    for (int k = 0; k < 40; ++k) {
        double a = -kTurn * k / 40, r = k % 2 ? 1 : 3;
        star.push_back(Vec3(r * std::cos(a), 0, r * std::sin(a)));
    }
    s.push_back({"star", star});
    s.push_back({"comb", {Vec3(0, 0, 0), Vec3(4, 0, 0), Vec3(4, 0, 1), Vec3(3, 0, 1), Vec3(3, 0, 3), Vec3(2, 0, 3),
                          Vec3(2, 0, 1), Vec3(1, 0, 1), Vec3(1, 0, 3), Vec3(0, 0, 3)}});
    s.push_back({"every corner at one x", {Vec3(1, 0, 0), Vec3(1, 0, 2), Vec3(1, 0, 5), Vec3(1, 0, -1)}});
    s.push_back({"two corners only at x", {Vec3(0, 0, 0), Vec3(0, 0, 0), Vec3(2, 0, 1), Vec3(2, 0, 1), Vec3(0, 0, 2)}});
    s.push_back({"infinite corners", {Vec3(0, 0, 0), Vec3(kInf, 0, 1), Vec3(kInf, 0, 2), Vec3(5, 0, 3), Vec3(-kInf, 0, 1)}});
    s.push_back({"corner not a number", {Vec3(0, 0, 0), Vec3(2, 0, 0), Vec3(kNaN, 0, 1), Vec3(0, 0, 1)}});
    return s;
}

// Every corner's x, the points between neighbouring corners, the values next
// to them, and a spread over the whole extent and beyond.
std::vector<double> probes(const std::vector<Vec3> &v) {
    std::vector<double> xs = {kNaN, kInf, -kInf, 0.0, -0.0};
    double lo = kInf, hi = -kInf;
    for (size_t k = 0; k < v.size(); ++k) {
        double x = v[k].x, next = v[(k + 1) % v.size()].x;
        xs.insert(xs.end(), {x, std::nextafter(x, kInf), std::nextafter(x, -kInf), (x + next) / 2});
        if (std::isfinite(x)) {
            lo = std::fmin(lo, x);
            hi = std::fmax(hi, x);
        }
    }
    for (int i = -20; i <= 1020; ++i) xs.push_back(lo + (hi - lo) * i / 1000.0);
    return xs;
}

std::vector<LocalCorner> cornersOf(const std::vector<Vec3> &points) {
    std::vector<LocalCorner> corners;
    for (const Vec3 &p : points) corners.push_back({p.x, p.z});
    return corners;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The corners' x range, and whether every x is finite.
struct XRange {
    bool finite = true;
    double low = kInf, high = -kInf;
};

XRange xRangeOf(const std::vector<LocalCorner> &corners) {
    XRange range;
    for (const LocalCorner &c : corners) {
        range.finite = range.finite && std::isfinite(c.x);
        range.low = std::fmin(range.low, c.x);
        range.high = std::fmax(range.high, c.x);
    }
    return range;
}

TEST(ChordSearch, RunsGiveTheWalksChordBitForBit) {
    for (const Shape &shape : shapes()) {
        SCOPED_TRACE(shape.name);
        std::vector<LocalCorner> corners = cornersOf(shape.local);
        const LocalCorner *v = corners.data();
        int32_t n = int32_t(corners.size());
        std::vector<int32_t> runs = monotoneRuns(v, n);
        if (std::string(shape.name) == "corner not a number") {
            EXPECT_TRUE(runs.empty());
            continue;
        }
        ASSERT_FALSE(runs.empty());
        EXPECT_EQ(runs.back(), n - 1);
        for (double x : probes(shape.local)) {
            double walk[2] = {-1, -1}, search[2] = {-2, -2};
            findChord(x, v, n, walk);
            findChordInRuns(x, v, n, runs.data(), int32_t(runs.size()), search);
            ASSERT_TRUE(sameBits(walk[0], search[0]) && sameBits(walk[1], search[1]))
                << "x = " << x << ": walk " << walk[0] << ", " << walk[1] << "; runs " << search[0] << ", " << search[1];
        }
    }
}

// The slices against the walk, over the same shapes and x values, with lists cut as fine as one
// slice a corner and as coarse as one slice; shapes with corners that are not finite, or an x
// range of no finite width or too narrow to cut, get none.
TEST(ChordSearch, SlicesGiveTheWalksChordBitForBit) {
    for (const Shape &shape : shapes()) {
        SCOPED_TRACE(shape.name);
        std::vector<LocalCorner> corners = cornersOf(shape.local);
        const LocalCorner *v = corners.data();
        int32_t n = int32_t(corners.size());
        XRange range = xRangeOf(corners);
        for (int32_t sliceCount : {n, 3 * n + 1, 7, 1}) {
            ChordSlices slices = sliceChords(v, n, sliceCount, std::size_t(-1));
            double width = range.high - range.low;
            if (!range.finite || !(width > 0.0) || !std::isfinite(width) || !std::isfinite(sliceCount / width)) {
                EXPECT_TRUE(slices.empty());
                continue;
            }
            ASSERT_FALSE(slices.empty());
            // Besides the corners, each slice's bound and its neighbouring values, where the
            // arithmetic guess of the slice can land one off.
            std::vector<double> xs = probes(shape.local);
            for (double b : slices.bound) xs.insert(xs.end(), {b, std::nextafter(b, kInf), std::nextafter(b, -kInf)});
            for (double x : xs) {
                double walk[2] = {-1, -1}, sliced[2] = {-2, -2};
                findChord(x, v, n, walk);
                findChordInSlices(x, v, n, slices, sliced);
                ASSERT_TRUE(sameBits(walk[0], sliced[0]) && sameBits(walk[1], sliced[1]))
                    << sliceCount << " slices, x = " << x << ": walk " << walk[0] << ", " << walk[1] << "; slices "
                    << sliced[0] << ", " << sliced[1];
            }
        }
    }
    // A polygon whose every edge spans most of its width lists too many edges and gets none.
    std::vector<LocalCorner> zigzag;
    for (int k = 0; k < 100; ++k) zigzag.push_back({k % 2 == 0 ? 0.0 : 1.0, double(k)});
    EXPECT_TRUE(sliceChords(zigzag.data(), 100, 100, 400).empty());
    EXPECT_FALSE(sliceChords(zigzag.data(), 100, 2, 400).empty());
}

// The bands against the walk, over the same shapes, at the corners' x and the values next to
// them (where an x leaves one band for the next, or lies in none) and within every band: inside a
// band the chord is the walk's to the bit, and an x in no band is left to the caller. Shapes with
// corners that are not finite, or an x range of no finite width or too narrow to cut into
// buckets, get none.
TEST(ChordSearch, BandsGiveTheWalksChordBitForBit) {
    for (const Shape &shape : shapes()) {
        SCOPED_TRACE(shape.name);
        std::vector<LocalCorner> corners = cornersOf(shape.local);
        const LocalCorner *v = corners.data();
        int32_t n = int32_t(corners.size());
        ChordBands bands = bandChords(v, n, std::size_t(-1));
        XRange range = xRangeOf(corners);
        double width = range.high - range.low;
        if (!range.finite || !(width > 0.0) || !std::isfinite(width) || !std::isfinite(2.0 * n / width)) {
            EXPECT_TRUE(bands.empty());
            continue;
        }
        ASSERT_FALSE(bands.empty());
        std::vector<double> xs = probes(shape.local);
        for (std::size_t i = 0; i + 1 < bands.cut.size(); ++i) {
            double a = bands.cut[i], b = bands.cut[i + 1];
            xs.insert(xs.end(), {a, std::nextafter(a, kInf), std::nextafter(a, -kInf), a + (b - a) * 0.5, a + (b - a) * 0.999});
        }
        int inBands = 0;
        for (double x : xs) {
            double walk[2] = {-1, -1}, banded[2] = {-2, -2};
            findChord(x, v, n, walk);
            bool inside = findChordInBands(x, v, n, bands, banded);
            bool onCut = std::binary_search(bands.cut.begin(), bands.cut.end(), x);
            ASSERT_EQ(inside, !onCut && range.low < x && x < range.high) << "x = " << x;
            if (!inside) continue;
            ++inBands;
            ASSERT_TRUE(sameBits(walk[0], banded[0]) && sameBits(walk[1], banded[1]))
                << "x = " << x << ": walk " << walk[0] << ", " << walk[1] << "; bands " << banded[0] << ", " << banded[1];
        }
        EXPECT_GT(inBands, 0);
    }
    // A polygon whose every edge spans most of its width spans too many bands and gets none.
    std::vector<LocalCorner> zigzag;
    for (int k = 0; k < 100; ++k) zigzag.push_back({k % 2 == 0 ? 0.0 : double(k), double(k)});
    EXPECT_TRUE(bandChords(zigzag.data(), 100, 400).empty());
    EXPECT_FALSE(bandChords(zigzag.data(), 100, 10000).empty());
    // Band and corner numbers are 16-bit: the largest polygon that gets bands still finds the
    // walk's chords, and one corner more gets none (its draws search slices instead).
    for (int32_t n : {ChordBands::kMostCorners, ChordBands::kMostCorners + 1}) {
        std::vector<LocalCorner> disc;
        for (int32_t k = 0; k < n; ++k) {
            double a = -2 * std::acos(-1.0) * k / n;
            disc.push_back({std::cos(a), std::sin(a)});
        }
        ChordBands bands = bandChords(disc.data(), n, std::size_t(-1));
        ASSERT_EQ(bands.empty(), n > ChordBands::kMostCorners) << n << " corners";
        if (bands.empty()) continue;
        for (double x : {-0.999999, -0.5, 0.123456789, 0.99999}) {
            double walk[2] = {-1, -1}, banded[2] = {-2, -2};
            findChord(x, disc.data(), n, walk);
            ASSERT_TRUE(findChordInBands(x, disc.data(), n, bands, banded)) << "x = " << x;
            ASSERT_TRUE(sameBits(walk[0], banded[0]) && sameBits(walk[1], banded[1])) << "x = " << x;
        }
    }
}

TEST(ChordSearch, RunsFollowTheDirectionOfX) {
    struct Case {
        const char *name;
        std::vector<double> xs;
        std::vector<int32_t> ends;
    };
    const std::vector<Case> cases = {
        {"up, down, up", {0, 2, 1, 3}, {1, 2, 3}},
        {"a plateau stays with the run before it", {0, 2, 2, 1}, {2, 3}},
        {"flat start joins the first direction", {1, 1, 0, 2}, {2, 3}},
        {"all flat", {1, 1, 1}, {2}},
        {"up then down", {0, 1, 2, 3, 1}, {3, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<LocalCorner> v;
        for (double x : c.xs) v.push_back({x, 0});
        EXPECT_EQ(monotoneRuns(v.data(), int32_t(v.size())), c.ends);
    }
}

} // namespace
