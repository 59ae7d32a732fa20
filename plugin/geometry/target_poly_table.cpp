// The run's table of usable polygons: one array of records, created together
// and destroyed together. The copies of their vertices are cut from the
// table's vertex room and go with it (record_arena.cpp says why); a record
// given an array of its own (as a test may) owns and frees it.
//
// Storage is requested without exceptions: a failed request leaves the table
// empty and reports 1, so that the run can stop in order instead of an
// exception escaping through the host's C interface.
#include "plugin/geometry/target_poly.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>

TargetPolyTable targetPolyTable;

TargetPoly::~TargetPoly() {
    releaseVertices();
    releaseDrawCache();
}

void TargetPoly::releaseVertices() {
    if (!verticesInRoom) delete[] vertices;
    vertices = nullptr;
    verticesInRoom = false;
}

void TargetPoly::releaseDrawCache() const {
    if (drawCacheInSlot) {
        drawCache->~PolyDrawCache();
        targetPolyTable.drawSlots.forget(drawCache);
    } else {
        delete drawCache;
    }
    drawCache = nullptr;
    drawCacheInSlot = false;
}

PolyDrawCache *takeDrawSlotRoom(const TargetPoly &poly) {
    TargetPolyTable &table = targetPolyTable;
    std::less<const TargetPoly *> before;
    if (table.records == nullptr || before(&poly, table.records) || !before(&poly, table.records + table.capacity))
        return nullptr;
    int32_t slot = DrawSlots::slotOfPolygon(int32_t(&poly - table.records), table.count);
    return slot < 0 ? nullptr : table.drawSlots.room(slot, table.count);
}

void noteDrawCacheMade(const PolyDrawCache *cache) { targetPolyTable.drawSlots.markMade(cache); }

Vec3 *takeVertexRoom(int32_t count) {
    std::size_t n = count > 0 ? std::size_t(count) : 0;
    if (n > SIZE_MAX / sizeof(Vec3)) return nullptr;
    void *room = targetPolyTable.vertexRoom.take(n * sizeof(Vec3), alignof(Vec3));
    if (room == nullptr) return nullptr;
    Vec3 *vertices = static_cast<Vec3 *>(room);
    for (std::size_t i = 0; i < n; ++i) new (vertices + i) Vec3();
    return vertices;
}

void releaseTargetPolys() {
    delete[] targetPolyTable.records;
    targetPolyTable.vertexRoom.release();
    targetPolyTable.drawSlots.release();
    targetPolyTable.records = nullptr;
    targetPolyTable.capacity = 0;
    targetPolyTable.count = 0;
}

void releaseTargetGeometry() {
    for (int32_t i = 0; i < targetPolyTable.capacity; ++i) {
        TargetPoly &record = targetPolyTable.records[i];
        record.releaseVertices();
        record.vertexCount = 0;
        record.releaseDrawCache();
    }
    targetPolyTable.vertexRoom.release();
    targetPolyTable.drawSlots.release();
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
