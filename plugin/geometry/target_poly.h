// The run's usable foreground polygons: selected FACE polygons that pass the slope filter.
#pragma once

#include "host/api/meshedit.h"
#include "plugin/geometry/poly_frame.h"
#include "plugin/geometry/vec3.h"

#include <cstdint>

// What drawing random points on a polygon needs, the same for every draw: its vertices in its
// own frame, their x extent, and the way back to the world.
struct PolyDrawCache {
    Vec3 *local = nullptr; // owned, one per vertex
    double xmin = 0.0, xmax = 0.0;
    WorldTurns world;
    ~PolyDrawCache() { delete[] local; }
};

class TargetPoly {
public:
    TargetPoly() = default;
    virtual ~TargetPoly();
    TargetPoly(const TargetPoly &) = delete;
    TargetPoly &operator=(const TargetPoly &) = delete;

    int32_t vertexCount = 0;
    Vec3 *vertices = nullptr; // owned
    Vec3 normal;
    LWPolID polyId = nullptr;
    // Made by the first random point drawn on the polygon and kept (owned); its vertices and
    // normal stay as they are from then on.
    mutable PolyDrawCache *drawCache = nullptr;
};

struct TargetPolyTable {
    TargetPoly *records = nullptr; // owned array of `capacity` records
    int32_t capacity = 0;
    int32_t count = 0;
};

// The run's one table (empty between runs).
extern TargetPolyTable targetPolyTable;

// Replaces the table by `capacity` new records; 0 on success, 1 when no storage is available.
int allocateTargetPolys(int32_t capacity);
// Destroys the records (each frees its vertices) and leaves the table empty.
void releaseTargetPolys();

// polyScan callback over the foreground; user data is the run's CloneSettings.
EDError collectTargetPoly(void *userData, const EDPolygonInfo *info);

double triangleArea(Vec3 a, Vec3 b, Vec3 c);
double polygonArea(int32_t index, const TargetPoly *records);
double totalArea(const TargetPoly *records, int32_t n);
