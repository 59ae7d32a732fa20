// The even placement's neighbour test: placed positions kept by cubic cell, each with its spacing.
#pragma once

#include "plugin/geometry/vec3.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// A candidate p with spacing s is crowded when some placed q (spacing t) lies closer than
// scale x min(s, t). Such a q is within scale x s of p on every axis, so only the cells that the
// box p +- scale x s touches are read, and every position in them is measured: the answer is
// exactly that of measuring every placed position.
//
// A cell is one cache line holding its first two positions in place, exactly, with their numbers;
// the rest of a cell's positions are listed from it. With cells about a spacing wide a cell holds
// under one position on average, so a search reads a few whole lines, side by side along x, and
// rarely a list.
//
// One thread adds; others may search at the same time (crowding), between reset or regrid calls,
// which no search may overlap. A cell's count and list head are published after the position
// they admit is written, so a search sees some of the positions added so far, each whole: what it
// finds is always a position really added, though it may miss the newest ones.
class NeighbourGrid {
public:
    // Empties the grid; cells of edge `cellSize` at least, larger when the box from `low` to
    // `high` would need more than `maxCells` of them. With `sameSpacing` every position is added
    // with the same spacing, and crowded() reads no spacing of a placed position.
    void reset(double cellSize, const Vec3 &low, const Vec3 &high, std::size_t maxCells, bool sameSpacing = false);
    // Room for `positions` in all, kept through regrid: searches from other threads may run
    // while positions up to that many are added.
    void reserve(std::size_t positions);
    void add(const Vec3 &p, double spacing);
    // The same positions in cells of a new edge (at least `cellSize`, within `maxCells`), for
    // searches at a smaller spacing; the answers stay the same, only their cost changes.
    void regrid(double cellSize, std::size_t maxCells);
    double cellSize() const { return cell_; }
    // A position that crowds p: its number (-1 when none does), its squared distance from p and
    // the smaller of the two spacings. Safe beside add().
    struct Crowding {
        int32_t id = -1;
        double distance2 = 0.0, least = 0.0;
    };
    Crowding crowding(const Vec3 &p, double spacing, double scale) const;
    bool crowded(const Vec3 &p, double spacing, double scale) const { return crowding(p, spacing, scale).id >= 0; }
    // Asks for the cell p lies in and its row neighbours; changes nothing.
    void prefetch(const Vec3 &p) const;
    // The smallest distance between two added positions, exactly; 0 with fewer than two. Up to
    // `threads` threads in all measure; the answer is the same for any number.
    double smallestDistance(int threads = 1) const;
    std::size_t size() const { return positions_.size(); }
    void release();

private:
    static constexpr int kInPlace = 2;
    struct alignas(64) Cell {
        std::atomic<int32_t> count{0};
        std::atomic<int32_t> more{-1}; // the newest position beyond the first kInPlace, -1 for none
        int32_t id[kInPlace] = {-1, -1};
        double at[kInPlace][3];
    };
    static_assert(sizeof(Cell) == 64, "a cell is one cache line");

    int64_t axisCell(double v, int axis) const;
    std::size_t cellIndex(int64_t x, int64_t y, int64_t z) const {
        return std::size_t((z * cells_[1] + y) * cells_[0] + x);
    }
    bool crowdingIn(const Cell &cell, const Vec3 &p, double spacing, double scale, Crowding &found) const;
    // Lowers `best` to the smallest distance between two positions in the same or neighbouring cells.
    // Over the cells of rows (y, z) numbered rowFrom up to rowTo, z x cells in y + y.
    void nearestInCells(double &best, int64_t rowFrom, int64_t rowTo) const;

    double cell_ = 1.0, perCell_ = 1.0;
    double low_[3] = {0, 0, 0};
    Vec3 boxLow_, boxHigh_;
    int64_t cells_[3] = {1, 1, 1};
    bool sameSpacing_ = false;
    double spacing_ = 0.0; // every position's, with sameSpacing_ (set by the first add)
    std::size_t reserved_ = 0;
    std::vector<Cell> grid_;
    std::vector<int32_t> next_; // for a position beyond a cell's first kInPlace: the one listed before it
    std::vector<Vec3> positions_;
    std::vector<double> spacings_;
};
