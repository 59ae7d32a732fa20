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
