// Cells are found by truncating (v - origin) * (1 / cellSize) toward zero,
// which never decreases as v grows (each rounded step keeps the order); so a q
// whose coordinate lies between two query bounds lies in a cell between the
// bounds' cells, whatever the rounding. (Around zero, which only the hash form
// reaches, truncation makes one cell twice as wide; that costs nothing in
// answers.)
// Indexes are clamped (clamping keeps that order) so that a far-away or
// infinite bound cannot overflow the conversion to an integer; positions
// beyond the clamp share the outermost cells, which costs time, not answers.
#include "plugin/placement/spacing_grid.h"

#include <cmath>

namespace {

// Widening of r for the search box. The computed distance can fall short of
// an axis difference by a few units in the last place; this is far above that.
constexpr double kSearchWidening = 1.000000001;
// Below this r a squared axis difference beyond r could underflow to zero, and
// a far position could then come out closer than r; such r are scanned.
constexpr double kSmallestGriddedR = 1e-150;
constexpr double kCellLimit = 1073741823.0; // 2^30 - 1
// A search box of packed cells is asked for ahead of its reading up to this many cells; a box
// larger than that (a spacing far above the cells' width) is read as it comes.
constexpr double kPrefetchedCells = 8.0;
// Steps across a packed cell: positions from 0 to the cell's width take 0 to this many.
constexpr double kCellSteps = 65534.0;
// Cells between these widths keep their positions as steps too (see nearFarFor).
constexpr double kSmallestApproximatedCell = 1e-30;
constexpr double kLargestApproximatedCell = 1e30;
// The filter stays off where a squared distance near r could overflow.
constexpr double kLargestApproximatedReach = 1e150;

bool isFinite(const Vec3 &p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

uint64_t mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

} // namespace

bool failsSpacing(const Vec3 &p, const Vec3 &q, double r) {
    if (p.x + r < q.x) return false;
    if (q.x <= p.x - r) return false;
    double d = std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z));
    return d < r;
}

void SpacingGrid::reset(double cellSize, const Vec3 &low, const Vec3 &high, std::size_t maxArrayCells,
                        std::size_t maxPackedCells) {
    release();
    cellSize_ = (std::isfinite(cellSize) && cellSize > 0.0) ? cellSize : 1.0;
    perCell_ = 1.0 / cellSize_;
    lowestCell_ = -kCellLimit;
    origin_ = isFinite(low) ? low : Vec3();
    top_ = {int32_t(kCellLimit), int32_t(kCellLimit), int32_t(kCellLimit)};
    topAsReal_ = Vec3(kCellLimit, kCellLimit, kCellLimit);
    if (!isFinite(low) || !isFinite(high)) return;
    double nx = std::floor((high.x - low.x) / cellSize_) + 1.0;
    double ny = std::floor((high.y - low.y) / cellSize_) + 1.0;
    double nz = std::floor((high.z - low.z) / cellSize_) + 1.0;
    if (!(nx >= 1.0 && ny >= 1.0 && nz >= 1.0) || nx * ny * nz > double(maxArrayCells)) return;
    if (nx > kCellLimit || ny > kCellLimit || nz > kCellLimit) return;
    array_ = true;
    lowestCell_ = 0.0;
    top_ = {int32_t(nx) - 1, int32_t(ny) - 1, int32_t(nz) - 1};
    topAsReal_ = Vec3(top_.x, top_.y, top_.z);
    if (nx * ny * nz <= double(maxPackedCells)) {
        packed_ = true;
        packedCells_.resize(std::size_t(nx * ny * nz));
        packedExact_.reset(new ExactPosition[packedCells_.size() * kPackedSize]);
        approximate_ = cellSize_ >= kSmallestApproximatedCell && cellSize_ <= kLargestApproximatedCell;
        stepsPerUnit_ = kCellSteps / cellSize_;
        gridMagnitude_ = std::abs(origin_.x) + std::abs(origin_.y) + std::abs(origin_.z) +
                         cellSize_ * (nx + ny + nz + 3.0);
        return;
    }
    arrayFirst_.assign(std::size_t(nx * ny * nz), -1);
    sortedStart_.assign(arrayFirst_.size() + 1, 0);
}

void SpacingGrid::release() {
    std::vector<Block>().swap(blocks_);
    std::vector<Slot>().swap(slots_);
    std::vector<int32_t>().swap(arrayFirst_);
    std::vector<Vec3>().swap(sorted_);
    std::vector<int32_t>().swap(sortedStart_);
    std::vector<Vec3>().swap(sortedScratch_);
    std::vector<int32_t>().swap(startScratch_);
    std::vector<PackedCell>().swap(packedCells_);
    packedExact_.reset();
    pendingSlot_ = kNoSlot;
    packed_ = false;
    approximate_ = false;
    stepsPerUnit_ = 0.0;
    unsorted_ = 0;
    array_ = false;
    lowestCell_ = -kCellLimit;
    usedSlots_ = 0;
    stored_ = 0;
}

// Inlined: every candidate finds three cells.
// Written as two selections, which compile to a maximum and a minimum without branches: a value
// not above the lowest index (not a number included) becomes it, one above the top becomes the
// top, and the rest is truncated.
inline __attribute__((always_inline)) int32_t SpacingGrid::axisCell(double v, double origin, double top) const {
    double c = (v - origin) * perCell_;
    c = c > lowestCell_ ? c : lowestCell_;
    c = c > top ? top : c;
    return int32_t(c);
}

inline __attribute__((always_inline)) SpacingGrid::Cell SpacingGrid::cellOf(const Vec3 &p) const {
    return {axisCell(p.x, origin_.x, topAsReal_.x), axisCell(p.y, origin_.y, topAsReal_.y),
            axisCell(p.z, origin_.z, topAsReal_.z)};
}

std::size_t SpacingGrid::arrayIndex(const Cell &c) const {
    return std::size_t(c.x) + (std::size_t(top_.x) + 1) * (std::size_t(c.y) + (std::size_t(top_.y) + 1) * std::size_t(c.z));
}

int32_t SpacingGrid::firstBlock(const Cell &c) const {
    if (array_) return arrayFirst_[arrayIndex(c)];
    return slots_[slotOf(c)].block;
}

std::size_t SpacingGrid::slotOf(const Cell &c) const {
    uint64_t key = (uint64_t(uint32_t(c.x)) << 32 | uint32_t(c.y)) ^ uint64_t(uint32_t(c.z)) * 0x9E3779B97F4A7C15ull;
    std::size_t mask = slots_.size() - 1;
    for (std::size_t s = std::size_t(mix(key)) & mask;; s = (s + 1) & mask) {
        const Slot &slot = slots_[s];
        if (slot.block < 0 || (slot.cell.x == c.x && slot.cell.y == c.y && slot.cell.z == c.z)) return s;
    }
}

void SpacingGrid::grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot());
    for (const Slot &slot : old)
        if (slot.block >= 0) slots_[slotOf(slot.cell)] = slot;
}

void SpacingGrid::add(const Vec3 &p) {
    // A position with a coordinate that is not finite is at no finite distance
    // from anything, so it can never fail a candidate; it is not kept.
    if (!isFinite(p)) return;
    Cell c = cellOf(p);
    int32_t *first = nullptr;
    if (packed_) {
        std::size_t index = arrayIndex(c);
        PackedCell &cell = packedCells_[index];
        ++stored_;
        if (cell.count++ < kPackedSize) {
            int at = cell.count - 1;
            keepExact(index * kPackedSize + std::size_t(at), p);
            // A position outside its cell (the outermost cells take everything beyond the grid)
            // is marked off the cell: every test on it is then too close to call.
            Vec3 fromCorner = p - cellCorner(c);
            double inSteps[3] = {fromCorner.x * stepsPerUnit_, fromCorner.y * stepsPerUnit_, fromCorner.z * stepsPerUnit_};
            bool inside = approximate_;
            for (double v : inSteps) inside = inside && v >= 0.0 && v <= kCellSteps;
            for (int axis = 0; axis < 3; ++axis)
                cell.steps[at][axis] = inside ? uint16_t(std::nearbyint(inSteps[axis])) : kOffCell;
            return;
        }
        first = &cell.overflow;
    } else if (array_) {
        first = &arrayFirst_[arrayIndex(c)];
        ++unsorted_;
    } else {
        if ((usedSlots_ + 1) * 2 > slots_.size()) grow();
        Slot &slot = slots_[slotOf(c)];
        if (slot.block < 0) {
            slot.cell = c;
            ++usedSlots_;
        }
        first = &slot.block;
    }
    if (*first < 0 || blocks_[std::size_t(*first)].count == kBlockSize) {
        Block fresh;
        fresh.next = *first;
        blocks_.push_back(fresh);
        *first = int32_t(blocks_.size() - 1);
    }
    Block &block = blocks_[std::size_t(*first)];
    block.positions[block.count++] = p;
    if (packed_) return;
    ++stored_;
    if (array_ && unsorted_ > 2048 && unsorted_ * 16 > stored_) sortArray();
}

// A counting sort by cell of the sorted runs and the blocks together; the
// blocks are then emptied. The arrays of the previous sort are reused.
void SpacingGrid::sortArray() {
    std::size_t cells = arrayFirst_.size();
    std::vector<int32_t> &start = startScratch_;
    start.assign(cells + 1, 0);
    for (std::size_t c = 0; c < cells; ++c) {
        int32_t n = sortedStart_[c + 1] - sortedStart_[c];
        for (int32_t b = arrayFirst_[c]; b >= 0; b = blocks_[std::size_t(b)].next) n += blocks_[std::size_t(b)].count;
        start[c + 1] = start[c] + n;
    }
    std::vector<Vec3> &sorted = sortedScratch_;
    sorted.resize(std::size_t(start[cells]));
    for (std::size_t c = 0; c < cells; ++c) {
        std::size_t at = std::size_t(start[c]);
        for (int32_t i = sortedStart_[c]; i < sortedStart_[c + 1]; ++i) sorted[at++] = sorted_[std::size_t(i)];
        for (int32_t b = arrayFirst_[c]; b >= 0; b = blocks_[std::size_t(b)].next)
            for (int i = 0; i < blocks_[std::size_t(b)].count; ++i) sorted[at++] = blocks_[std::size_t(b)].positions[i];
        arrayFirst_[c] = -1;
    }
    sorted_.swap(sorted);
    sortedStart_.swap(start);
    blocks_.clear();
    unsorted_ = 0;
}

bool SpacingGrid::rejectsInRun(std::size_t begin, std::size_t end, const Vec3 &p, double r) const {
    for (std::size_t i = begin; i < end; ++i)
        if (failsSpacing(p, sorted_[i], r)) return true;
    return false;
}

bool SpacingGrid::rejectsByScan(const Vec3 &p, double r) const {
    if (packed_) {
        for (std::size_t index = 0; index < packedCells_.size(); ++index)
            if (rejectsInPackedCellExactly(index, p, r)) return true;
        return false;
    }
    if (rejectsInRun(0, sorted_.size(), p, r)) return true;
    for (const Block &block : blocks_)
        for (int i = 0; i < block.count; ++i)
            if (failsSpacing(p, block.positions[i], r)) return true;
    return false;
}

bool SpacingGrid::rejectsInBlocks(int32_t b, const Vec3 &p, double r) const {
    for (; b >= 0; b = blocks_[std::size_t(b)].next) {
        const Block &block = blocks_[std::size_t(b)];
        for (int i = 0; i < block.count; ++i)
            if (failsSpacing(p, block.positions[i], r)) return true;
    }
    return false;
}

inline __attribute__((always_inline)) Vec3 SpacingGrid::cellCorner(const Cell &c) const {
    return Vec3(origin_.x + c.x * cellSize_, origin_.y + c.y * cellSize_, origin_.z + c.z * cellSize_);
}

// Why the steps cannot change an answer. Distances are worked out in steps (a unit of length is
// stepsPerUnit_ steps; what follows is in units of length). Take e, the error of one axis
// difference worked out as (p - corner) * steps - round((q - corner) * steps) against the exact
// p - q. The rounding to a whole step is at most half a step, 2^-17 of a cell; the subtractions
// and products in doubles add at most 2^-51 of |p - corner| and of the difference itself;
// every coordinate of a corner is bounded by the grid's magnitude, so the first is within
// 2^-50 of (|p| + magnitude). Over three axes the distance so found is off by at most 2^-16 of a
// cell, 2^-49 of (|p| + magnitude) and a few units in the last place of itself. The exact test,
// failsSpacing, rounds p.x + r, p.x - r and the distance, each within 2^-51 of (|p| + r) or of
// itself.
//
// The margin m below is 2^-13 of a cell, 2^-16 of r and 2^-44 of (|p| + magnitude + r): eight
// times the first error and more than 30 times the others. A distance from the steps at or
// beyond r + m then puts the true one so far beyond r that the exact test passes; one below
// r - m puts it so far inside (on every axis too) that the exact test fails. Between the two,
// and for a position off its cell, the exact position is measured. Off when r + m or |p| could
// make a square overflow.
SpacingGrid::NearFar SpacingGrid::nearFarFor(const Vec3 &p, double r) const {
    NearFar bounds;
    bounds.r = r;
    double magnitude = std::abs(p.x) + std::abs(p.y) + std::abs(p.z) + gridMagnitude_ + r;
    double margin = 0x1p-13 * cellSize_ + 0x1p-16 * r + 0x1p-44 * magnitude;
    if (!approximate_ || !(r + margin < kLargestApproximatedReach) || !(magnitude < kLargestApproximatedReach))
        return bounds;
    bounds.on = true;
    double far = (r + margin) * stepsPerUnit_;
    bounds.farSquared = far * far;
    double near = (r - margin) * stepsPerUnit_;
    bounds.nearSquared = r > margin ? near * near : -1.0;
    return bounds;
}

// An exact position is written one add late: its memory is asked for first and written at the
// next add, by when it has come. Written at once, the store waits on that memory, and the stores
// after it, which the searches make many of, wait behind it.
void SpacingGrid::keepExact(std::size_t slot, const Vec3 &p) {
    if (pendingSlot_ != kNoSlot) packedExact_[pendingSlot_] = pending_;
    __builtin_prefetch(&packedExact_[slot], 1);
    pendingSlot_ = slot;
    pending_ = {p.x, p.y, p.z};
}

inline Vec3 SpacingGrid::exactAt(std::size_t slot) const {
    const ExactPosition &q = slot == pendingSlot_ ? pending_ : packedExact_[slot];
    return Vec3(q.x, q.y, q.z);
}

bool SpacingGrid::rejectsInPackedCell(std::size_t index, const Cell &c, const Vec3 &p, const NearFar &bounds) const {
    if (!bounds.on) return rejectsInPackedCellExactly(index, p, bounds.r);
    const PackedCell &cell = packedCells_[index];
    int n = cell.count < kPackedSize ? cell.count : kPackedSize;
    Vec3 fromCorner = p - cellCorner(c);
    double fx = fromCorner.x * stepsPerUnit_, fy = fromCorner.y * stepsPerUnit_, fz = fromCorner.z * stepsPerUnit_;
    for (int i = 0; i < n; ++i) {
        const uint16_t *q = cell.steps[i];
        double dx = fx - double(q[0]), dy = fy - double(q[1]), dz = fz - double(q[2]);
        double squared = dx * dx + dy * dy + dz * dz;
        if (q[0] != kOffCell) {
            if (squared >= bounds.farSquared) continue;
            if (squared < bounds.nearSquared) return true;
        }
        if (failsSpacing(p, exactAt(index * kPackedSize + std::size_t(i)), bounds.r)) return true;
    }
    return cell.count > kPackedSize && rejectsInBlocks(cell.overflow, p, bounds.r);
}

bool SpacingGrid::rejectsInPackedCellExactly(std::size_t index, const Vec3 &p, double r) const {
    const PackedCell &cell = packedCells_[index];
    int n = cell.count < kPackedSize ? cell.count : kPackedSize;
    for (int i = 0; i < n; ++i)
        if (failsSpacing(p, exactAt(index * kPackedSize + std::size_t(i)), r)) return true;
    return cell.count > kPackedSize && rejectsInBlocks(cell.overflow, p, r);
}

// The cache line of each cell of the box: its count and its positions in place.
void SpacingGrid::prefetchPacked(const Cell &lo, const Cell &hi) const {
    for (int32_t z = lo.z; z <= hi.z; ++z)
        for (int32_t y = lo.y; y <= hi.y; ++y)
            for (int32_t x = lo.x; x <= hi.x; ++x) __builtin_prefetch(&packedCells_[arrayIndex({x, y, z})]);
}

void SpacingGrid::prefetchOwnCell(std::size_t index) const {
    __builtin_prefetch(&packedCells_[index]);
}

// Every cell of the box is asked for before any is read, so their memory waits overlap; the
// candidate's own cell, where most rejections are found, is then read first.
bool SpacingGrid::rejectsPacked(const Cell &lo, const Cell &hi, const Cell &own, const Vec3 &p,
                                const NearFar &bounds, bool prefetchBox) const {
    std::size_t ownIndex = arrayIndex(own);
    prefetchOwnCell(ownIndex);
    if (prefetchBox) prefetchPacked(lo, hi);
    if (rejectsInPackedCell(ownIndex, own, p, bounds)) return true;
    for (int32_t z = lo.z; z <= hi.z; ++z)
        for (int32_t y = lo.y; y <= hi.y; ++y)
            for (int32_t x = lo.x; x <= hi.x; ++x) {
                std::size_t index = arrayIndex({x, y, z});
                if (index != ownIndex && rejectsInPackedCell(index, {x, y, z}, p, bounds)) return true;
            }
    return false;
}

void SpacingGrid::prefetch(const Vec3 &p) const {
    if (packed_ && isFinite(p)) prefetchOwnCell(arrayIndex(cellOf(p)));
}

bool SpacingGrid::rejects(const Vec3 &p, double r) const {
    // A distance is never below an r that is zero, negative or not a number,
    // and a candidate with a coordinate that is not finite has no finite
    // distance to anything.
    if (stored_ == 0 || !(r > 0.0) || !isFinite(p)) return false;
    if (!std::isfinite(r) || r < kSmallestGriddedR) return rejectsByScan(p, r);
    double reach = r * kSearchWidening;
    Cell lo = cellOf(Vec3(p.x - reach, p.y - reach, p.z - reach));
    Cell hi = cellOf(Vec3(p.x + reach, p.y + reach, p.z + reach));
    // Most candidates that fail, fail on a neighbour in their own cell, so that
    // cell goes first; the other cells' positions are fetched together before
    // that, so that their memory waits overlap. The packed cells hold every
    // position in place, so their box, which lies within the grid, is never
    // more work than going through every cell; the grid's cells, and so the
    // box's, number far below 2^63.
    Cell own = cellOf(p);
    if (packed_) {
        int64_t boxCells = int64_t(hi.x - lo.x + 1) * int64_t(hi.y - lo.y + 1) * int64_t(hi.z - lo.z + 1);
        return rejectsPacked(lo, hi, own, p, nearFarFor(p, r), double(boxCells) <= kPrefetchedCells);
    }
    double cells = (double(hi.x) - lo.x + 1.0) * (double(hi.y) - lo.y + 1.0) * (double(hi.z) - lo.z + 1.0);
    if (cells > double(stored_)) return rejectsByScan(p, r);
    if (array_) {
        for (int32_t z = lo.z; z <= hi.z; ++z)
            for (int32_t y = lo.y; y <= hi.y; ++y) __builtin_prefetch(sortedStart_.data() + arrayIndex({lo.x, y, z}));
        for (int32_t z = lo.z; z <= hi.z; ++z)
            for (int32_t y = lo.y; y <= hi.y; ++y)
                __builtin_prefetch(sorted_.data() + sortedStart_[arrayIndex({lo.x, y, z})]);
        std::size_t ownIndex = arrayIndex(own);
        if (rejectsInRun(std::size_t(sortedStart_[ownIndex]), std::size_t(sortedStart_[ownIndex + 1]), p, r) ||
            rejectsInBlocks(arrayFirst_[ownIndex], p, r))
            return true;
        // The own cell, tested already, is left out of its row.
        for (int32_t z = lo.z; z <= hi.z; ++z)
            for (int32_t y = lo.y; y <= hi.y; ++y) {
                std::size_t rowFirst = arrayIndex({lo.x, y, z}), rowLast = arrayIndex({hi.x, y, z});
                std::size_t runBegin = std::size_t(sortedStart_[rowFirst]), runEnd = std::size_t(sortedStart_[rowLast + 1]);
                bool ownRow = y == own.y && z == own.z;
                if (ownRow) {
                    if (rejectsInRun(runBegin, std::size_t(sortedStart_[ownIndex]), p, r) ||
                        rejectsInRun(std::size_t(sortedStart_[ownIndex + 1]), runEnd, p, r))
                        return true;
                } else if (rejectsInRun(runBegin, runEnd, p, r)) {
                    return true;
                }
                if (unsorted_ == 0) continue;
                for (std::size_t c = rowFirst; c <= rowLast; ++c)
                    if (!(ownRow && c == ownIndex) && rejectsInBlocks(arrayFirst_[c], p, r)) return true;
            }
        return false;
    }
    if (rejectsInBlocks(firstBlock(own), p, r)) return true;
    constexpr int kGathered = 8;
    int32_t first[kGathered];
    int gathered = 0;
    for (int64_t x = lo.x; x <= hi.x; ++x)
        for (int64_t y = lo.y; y <= hi.y; ++y)
            for (int64_t z = lo.z; z <= hi.z; ++z) {
                if (x == own.x && y == own.y && z == own.z) continue;
                int32_t block = firstBlock({int32_t(x), int32_t(y), int32_t(z)});
                if (block < 0) continue;
                if (gathered < kGathered) {
                    __builtin_prefetch(&blocks_[std::size_t(block)]);
                    first[gathered++] = block;
                } else if (rejectsInBlocks(block, p, r)) {
                    return true;
                }
            }
    for (int i = 0; i < gathered; ++i)
        if (rejectsInBlocks(first[i], p, r)) return true;
    return false;
}
