// The chord of a polygon at a local x, for the random point on a polygon.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A corner in the polygon's own frame, without the y that a draw never reads.
struct LocalCorner {
    double x = 0.0, z = 0.0;
};

// The two chord ends (local z) at local x of the polygon whose n >= 3 vertices
// are held in its own frame: the first two edges along the vertex path from
// vertex 0 that span x, not counting an edge whose two ends share their x;
// failing two, the closing edge from the last vertex back to vertex 0 supplies
// the missing end (its last vertex's z when it shares its x), and a chord with
// a single end is taken as that end. This walks the path edge by edge.
void findChord(double x, const LocalCorner *local, int32_t n, double z[2]);

// The vertex path 0..n-1 cut into runs along which the local x never
// decreases or never increases: the index of each run's last vertex, in path
// order (a run begins where the one before it ends). Empty when some x is not
// a number, which has no order to run along.
std::vector<int32_t> monotoneRuns(const LocalCorner *local, int32_t n);

// findChord's chord, bit for bit, found by a binary search in each run that
// x falls within: a polygon of many corners costs a few steps per run rather
// than a walk along half of its edges. `runEnds` is monotoneRuns' answer.
void findChordInRuns(double x, const LocalCorner *local, int32_t n, const int32_t *runEnds, int32_t runCount, double z[2]);

// The polygon's x range cut into equal slices, each listing in path order the edges (from vertex
// k - 1 to k, k from 1 to n - 1) whose x range meets the slice. Only those edges can span an x
// in the slice, and the walk takes only edges that span x, so walking a slice's list meets the
// walk's edges in the walk's order: the chord is the walk's, for about the work of a triangle's.
struct ChordSlices {
    double low = 0.0, high = 0.0; // the x range
    double perWidth = 0.0;        // slices per unit of x
    std::vector<double> bound;    // per slice, the x it begins at (rising)
    std::vector<int32_t> first;   // per slice, where its edges begin in `edges`; one more at the end
    std::vector<int32_t> edges;   // the k of each listed edge
    bool empty() const { return bound.empty(); }
};

// `sliceCount` slices of the n vertices' x range; empty where some x is not finite, the range has
// no finite width, or the lists would hold more than `mostEdges` entries (a polygon whose edges
// each span much of its width).
ChordSlices sliceChords(const LocalCorner *local, int32_t n, int32_t sliceCount, std::size_t mostEdges);

// findChord's chord, bit for bit, walking only the edges listed for x's slice (`slices` from
// sliceChords on the same vertices, not empty); an x outside the range is walked in full.
void findChordInSlices(double x, const LocalCorner *local, int32_t n, const ChordSlices &slices, double z[2]);

// The polygon's x range cut at every corner's x into bands. Strictly inside a band no corner
// lies, so the same edges span every x there, and the walk's two chord edges (the first two that
// span x, in path order, none of them of no width in x) can be listed for the band once: a chord
// is then its two ends worked out, with no edge tested. An x on a corner's x is not inside any band.
struct ChordBands {
    std::vector<double> cut;     // the corners' distinct x, rising: band i lies between cut[i] and cut[i + 1]
    // Corner and band numbers are kept in 16 bits: a polygon of a thousand corners then keeps its
    // lists and its corners within the first-level cache beside the spacing cells.
    static constexpr int32_t kMostCorners = 65535;
    std::vector<uint16_t> edges;  // per band, the k of its first two edges (from vertex k - 1 to k); 0 for none
    std::vector<uint16_t> bucket; // per bucket of equal width from cut[0], a band at or before those it meets
    double perWidth = 0.0;       // buckets per unit of x
    bool empty() const { return cut.empty(); }
};

// The bands of the n vertices; empty where some x is not finite, the range has no finite width,
// or the edges would span more than `mostSpans` bands between them (a polygon whose edges each
// span much of its width).
ChordBands bandChords(const LocalCorner *local, int32_t n, std::size_t mostSpans);

// findChord's chord, bit for bit, from the band x lies strictly inside (`bands` from bandChords on
// the same vertices, not empty); false, with nothing found, when x lies in no band (on a corner's
// x, outside the range, or not a number).
bool findChordInBands(double x, const LocalCorner *local, int32_t n, const ChordBands &bands, double z[2]);

// What a polygon of many corners keeps to find its chords: its bands, or, where those would list
// too much, its slices.
struct ChordLists {
    ChordBands bands;
    ChordSlices slices;
};
