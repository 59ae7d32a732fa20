// Cells over the box of the target polygons, each holding the positions in it.
//
// A position's cell is found per axis by flooring (v - low) / cell, clamped into the box, so a
// position on or just past the box's faces (rounding) still goes to a cell, and a search box is
// clamped the same way: the clamping maps every position to the cell that a search for it reads.
// A q that crowds p is within the search radius on every axis, hence in a cell that the search box
// touches, and each such q is measured exactly (its coordinates are kept as they are, in the cell
// or in the list): nothing is missed and nothing is approximated.
#include "plugin/placement/neighbour_grid.h"

#include "plugin/placement/share_out.h"

#include <algorithm>
#include <cmath>
#include <limits>

void NeighbourGrid::reset(double cellSize, const Vec3 &low, const Vec3 &high, std::size_t maxCells, bool sameSpacing) {
    release();
    boxLow_ = low;
    boxHigh_ = high;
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
    perCell_ = 1.0 / cell;
    std::size_t total = 1;
    for (int k = 0; k < 3; ++k) {
        cells_[k] = int64_t(std::floor(span[k] / cell)) + 1;
        total *= std::size_t(cells_[k]);
    }
    grid_ = std::vector<Cell>(total);
    sameSpacing_ = sameSpacing;
}

int64_t NeighbourGrid::axisCell(double v, int axis) const {
    double t = (v - low_[axis]) * perCell_;
    if (!(t > 0.0)) return 0; // below the box, or not a number
    if (t >= double(cells_[axis] - 1)) return cells_[axis] - 1;
    return int64_t(t);
}

void NeighbourGrid::regrid(double cellSize, std::size_t maxCells) {
    std::vector<Vec3> positions;
    std::vector<double> spacings;
    positions.swap(positions_);
    spacings.swap(spacings_);
    bool same = sameSpacing_;
    std::size_t reserved = reserved_;
    reset(cellSize, boxLow_, boxHigh_, maxCells, same);
    reserve(std::max(reserved, positions.size()));
    for (size_t i = 0; i < positions.size(); ++i) add(positions[i], spacings[i]);
}

void NeighbourGrid::reserve(std::size_t positions) {
    reserved_ = positions;
    positions_.reserve(positions);
    spacings_.reserve(positions);
    next_.reserve(positions);
}

// Only the adding thread writes; everything a cell's count or list head admits is written before
// it is published (release), and a search reads them after (acquire). The room reserved keeps the
// arrays where they are while searches run.
void NeighbourGrid::add(const Vec3 &p, double spacing) {
    Cell &cell = grid_[cellIndex(axisCell(p.x, 0), axisCell(p.y, 1), axisCell(p.z, 2))];
    int32_t id = int32_t(positions_.size());
    positions_.push_back(p);
    spacings_.push_back(spacing);
    if (id == 0) spacing_ = spacing;
    int32_t count = cell.count.load(std::memory_order_relaxed);
    if (count < kInPlace) {
        cell.id[count] = id;
        cell.at[count][0] = p.x;
        cell.at[count][1] = p.y;
        cell.at[count][2] = p.z;
        next_.push_back(-1);
    } else {
        next_.push_back(cell.more.load(std::memory_order_relaxed));
        cell.more.store(id, std::memory_order_release);
    }
    cell.count.store(count + 1, std::memory_order_release);
}

// The measure of q (spacing t) against p, kept in `found` when q crowds p.
static bool crowds(const Vec3 &p, double spacing, double qx, double qy, double qz, double t, double scale, int32_t id,
                   NeighbourGrid::Crowding &found) {
    double least = std::min(spacing, t), r = least * scale;
    double dx = p.x - qx, dy = p.y - qy, dz = p.z - qz;
    double d2 = dx * dx + dy * dy + dz * dz;
    if (!(d2 < r * r)) return false;
    found = NeighbourGrid::Crowding{id, d2, least};
    return true;
}

bool NeighbourGrid::crowdingIn(const Cell &cell, const Vec3 &p, double spacing, double scale, Crowding &found) const {
    int32_t inPlace = std::min(cell.count.load(std::memory_order_acquire), kInPlace);
    for (int32_t k = 0; k < inPlace; ++k) {
        double t = sameSpacing_ ? spacing_ : spacings_[size_t(cell.id[k])];
        if (crowds(p, spacing, cell.at[k][0], cell.at[k][1], cell.at[k][2], t, scale, cell.id[k], found)) return true;
    }
    for (int32_t i = cell.more.load(std::memory_order_acquire); i >= 0; i = next_[size_t(i)]) {
        double t = sameSpacing_ ? spacing_ : spacings_[size_t(i)];
        const Vec3 &q = positions_[size_t(i)];
        if (crowds(p, spacing, q.x, q.y, q.z, t, scale, i, found)) return true;
    }
    return false;
}

NeighbourGrid::Crowding NeighbourGrid::crowding(const Vec3 &p, double spacing, double scale) const {
    Crowding found;
    double r = spacing * scale;
    // (No test of the positions' count: another thread may be adding; empty cells answer alike.)
    if (!(r > 0.0) || grid_.empty()) return found;
    // Widened far beyond the rounding of p -+ r, so a q whose measured distance is below r is
    // never in a cell just outside the box.
    double reach = r + (std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z) + r) * 1e-12;
    int64_t lo[3] = {axisCell(p.x - reach, 0), axisCell(p.y - reach, 1), axisCell(p.z - reach, 2)};
    int64_t hi[3] = {axisCell(p.x + reach, 0), axisCell(p.y + reach, 1), axisCell(p.z + reach, 2)};
    // Most candidates are turned away, and most of them by a clone in their own cell: it is asked
    // first (the answer is the same in any order).
    size_t own = cellIndex(axisCell(p.x, 0), axisCell(p.y, 1), axisCell(p.z, 2));
    if (crowdingIn(grid_[own], p, spacing, scale, found)) return found;
    for (int64_t z = lo[2]; z <= hi[2]; ++z)
        for (int64_t y = lo[1]; y <= hi[1]; ++y)
            for (int64_t x = lo[0]; x <= hi[0]; ++x) {
                size_t at = cellIndex(x, y, z);
                if (at != own && crowdingIn(grid_[at], p, spacing, scale, found)) return found;
            }
    return found;
}

void NeighbourGrid::prefetch(const Vec3 &p) const {
    if (grid_.empty()) return;
    int64_t x = axisCell(p.x, 0), y = axisCell(p.y, 1), z = axisCell(p.z, 2);
    for (int64_t dz = -1; dz <= 1; ++dz) {
        int64_t zz = std::min(std::max<int64_t>(z + dz, 0), cells_[2] - 1);
        const Cell *row = &grid_[cellIndex(std::max<int64_t>(x - 1, 0), y, zz)];
        __builtin_prefetch(row);
        __builtin_prefetch(row + 1);
        __builtin_prefetch(row + 2);
    }
}

void NeighbourGrid::nearestInCells(double &best, int64_t rowFrom, int64_t rowTo) const {
    // Cell by cell in memory order, each position against the later ones of its own cell and
    // every position of the neighbouring cells that come after it: each pair of neighbouring
    // cells once, read in three sweeps along the rows.
    std::vector<int32_t> ids, later;
    auto gather = [&](const Cell &cell, std::vector<int32_t> &into) {
        into.clear();
        for (int32_t k = 0; k < std::min(cell.count.load(), kInPlace); ++k) into.push_back(cell.id[k]);
        for (int32_t j = cell.more.load(); j >= 0; j = next_[size_t(j)]) into.push_back(j);
    };
    auto measure = [&](int32_t i, int32_t j) {
        const Vec3 &p = positions_[size_t(i)], &q = positions_[size_t(j)];
        double dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
        best = std::min(best, std::sqrt(dx * dx + dy * dy + dz * dz));
    };
    for (int64_t row = rowFrom; row < rowTo; ++row) {
        int64_t z = row / cells_[1], y = row % cells_[1];
        for (int64_t x = 0; x < cells_[0]; ++x) {
                size_t own = cellIndex(x, y, z);
                if (grid_[own].count.load(std::memory_order_relaxed) == 0) continue;
                gather(grid_[own], ids);
                for (size_t a = 0; a < ids.size(); ++a)
                    for (size_t b = a + 1; b < ids.size(); ++b) measure(ids[a], ids[b]);
                for (int64_t dz = -1; dz <= 1; ++dz)
                    for (int64_t dy = -1; dy <= 1; ++dy)
                        for (int64_t dx = -1; dx <= 1; ++dx) {
                            int64_t nx = x + dx, ny = y + dy, nz = z + dz;
                            if (nx < 0 || ny < 0 || nz < 0 || nx >= cells_[0] || ny >= cells_[1] || nz >= cells_[2]) continue;
                            size_t other = cellIndex(nx, ny, nz);
                            if (other <= own || grid_[other].count.load(std::memory_order_relaxed) == 0) continue;
                            gather(grid_[other], later);
                            for (int32_t i : ids)
                                for (int32_t j : later) measure(i, j);
                        }
        }
    }
}

// Two positions closer than a cell's edge lie in the same or neighbouring cells, so the smallest
// distance found among neighbouring cells is the smallest of all whenever it is below the edge.
// Otherwise every pair is measured (only a scatter far sparser than its cells gets there); above
// 20,000 positions the neighbours' smallest, itself at least a cell's edge, is given instead.
// The rows of cells are shared out among the threads, each pair still measured once by the one
// that holds its first cell; the smallest of their answers is the same whoever found it.
double NeighbourGrid::smallestDistance(int threads) const {
    std::size_t n = positions_.size();
    if (n < 2) return 0.0;
    int64_t rows = cells_[2] * cells_[1];
    std::vector<double> bests(size_t(std::max(threads, 1)), std::numeric_limits<double>::infinity());
    shareOut(int(bests.size()), rows, 16,
             [&](int part, int64_t from, int64_t to) { nearestInCells(bests[size_t(part)], from, to); });
    double best = *std::min_element(bests.begin(), bests.end());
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
    std::vector<Cell>().swap(grid_);
    std::vector<int32_t>().swap(next_);
    std::vector<Vec3>().swap(positions_);
    std::vector<double>().swap(spacings_);
    reserved_ = 0;
}
