// The neighbour test of placement, answered from a hash of cubic cells.
#pragma once

#include "plugin/geometry/vec3.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Whether placed position q makes candidate p fail the spacing test at r: q is
// measured only when p.x - r < q.x <= p.x + r, and fails p when its distance
// is below r. These are the comparisons of a walk along the x-sorted list.
bool failsSpacing(const Vec3 &p, const Vec3 &q, double r);

// Every placed position, and a hash from cell to the positions in it.
//
// failsSpacing can only hold for a q whose distance from p, as computed, is
// below r; that bounds |q - p| on every axis by r up to a few rounding steps,
// so q lies in one of the cells that the box p ± r (widened by a margin far
// above rounding) touches. Those cells are searched and every position in
// them is put to failsSpacing itself, so the answer is the walk's answer.
// When the box would touch more cells than there are positions, or r is not
// finite, or so small that squared distances could underflow, the positions
// are all put to the test instead.
class SpacingGrid {
public:
    // Empties the grid. Cells have edge `cellSize` (any positive finite value
    // gives correct answers; one near the typical r gives fast ones) and are
    // counted from `origin`.
    void reset(double cellSize, const Vec3 &origin);
    void add(const Vec3 &p);
    // True when some added position fails p at r.
    bool rejects(const Vec3 &p, double r) const;
    std::size_t size() const { return positions_.size(); }
    void release();

private:
    struct Cell {
        int64_t x, y, z;
    };
    struct Slot {
        Cell cell;
        int32_t first = -1; // -1: empty slot
    };

    Cell cellOf(const Vec3 &p) const;
    int64_t axisCell(double v, double origin) const;
    std::size_t slotOf(const Cell &c) const;
    void grow();
    bool rejectsByScan(const Vec3 &p, double r) const;
    bool rejectsInCell(const Cell &c, const Vec3 &p, double r) const;

    double cellSize_ = 1.0;
    Vec3 origin_;
    std::vector<Vec3> positions_;
    std::vector<int32_t> nextInCell_; // per position: the next one in its cell, -1 at the end
    std::vector<Slot> slots_;         // open addressing, size a power of two
    std::size_t usedSlots_ = 0;
};
