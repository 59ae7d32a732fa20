// The run's table of usable polygons: one array of records, created together
// and destroyed together, each record owning the copy of its vertices.
//
// Storage is requested without exceptions: a failed request leaves the table
// empty and reports 1, so that the run can stop in order instead of an
// exception escaping through the host's C interface.
#include "plugin/geometry/target_poly.h"

#include <cstddef>
#include <new>

TargetPolyTable targetPolyTable;

TargetPoly::~TargetPoly() {
    delete[] vertices;
    vertices = nullptr;
    delete drawCache;
    drawCache = nullptr;
}

void releaseTargetPolys() {
    delete[] targetPolyTable.records;
    targetPolyTable.records = nullptr;
    targetPolyTable.capacity = 0;
    targetPolyTable.count = 0;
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
