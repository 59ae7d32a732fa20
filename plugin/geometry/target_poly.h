// The run's usable foreground polygons: selected FACE polygons that pass the slope filter.
#pragma once

#include "host/api/meshedit.h"
#include "plugin/geometry/chord_search.h"
#include "plugin/geometry/draw_slots.h"
#include "plugin/geometry/poly_frame.h"
#include "plugin/geometry/record_arena.h"
#include "plugin/geometry/vec3.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// What drawing random points on a polygon needs, the same for every draw: its vertices in its
// own frame, their x extent, and the way back to the world.
//
// A draw lands on a polygon at random, so each of its memory reads is likely a miss; everything a
// draw reads is therefore held here, on whole cache lines that are all known once the record's
// pointer is read: the local vertices of a polygon of up to kInlineVertices corners sit inside the
// cache, and the first world vertex (the frame's origin) is copied in.
struct alignas(64) PolyDrawCache {
    static constexpr int32_t kInlineVertices = 4;
    // Above this many corners a chord is found from the edges listed for its band or its slice of
    // x, or, where those lists would be long, by binary search in the monotone runs of the local x
    // (chord_search.h), rather than by walking the edges.
    static constexpr int32_t kWalkedCorners = 16;

    double xmin = 0.0, xmax = 0.0;
    LocalCorner *local = nullptr; // one per vertex: `inlineLocal`, or owned when the polygon has more corners
    int32_t *runEnds = nullptr;   // owned; the runs of a polygon above kWalkedCorners corners, else none
    int32_t runCount = 0;
    int32_t vertexCount = 0; // the polygon's, so that a draw from the cache needs no record
    ChordLists *lists = nullptr; // owned; a polygon above kWalkedCorners corners, when affordable
    Vec3 origin; // the polygon's first vertex
    WorldTurns world;
    LocalCorner inlineLocal[kInlineVertices];

    PolyDrawCache() = default;
    PolyDrawCache(const PolyDrawCache &) = delete;
    PolyDrawCache &operator=(const PolyDrawCache &) = delete;
    ~PolyDrawCache() {
        if (local != inlineLocal) delete[] local;
        delete[] runEnds;
        delete lists;
    }
};

// A draw reads three whole cache lines of it.
static_assert(sizeof(PolyDrawCache) == 192, "the draw cache is meant to fill three cache lines");

class TargetPoly {
public:
    TargetPoly() = default;
    virtual ~TargetPoly();
    TargetPoly(const TargetPoly &) = delete;
    TargetPoly &operator=(const TargetPoly &) = delete;

    int32_t vertexCount = 0;
    // Whether `vertices` lies in the table's vertex room (freed with the table) rather than being
    // an array of the record's own.
    bool verticesInRoom = false;
    // Whether drawCache lies in its slot of the table's draw slots (destroyed by the record, its
    // memory freed with the table) rather than requested on its own.
    mutable bool drawCacheInSlot = false;
    Vec3 *vertices = nullptr; // owned, unless verticesInRoom
    Vec3 normal;
    LWPolID polyId = nullptr;
    // Made by the first random point drawn on the polygon and kept (owned); its vertices and
    // normal stay as they are from then on.
    mutable PolyDrawCache *drawCache = nullptr;

    // Destroys the draw cache (for new vertices); room set aside for it stays.
    void releaseDrawCache() const;
    // Frees the vertices when they are the record's own; either way the record has none after.
    void releaseVertices();
};

struct TargetPolyTable {
    TargetPoly *records = nullptr; // owned array of `capacity` records
    int32_t capacity = 0;
    int32_t count = 0;
    // The records' vertex copies, one after another in the scan's order, in large blocks: the
    // scan makes no request of its own per polygon. A block of 8 MiB spans whole huge pages where
    // the program's allocator asks for them, and costs only the pages touched where it does not.
    RecordArena vertexRoom{std::size_t(8) << 20};
    // The records' draw caches, one slot for each polygon a draw can reach (draw_slots.h says
    // why): making one costs no request of its own.
    DrawSlots drawSlots;
};

// Room for a draw cache of a record of the run's table, in its slot; null for a record of no
// table or of no slot, or when the slots cannot be had (the cache is then requested on its own).
PolyDrawCache *takeDrawSlotRoom(const TargetPoly &poly);
// A cache built in the room takeDrawSlotRoom gave is complete.
void noteDrawCacheMade(const PolyDrawCache *cache);
// Room for `count` vertices of a record of the run's table, zeroed; null when none can be had.
Vec3 *takeVertexRoom(int32_t count);

// The run's one table (empty between runs).
extern TargetPolyTable targetPolyTable;

// Replaces the table by `capacity` new records; 0 on success, 1 when no storage is available.
int allocateTargetPolys(int32_t capacity);
// Destroys the records (each frees its vertices) and leaves the table empty.
void releaseTargetPolys();
// Frees what only placement reads (each record's vertices and draw cache, and the draw slots),
// keeping the records' polygon ids and normals: the clones are built with the memory back.
void releaseTargetGeometry();

// polyScan callback over the foreground; user data is the run's CloneSettings.
EDError collectTargetPoly(void *userData, const EDPolygonInfo *info);

double triangleArea(Vec3 a, Vec3 b, Vec3 c);
double polygonArea(int32_t index, const TargetPoly *records);
double totalArea(const TargetPoly *records, int32_t n);
