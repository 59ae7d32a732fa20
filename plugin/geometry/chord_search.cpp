// Along a run of vertices whose x never decreases, an edge spans x exactly
// when its start lies at or below x and its end at or above. Every edge before
// the first vertex at or above x ends below x, so none of them spans, and the
// edge into that vertex does (its start is below x, or is the run's first
// vertex, which lies within the run's x range and so at or below x). From
// there the edges are taken in path order as the walk takes them, until one
// starts above x, after which no edge of the run can span x. A run whose x
// never increases is the mirror image. Taking the runs in path order then
// meets the spanning edges in the walk's order, and each chord end comes from
// the same edge through the same formula, so the chord is the walk's to the
// last bit.
#include "plugin/geometry/chord_search.h"

#include <algorithm>
#include <cmath>

namespace {

// Where the edge from prev to cur meets local x, as a local z.
double chordEnd(double x, const LocalCorner &prev, const LocalCorner &cur) {
    return (x - prev.x) / (prev.x - cur.x) * (prev.z - cur.z) + prev.z;
}

bool spans(double x, const LocalCorner &prev, const LocalCorner &cur) {
    return (prev.x <= x && cur.x >= x) || (prev.x >= x && cur.x <= x);
}

// Counts the edge from prev to cur when it spans x and has a width in x.
void takeEdge(double x, const LocalCorner &prev, const LocalCorner &cur, int &j, double z[2]) {
    if (spans(x, prev, cur) && prev.x != cur.x) z[j++] = chordEnd(x, prev, cur);
}

// The closing edge is used without asking whether it spans x.
void closeChord(double x, const LocalCorner *local, int32_t n, int j, double z[2]) {
    if (j >= 2) return;
    const LocalCorner &last = local[n - 1];
    const LocalCorner &first = local[0];
    z[j++] = last.x != first.x ? chordEnd(x, last, first) : last.z;
    if (j < 2) z[1] = z[0];
}

// The first vertex in (begin, end) whose x is at or above x (rising run) or at or below it
// (falling run); end when there is none. Along a monotone run "reached" is false and then true, so
// any halving search finds the same vertex; this one keeps a base that every unreached vertex
// before it confirms and halves the count without a branch on the comparison, which in a polygon of
// many corners is taken or not at random and would cost a misprediction a step.
template <bool kRising>
int32_t firstReachingIn(double x, const LocalCorner *local, int32_t begin, int32_t end) {
    auto reached = [x](const LocalCorner &c) { return kRising ? c.x >= x : c.x <= x; };
    int32_t base = begin + 1, count = end - base;
    if (count <= 0) return end;
    while (count > 1) {
        int32_t half = count / 2;
        base = reached(local[base + half - 1]) ? base : base + half;
        count -= half;
    }
    return reached(local[base]) ? base : base + 1;
}

int32_t firstReaching(double x, const LocalCorner *local, int32_t begin, int32_t end, bool rising) {
    return rising ? firstReachingIn<true>(x, local, begin, end) : firstReachingIn<false>(x, local, begin, end);
}

} // namespace

void findChord(double x, const LocalCorner *local, int32_t n, double z[2]) {
    int j = 0;
    for (int32_t k = 1; k < n && j < 2; ++k) takeEdge(x, local[k - 1], local[k], j, z);
    closeChord(x, local, n, j, z);
}

std::vector<int32_t> monotoneRuns(const LocalCorner *local, int32_t n) {
    std::vector<int32_t> ends;
    for (int32_t k = 0; k < n; ++k)
        if (std::isnan(local[k].x)) return ends;
    int direction = 0; // of the current run: 0 while flat, then +1 or -1
    for (int32_t k = 1; k < n; ++k) {
        double step = local[k].x - local[k - 1].x;
        int sense = step > 0.0 ? 1 : (step < 0.0 ? -1 : 0);
        if (sense != 0 && direction != 0 && sense != direction) {
            ends.push_back(k - 1);
            direction = sense;
        } else if (direction == 0) {
            direction = sense;
        }
    }
    if (n > 0) ends.push_back(n - 1);
    return ends;
}

void findChordInRuns(double x, const LocalCorner *local, int32_t n, const int32_t *runEnds, int32_t runCount, double z[2]) {
    int j = 0;
    int32_t begin = 0;
    for (int32_t r = 0; r < runCount && j < 2; ++r) {
        int32_t end = runEnds[r];
        double a = local[begin].x, b = local[end].x;
        bool rising = a <= b;
        double low = rising ? a : b, high = rising ? b : a;
        if (low <= x && x <= high) {
            for (int32_t k = firstReaching(x, local, begin, end, rising); k <= end && j < 2; ++k) {
                const LocalCorner &prev = local[k - 1];
                if (rising ? prev.x > x : prev.x < x) break;
                takeEdge(x, prev, local[k], j, z);
            }
        }
        begin = end;
    }
    closeChord(x, local, n, j, z);
}

ChordSlices sliceChords(const LocalCorner *local, int32_t n, int32_t sliceCount, std::size_t mostEdges) {
    ChordSlices slices;
    if (n < 2 || sliceCount < 1) return slices;
    double low = local[0].x, high = local[0].x;
    for (int32_t k = 0; k < n; ++k) {
        if (!std::isfinite(local[k].x)) return slices;
        low = std::fmin(low, local[k].x);
        high = std::fmax(high, local[k].x);
    }
    double width = high - low;
    double perWidth = double(sliceCount) / width;
    if (!(width > 0.0) || !std::isfinite(width) || !std::isfinite(perWidth)) return slices;

    std::vector<double> bound(static_cast<std::size_t>(sliceCount), 0.0);
    for (int32_t s = 0; s < sliceCount; ++s) bound[std::size_t(s)] = low + width * double(s) / double(sliceCount);
    bound[0] = low;
    // An edge meets slice s when its lowest x is at most the slice's top (the next bound, or the
    // range's top for the last) and its highest at least the slice's bound.
    auto firstMet = [&](double edgeLow) {
        int32_t s = int32_t(std::upper_bound(bound.begin() + 1, bound.end(), edgeLow, [](double v, double b) { return v <= b; }) - bound.begin());
        return s - 1; // the first s whose top (bound[s + 1]) is at least edgeLow
    };
    auto lastMet = [&](double edgeHigh) {
        return int32_t(std::upper_bound(bound.begin(), bound.end(), edgeHigh) - bound.begin()) - 1;
    };
    std::vector<int32_t> count(static_cast<std::size_t>(sliceCount) + 1, 0);
    std::size_t total = 0;
    for (int32_t k = 1; k < n; ++k) {
        double a = local[k - 1].x, b = local[k].x;
        int32_t from = firstMet(std::fmin(a, b)), to = lastMet(std::fmax(a, b));
        if (from < 0) from = 0;
        for (int32_t s = from; s <= to; ++s) ++count[std::size_t(s) + 1];
        total += std::size_t(to >= from ? to - from + 1 : 0);
        if (total > mostEdges) return slices;
    }
    for (int32_t s = 0; s < sliceCount; ++s) count[std::size_t(s) + 1] += count[std::size_t(s)];
    std::vector<int32_t> edges(total);
    std::vector<int32_t> at(count.begin(), count.end() - 1);
    for (int32_t k = 1; k < n; ++k) {
        double a = local[k - 1].x, b = local[k].x;
        int32_t from = firstMet(std::fmin(a, b)), to = lastMet(std::fmax(a, b));
        if (from < 0) from = 0;
        for (int32_t s = from; s <= to; ++s) edges[std::size_t(at[std::size_t(s)]++)] = k;
    }
    slices.low = low;
    slices.high = high;
    slices.perWidth = perWidth;
    slices.bound.swap(bound);
    slices.first.swap(count);
    slices.edges.swap(edges);
    return slices;
}

void findChordInSlices(double x, const LocalCorner *local, int32_t n, const ChordSlices &slices, double z[2]) {
    if (!(slices.low <= x && x <= slices.high)) {
        findChord(x, local, n, z);
        return;
    }
    int32_t last = int32_t(slices.bound.size()) - 1;
    double guess = (x - slices.low) * slices.perWidth;
    int32_t s = guess >= double(last) ? last : int32_t(guess);
    while (s > 0 && slices.bound[std::size_t(s)] > x) --s;
    while (s < last && slices.bound[std::size_t(s) + 1] <= x) ++s;
    int j = 0;
    for (int32_t e = slices.first[std::size_t(s)], end = slices.first[std::size_t(s) + 1]; e < end && j < 2; ++e) {
        int32_t k = slices.edges[std::size_t(e)];
        takeEdge(x, local[k - 1], local[k], j, z);
    }
    closeChord(x, local, n, j, z);
}

// Each edge spans the bands between its ends' x (none when they share it). Going through the
// edges in path order and giving each band the first two that span it lists the walk's edges in
// the walk's order; the count of spans is bounded before the lists are made.
ChordBands bandChords(const LocalCorner *local, int32_t n, std::size_t mostSpans) {
    ChordBands bands;
    if (n < 2 || n > ChordBands::kMostCorners) return bands;
    std::vector<double> cut(static_cast<std::size_t>(n));
    for (int32_t k = 0; k < n; ++k) {
        if (!std::isfinite(local[k].x)) return bands;
        cut[std::size_t(k)] = local[k].x;
    }
    std::sort(cut.begin(), cut.end());
    cut.erase(std::unique(cut.begin(), cut.end()), cut.end());
    double width = cut.back() - cut.front();
    int32_t bandCount = int32_t(cut.size()) - 1;
    if (bandCount < 1 || !std::isfinite(width)) return bands;
    int32_t bucketCount = 2 * bandCount;
    double perWidth = double(bucketCount) / width;
    if (!std::isfinite(perWidth)) return bands;
    auto indexOf = [&](double x) { return int32_t(std::lower_bound(cut.begin(), cut.end(), x) - cut.begin()); };
    std::vector<int32_t> cutOf(static_cast<std::size_t>(n)); // each corner's place among the cuts
    for (int32_t k = 0; k < n; ++k) cutOf[std::size_t(k)] = indexOf(local[k].x);

    std::size_t spans = 0;
    for (int32_t k = 1; k < n; ++k) {
        spans += std::size_t(std::abs(cutOf[std::size_t(k)] - cutOf[std::size_t(k) - 1]));
        if (spans > mostSpans) return bands;
    }
    std::vector<uint16_t> edges(2 * std::size_t(bandCount), 0);
    for (int32_t k = 1; k < n; ++k) {
        int32_t a = cutOf[std::size_t(k) - 1], b = cutOf[std::size_t(k)];
        for (int32_t i = std::min(a, b); i < std::max(a, b); ++i) {
            uint16_t *listed = &edges[2 * std::size_t(i)];
            if (listed[0] == 0) listed[0] = uint16_t(k);
            else if (listed[1] == 0) listed[1] = uint16_t(k);
        }
    }
    // A bucket's band: the last whose cut lies below where the bucket begins, as worked out here;
    // one band earlier still, so that the lookup's arithmetic, which may round the other way,
    // never starts past x's band.
    std::vector<uint16_t> bucket(static_cast<std::size_t>(bucketCount));
    for (int32_t b = 0; b < bucketCount; ++b) {
        double begins = cut.front() + double(b) / perWidth;
        int32_t band = indexOf(begins) - 1;
        bucket[std::size_t(b)] = uint16_t(std::max(0, band - 1));
    }
    bands.cut.swap(cut);
    bands.edges.swap(edges);
    bands.bucket.swap(bucket);
    bands.perWidth = perWidth;
    return bands;
}

bool findChordInBands(double x, const LocalCorner *local, int32_t n, const ChordBands &bands, double z[2]) {
    const double *cut = bands.cut.data();
    int32_t last = int32_t(bands.cut.size()) - 2; // the last band
    // Rounding can put an x just below the top into the bucket past the last; it takes the last.
    double at = (x - cut[0]) * bands.perWidth;
    if (!(at >= 0.0)) return false;
    std::size_t lastBucket = bands.bucket.size() - 1;
    int32_t band = bands.bucket[at < double(lastBucket) ? std::size_t(at) : lastBucket];
    while (band < last && cut[band + 1] <= x) ++band;
    if (!(cut[band] < x && x < cut[band + 1])) return false;
    const uint16_t *listed = &bands.edges[2 * std::size_t(band)];
    int j = 0;
    for (int e = 0; e < 2; ++e) {
        int32_t k = listed[e];
        if (k != 0) z[j++] = chordEnd(x, local[k - 1], local[k]);
    }
    closeChord(x, local, n, j, z);
    return true;
}
