// The run's table of usable polygons: one array of records, created together
// and destroyed together, each record owning the copy of its vertices.
//
// Storage is requested without exceptions: a failed request leaves the table
// empty and reports 1, so that the run can stop in order instead of an
// exception escaping through the host's C interface.
#include "plugin/geometry/target_poly.h"

#include <cstddef>
#include <functional>
#include <new>

TargetPolyTable targetPolyTable;

TargetPoly::~TargetPoly() {
    delete[] vertices;
    vertices = nullptr;
    releaseDrawCache();
}

void TargetPoly::releaseDrawCache() const {
    if (drawCacheInBlock) drawCache->~PolyDrawCache();
    else delete drawCache;
    drawCache = nullptr;
    drawCacheInBlock = false;
}

namespace {

// 4096 caches (768 KiB) a block: few requests, and little left unused in the last one.
constexpr std::size_t kCachesPerBlock = 4096;

void releaseDrawBlocks() {
    for (PolyDrawCache *block : targetPolyTable.drawBlocks)
        ::operator delete(block, std::align_val_t(alignof(PolyDrawCache)));
    std::vector<PolyDrawCache *>().swap(targetPolyTable.drawBlocks);
    targetPolyTable.drawBlockUsed = 0;
}

} // namespace

PolyDrawCache *takeDrawBlockRoom(const TargetPoly &poly) {
    TargetPolyTable &table = targetPolyTable;
    std::less<const TargetPoly *> before;
    if (table.records == nullptr || before(&poly, table.records) || !before(&poly, table.records + table.capacity))
        return nullptr;
    if (table.drawBlocks.empty() || table.drawBlockUsed == kCachesPerBlock) {
        void *block = ::operator new(kCachesPerBlock * sizeof(PolyDrawCache), std::align_val_t(alignof(PolyDrawCache)),
                                     std::nothrow);
        if (block == nullptr) return nullptr;
        try {
            table.drawBlocks.push_back(static_cast<PolyDrawCache *>(block));
        } catch (const std::bad_alloc &) {
            ::operator delete(block, std::align_val_t(alignof(PolyDrawCache)));
            return nullptr;
        }
        table.drawBlockUsed = 0;
    }
    return table.drawBlocks.back() + table.drawBlockUsed++;
}

void releaseTargetPolys() {
    delete[] targetPolyTable.records;
    releaseDrawBlocks();
    targetPolyTable.records = nullptr;
    targetPolyTable.capacity = 0;
    targetPolyTable.count = 0;
}

void releaseTargetGeometry() {
    for (int32_t i = 0; i < targetPolyTable.capacity; ++i) {
        TargetPoly &record = targetPolyTable.records[i];
        delete[] record.vertices;
        record.vertices = nullptr;
        record.vertexCount = 0;
        record.releaseDrawCache();
    }
    releaseDrawBlocks();
}

int allocateTargetPolys(int32_t capacity) {
    releaseTargetPolys();
    if (capacity < 0) return 1;
    TargetPoly *records = new (std::nothrow) TargetPoly[std::size_t(capacity)];
    if (records == nullptr) return 1;
    targetPolyTable.records = records;
    targetPolyTable.capacity = capacity;
    return 0;
}
