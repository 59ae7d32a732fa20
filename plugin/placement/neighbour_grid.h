// The even placement's neighbour test: placed positions kept by cubic cell, each with its spacing.
#pragma once

#include "plugin/geometry/vec3.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A candidate p with spacing s is crowded when some placed q (spacing t) lies closer than
// scale x min(s, t). Such a q is within scale x s of p on every axis, so only the cells that the
// box p +- scale x s touches are read, and every position in them is measured: the answer is
// exactly that of measuring every placed position.
class NeighbourGrid {
public:
    // Empties the grid; cells of edge `cellSize` at least, larger when the box from `low` to
    // `high` would need more than `maxCells` of them.
    void reset(double cellSize, const Vec3 &low, const Vec3 &high, std::size_t maxCells);
    void add(const Vec3 &p, double spacing);
    bool crowded(const Vec3 &p, double spacing, double scale) const;
    // The smallest distance between two added positions, exactly; 0 with fewer than two.
    double smallestDistance() const;
    std::size_t size() const { return positions_.size(); }
    void release();

private:
    int64_t axisCell(double v, int axis) const;
    std::size_t cellIndex(int64_t x, int64_t y, int64_t z) const {
        return std::size_t((z * cells_[1] + y) * cells_[0] + x);
    }
    // Smallest distance from position `i` to a position of a later number, among the cells within
    // `reach` cells of its own; infinity when there is none.
    double nearestLater(std::size_t i, int64_t reach) const;

    double cell_ = 1.0;
    double low_[3] = {0, 0, 0};
    int64_t cells_[3] = {1, 1, 1};
    std::vector<int32_t> head_; // newest position of each cell, -1 for none
    std::vector<int32_t> next_; // the cell's position before this one
    std::vector<Vec3> positions_;
    std::vector<double> spacings_;
};
