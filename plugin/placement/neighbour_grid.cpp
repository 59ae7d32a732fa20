// Cells over the box of the target polygons, each a list of the positions in it.
//
// A position's cell is found per axis by flooring (v - low) / cell, clamped into the box, so a
// position on or just past the box's faces (rounding) still goes to a cell, and a search box is
// clamped the same way: the clamping maps every position to the cell that a search for it reads.
// A q that crowds p is within the search radius on every axis, hence in a cell that the search box
// touches, and each such q is measured exactly: nothing is missed and nothing is approximated.
#include "plugin/placement/neighbour_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

void NeighbourGrid::reset(double cellSize, const Vec3 &low, const Vec3 &high, std::size_t maxCells) {
    release();
    double span[3] = {high.x - low.x, high.y - low.y, high.z - low.z};
    double lows[3] = {low.x, low.y, low.z};
    for (int k = 0; k < 3; ++k) {
        if (!std::isfinite(span[k]) || span[k] < 0) span[k] = 0;
        low_[k] = std::isfinite(lows[k]) ? lows[k] : 0.0;
    }
    double cell = std::isfinite(cellSize) && cellSize > 0 ? cellSize : 1.0;
    for (;;) {
        double count = 1.0;
        for (int k = 0; k < 3; ++k) count *= std::floor(span[k] / cell) + 1.0;
        if (count <= double(std::max<std::size_t>(maxCells, 1))) break;
        cell *= 1.25;
    }
    cell_ = cell;
    std::size_t total = 1;
    for (int k = 0; k < 3; ++k) {
        cells_[k] = int64_t(std::floor(span[k] / cell)) + 1;
        total *= std::size_t(cells_[k]);
    }
    head_.assign(total, -1);
}

int64_t NeighbourGrid::axisCell(double v, int axis) const {
    double t = (v - low_[axis]) / cell_;
    if (!(t > 0.0)) return 0; // below the box, or not a number
    if (t >= double(cells_[axis] - 1)) return cells_[axis] - 1;
    return int64_t(t);
}

void NeighbourGrid::add(const Vec3 &p, double spacing) {
    std::size_t at = cellIndex(axisCell(p.x, 0), axisCell(p.y, 1), axisCell(p.z, 2));
    next_.push_back(head_[at]);
    head_[at] = int32_t(positions_.size());
    positions_.push_back(p);
    spacings_.push_back(spacing);
}

bool NeighbourGrid::crowded(const Vec3 &p, double spacing, double scale) const {
    double reach = spacing * scale;
    if (!(reach > 0.0) || head_.empty()) return false;
    int64_t lo[3] = {axisCell(p.x - reach, 0), axisCell(p.y - reach, 1), axisCell(p.z - reach, 2)};
    int64_t hi[3] = {axisCell(p.x + reach, 0), axisCell(p.y + reach, 1), axisCell(p.z + reach, 2)};
    for (int64_t z = lo[2]; z <= hi[2]; ++z)
        for (int64_t y = lo[1]; y <= hi[1]; ++y)
            for (int64_t x = lo[0]; x <= hi[0]; ++x)
                for (int32_t i = head_[cellIndex(x, y, z)]; i >= 0; i = next_[size_t(i)]) {
                    const Vec3 &q = positions_[size_t(i)];
                    double r = std::min(spacing, spacings_[size_t(i)]) * scale;
                    double dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
                    if (dx * dx + dy * dy + dz * dz < r * r) return true;
                }
    return false;
}

double NeighbourGrid::nearestLater(std::size_t i, int64_t reach) const {
    const Vec3 &p = positions_[i];
    int64_t c[3] = {axisCell(p.x, 0), axisCell(p.y, 1), axisCell(p.z, 2)};
    double best = std::numeric_limits<double>::infinity();
    for (int64_t z = std::max<int64_t>(0, c[2] - reach); z <= std::min(cells_[2] - 1, c[2] + reach); ++z)
        for (int64_t y = std::max<int64_t>(0, c[1] - reach); y <= std::min(cells_[1] - 1, c[1] + reach); ++y)
            for (int64_t x = std::max<int64_t>(0, c[0] - reach); x <= std::min(cells_[0] - 1, c[0] + reach); ++x)
                for (int32_t j = head_[cellIndex(x, y, z)]; j >= 0; j = next_[size_t(j)]) {
                    if (size_t(j) <= i) continue;
                    const Vec3 &q = positions_[size_t(j)];
                    double dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
                    best = std::min(best, std::sqrt(dx * dx + dy * dy + dz * dz));
                }
    return best;
}

// Two positions closer than a cell's edge lie in the same or neighbouring cells, so the smallest
// distance found among neighbouring cells is the smallest of all whenever it is below the edge.
// Otherwise every pair is measured (only a scatter far sparser than its cells gets there); above
// 20,000 positions the neighbours' smallest, itself at least a cell's edge, is given instead.
double NeighbourGrid::smallestDistance() const {
    std::size_t n = positions_.size();
    if (n < 2) return 0.0;
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < n; ++i) best = std::min(best, nearestLater(i, 1));
    if (best < cell_ || n > 20000) return std::isfinite(best) ? best : cell_;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) {
            const Vec3 &p = positions_[i], &q = positions_[j];
            double dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
            best = std::min(best, std::sqrt(dx * dx + dy * dy + dz * dz));
        }
    return best;
}

void NeighbourGrid::release() {
    std::vector<int32_t>().swap(head_);
    std::vector<int32_t>().swap(next_);
    std::vector<Vec3>().swap(positions_);
    std::vector<double>().swap(spacings_);
}
