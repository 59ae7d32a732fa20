// The neighbour test of placement, answered from cubic cells.
#pragma once

#include "plugin/geometry/vec3.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Whether placed position q makes candidate p fail the spacing test at r: q is
// measured only when p.x - r < q.x <= p.x + r, and fails p when its distance
// is below r. These are the comparisons of a walk along the x-sorted list.
bool failsSpacing(const Vec3 &p, const Vec3 &q, double r);

// The placed positions, kept by cell.
//
// failsSpacing can only hold for a q whose distance from p, as computed, is
// below r; that bounds |q - p| on every axis by r up to a few rounding steps,
// so q lies in one of the cells that the box p ± r (widened by a margin far
// above rounding) touches. Those cells are searched and every position in
// them is put to failsSpacing itself, so the answer is the walk's answer.
// When the box would touch more cells than there are positions (where the cells
// are not packed), or r is not finite, or so small that squared distances could
// underflow, every position is put to the test instead.
//
// When the positions are expected to be dense in their box (the box's cells
// are at most `maxPackedCells`, one for every two expected positions or fewer), each
// cell keeps its first positions in place, in a fixed record of one cache
// line, and only the rest in blocks: a search then reads each cell where its
// index puts it, with no table of where cells begin to read first, so all the
// cells of a search are fetched at once. In place, positions are kept as
// 16-bit steps across the cell, a sixth of the memory of doubles; the exact
// positions wait in a second array for the rare test the steps cannot settle.
// A search that tests every position goes through every cell, exactly.
//
// Otherwise, when the box that the positions are expected in holds few enough cells,
// the cells are an array over that box (positions outside it count in its
// border cells), and the positions are kept sorted by cell, x fastest, so
// that a search reads one short run of memory per row of cells. Positions
// added since the last sort wait in small per-cell blocks, and are sorted in
// once they make up a sixteenth of the whole, which keeps the sorting to a
// constant amount of work per position. Otherwise the cells are found
// through a hash, and all positions stay in their cells' blocks.
class SpacingGrid {
public:
    // Empties the grid. Cells have edge `cellSize` (any positive finite value
    // gives correct answers; a few times the typical r gives fast ones) and
    // are counted from `low`. The array is used when the box from `low` to
    // `high` needs at most `maxArrayCells` cells, and its cells keep their
    // positions in place when it needs at most `maxPackedCells`.
    void reset(double cellSize, const Vec3 &low, const Vec3 &high, std::size_t maxArrayCells,
               std::size_t maxPackedCells = 0);
    void add(const Vec3 &p);
    // True when some added position fails p at r.
    bool rejects(const Vec3 &p, double r) const;
    // Asks for the memory that rejects(p, r) reads first, the cell p lies in, where the cells keep
    // their positions in place; changes nothing.
    void prefetch(const Vec3 &p) const;
    void release();

private:
    struct Cell {
        int32_t x, y, z;
    };
    struct Slot {
        Cell cell;
        int32_t block = -1; // newest block of the cell; -1: empty slot
    };
    // Two cache lines: the count and link, then five positions.
    static constexpr int kBlockSize = 5;
    struct alignas(64) Block {
        int32_t count = 0;
        int32_t next = -1; // the cell's older block, -1 for none
        Vec3 positions[kBlockSize];
    };
    // One cache line: the count and the newest overflow block, then nine positions, each as three
    // 16-bit steps across its cell from the cell's lowest corner. A dense scatter's cell holds
    // about nine when the last clone is placed, and many more where the clones taken untested
    // crowd. Larger records, with room for more, measured slower: memory read, not positions
    // tested, is what a search waits on. The steps only sort a position into "surely
    // fails", "surely passes" or "too close to call"; the last is settled on the exact position,
    // which `packedExact_` keeps beside them in the same order.
    static constexpr int kPackedSize = 9;
    static constexpr uint16_t kOffCell = 65535; // a position too far outside its cell for steps
    struct alignas(64) PackedCell {
        int32_t count = 0;   // positions in the cell, those in overflow blocks included
        int32_t overflow = -1; // newest block of the positions beyond kPackedSize, -1 for none
        uint16_t steps[kPackedSize][3];
    };
    static_assert(sizeof(PackedCell) == 64, "a packed cell is one cache line");
    // The bounds that sort a squared distance worked out from the steps (in steps squared): one at
    // or beyond `farSquared` surely passes the spacing test at r, one below `nearSquared` surely
    // fails it. Off, every position is measured exactly.
    struct NearFar {
        double r = 0.0;
        double nearSquared = -1.0;
        double farSquared = 0.0;
        bool on = false;
    };

    Cell cellOf(const Vec3 &p) const;
    int32_t axisCell(double v, double origin, double top) const;
    std::size_t slotOf(const Cell &c) const;
    // The newest block of a cell, -1 when it has none.
    int32_t firstBlock(const Cell &c) const;
    void grow();
    bool rejectsByScan(const Vec3 &p, double r) const;
    bool rejectsInBlocks(int32_t block, const Vec3 &p, double r) const;
    void prefetchPacked(const Cell &lo, const Cell &hi) const;
    void prefetchOwnCell(std::size_t index) const;
    Vec3 cellCorner(const Cell &c) const;
    NearFar nearFarFor(const Vec3 &p, double r) const;
    bool rejectsPacked(const Cell &lo, const Cell &hi, const Cell &own, const Vec3 &p, const NearFar &bounds,
                       bool prefetchBox) const;
    bool rejectsInPackedCell(std::size_t index, const Cell &c, const Vec3 &p, const NearFar &bounds) const;
    void keepExact(std::size_t slot, const Vec3 &p);
    Vec3 exactAt(std::size_t slot) const;
    bool rejectsInPackedCellExactly(std::size_t index, const Vec3 &p, double r) const;
    bool rejectsInRun(std::size_t begin, std::size_t end, const Vec3 &p, double r) const;
    std::size_t arrayIndex(const Cell &c) const;
    void sortArray();

    double cellSize_ = 1.0;
    double perCell_ = 1.0;   // 1 / cellSize_
    double lowestCell_ = 0.0; // the lowest cell index per axis: 0 for the array, -2^30 + 1 for the hash
    Vec3 origin_;
    bool array_ = false;
    Cell top_{};                       // highest cell index per axis
    Vec3 topAsReal_;                   // the same as doubles, for the clamping of every lookup
    bool packed_ = false;
    std::vector<PackedCell> packedCells_; // packed form: per cell, x fastest
    // The exact positions are left unwritten until added: most of the array is read only where a
    // cell's count says a position is, and memory not written is not even faulted in.
    struct ExactPosition {
        double x, y, z;
    };
    std::unique_ptr<ExactPosition[]> packedExact_; // packed form: kPackedSize exact positions per cell
    static constexpr std::size_t kNoSlot = ~std::size_t(0);
    std::size_t pendingSlot_ = kNoSlot;   // packed form: the exact position not yet written there
    ExactPosition pending_{};
    bool approximate_ = false;            // packed form: the steps are written (else all kOffCell)
    double stepsPerUnit_ = 0.0;           // packed form: steps in a unit of length
    double gridMagnitude_ = 0.0;          // packed form: a bound on any cell corner's coordinates, summed
    std::vector<int32_t> arrayFirst_;  // array form: newest block per cell, x fastest
    std::vector<Vec3> sorted_;         // array form: the sorted positions, by cell
    std::vector<int32_t> sortedStart_; // array form: where each cell's run begins, one more at the end
    std::size_t unsorted_ = 0;         // array form: positions in blocks
    std::vector<Vec3> sortedScratch_;  // array form: the previous sort's arrays, reused by the next
    std::vector<int32_t> startScratch_;
    std::size_t stored_ = 0;
    std::vector<Block> blocks_;
    std::vector<Slot> slots_; // open addressing, size a power of two
    std::size_t usedSlots_ = 0;
};
