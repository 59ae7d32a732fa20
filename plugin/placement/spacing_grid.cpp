// Cells are found by flooring (v - origin) / cellSize, which never decreases
// as v grows; so a q whose coordinate lies between two query bounds lies in a
// cell between the bounds' cells, whatever the rounding of the division.
// Indexes are clamped (clamping keeps that order) so that a far-away or
// infinite bound cannot overflow the conversion to an integer.
#include "plugin/placement/spacing_grid.h"

#include <cmath>

namespace {

// Widening of r for the search box. The computed distance can fall short of
// an axis difference by a few units in the last place; this is far above that.
constexpr double kSearchWidening = 1.000000001;
// Below this r a squared axis difference beyond r could underflow to zero, and
// a far position could then come out closer than r; such r are scanned.
constexpr double kSmallestGriddedR = 1e-150;
constexpr double kCellLimit = 1099511627776.0; // 2^40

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

void SpacingGrid::reset(double cellSize, const Vec3 &origin) {
    release();
    cellSize_ = (std::isfinite(cellSize) && cellSize > 0.0) ? cellSize : 1.0;
    origin_ = isFinite(origin) ? origin : Vec3();
}

void SpacingGrid::release() {
    std::vector<Vec3>().swap(positions_);
    std::vector<int32_t>().swap(nextInCell_);
    std::vector<Slot>().swap(slots_);
    usedSlots_ = 0;
}

int64_t SpacingGrid::axisCell(double v, double origin) const {
    double c = std::floor((v - origin) / cellSize_);
    if (!(c > -kCellLimit)) c = -kCellLimit; // also catches not-a-number
    if (c > kCellLimit) c = kCellLimit;
    return int64_t(c);
}

SpacingGrid::Cell SpacingGrid::cellOf(const Vec3 &p) const {
    return {axisCell(p.x, origin_.x), axisCell(p.y, origin_.y), axisCell(p.z, origin_.z)};
}

size_t SpacingGrid::slotOf(const Cell &c) const {
    uint64_t h = mix(uint64_t(c.x) * 0x9E3779B97F4A7C15ull ^ uint64_t(c.y) * 0xC2B2AE3D27D4EB4Full ^
                     uint64_t(c.z) * 0x165667B19E3779F9ull);
    size_t mask = slots_.size() - 1;
    for (size_t s = size_t(h) & mask;; s = (s + 1) & mask) {
        const Slot &slot = slots_[s];
        if (slot.first < 0 || (slot.cell.x == c.x && slot.cell.y == c.y && slot.cell.z == c.z)) return s;
    }
}

void SpacingGrid::grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot());
    for (const Slot &slot : old)
        if (slot.first >= 0) slots_[slotOf(slot.cell)] = slot;
}

void SpacingGrid::add(const Vec3 &p) {
    int32_t index = int32_t(positions_.size());
    positions_.push_back(p);
    nextInCell_.push_back(-1);
    // A position with a coordinate that is not finite is at no finite distance
    // from anything, so it can never fail a candidate; it stays out of the cells.
    if (!isFinite(p)) return;
    if ((usedSlots_ + 1) * 2 > slots_.size()) grow();
    Cell c = cellOf(p);
    Slot &slot = slots_[slotOf(c)];
    if (slot.first < 0) {
        slot.cell = c;
        ++usedSlots_;
    }
    nextInCell_[size_t(index)] = slot.first;
    slot.first = index;
}

bool SpacingGrid::rejectsByScan(const Vec3 &p, double r) const {
    for (const Vec3 &q : positions_)
        if (failsSpacing(p, q, r)) return true;
    return false;
}

bool SpacingGrid::rejectsInCell(const Cell &c, const Vec3 &p, double r) const {
    const Slot &slot = slots_[slotOf(c)];
    for (int32_t i = slot.first; i >= 0; i = nextInCell_[size_t(i)])
        if (failsSpacing(p, positions_[size_t(i)], r)) return true;
    return false;
}

bool SpacingGrid::rejects(const Vec3 &p, double r) const {
    // A distance is never below an r that is zero, negative or not a number,
    // and a candidate with a coordinate that is not finite has no finite
    // distance to anything.
    if (positions_.empty() || !(r > 0.0) || !isFinite(p)) return false;
    if (!std::isfinite(r) || r < kSmallestGriddedR || slots_.empty()) return rejectsByScan(p, r);
    double reach = r * kSearchWidening;
    Cell lo = cellOf(Vec3(p.x - reach, p.y - reach, p.z - reach));
    Cell hi = cellOf(Vec3(p.x + reach, p.y + reach, p.z + reach));
    double cells = (double(hi.x - lo.x) + 1.0) * (double(hi.y - lo.y) + 1.0) * (double(hi.z - lo.z) + 1.0);
    if (cells > double(positions_.size())) return rejectsByScan(p, r);
    for (int64_t x = lo.x; x <= hi.x; ++x)
        for (int64_t y = lo.y; y <= hi.y; ++y)
            for (int64_t z = lo.z; z <= hi.z; ++z)
                if (rejectsInCell({x, y, z}, p, r)) return true;
    return false;
}
