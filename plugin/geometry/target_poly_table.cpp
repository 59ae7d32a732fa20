// The run's table of usable polygons: one array of records, created together
// and destroyed together, each record owning the copy of its vertices.
//
// Storage is requested without exceptions: a failed request leaves the table
// empty and reports 1, so that the run can stop in order instead of an
// exception escaping through the host's C interface.
#include "plugin/geometry/target_poly.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

TargetPolyTable targetPolyTable;

TargetPoly::~TargetPoly() {
    delete[] vertices;
    vertices = nullptr;
    releaseDrawCache();
}

void TargetPoly::releaseDrawCache() const {
    if (drawCacheMade) {
        if (drawCacheInRoom) drawCache->~PolyDrawCache();
        else delete drawCache;
    }
    drawCacheMade = false;
    if (!drawCacheInRoom) drawCache = nullptr;
}

void releaseTargetPolys() {
    delete[] targetPolyTable.records;
    std::free(targetPolyTable.drawRoom);
    targetPolyTable.drawRoom = nullptr;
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
        record.drawCache = nullptr;
        record.drawCacheInRoom = false;
    }
    std::free(targetPolyTable.drawRoom);
    targetPolyTable.drawRoom = nullptr;
}

int allocateTargetPolys(int32_t capacity) {
    releaseTargetPolys();
    if (capacity < 0) return 1;
    TargetPoly *records = new (std::nothrow) TargetPoly[std::size_t(capacity)];
    if (records == nullptr) return 1;
    targetPolyTable.records = records;
    targetPolyTable.capacity = capacity;
    if (capacity == 0) return 0;
    // One spare cache's worth lets the room start on the caches' alignment.
    constexpr std::size_t kSize = sizeof(PolyDrawCache), kAlign = alignof(PolyDrawCache);
    void *room = std::calloc(std::size_t(capacity) + 1, kSize);
    if (room == nullptr) return 0;
    targetPolyTable.drawRoom = room;
    std::uintptr_t at = (reinterpret_cast<std::uintptr_t>(room) + kAlign - 1) / kAlign * kAlign;
    PolyDrawCache *caches = reinterpret_cast<PolyDrawCache *>(at);
    for (int32_t i = 0; i < capacity; ++i) {
        records[i].drawCache = caches + i;
        records[i].drawCacheInRoom = true;
    }
    return 0;
}
