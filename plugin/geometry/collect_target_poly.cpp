// The foreground scan that fills the target table: every selected FACE
// polygon whose slope passes the optional filter is recorded with a copy of
// its points, its host normal and its id, in the order the host reports it.
//
// The slope is the angle between the normal and +Y, taken with atan2 of the
// normal's horizontal length and its height so that it runs from 0 (facing
// up) through pi/2 (a wall) to pi (facing down). Both limits are inclusive,
// and a not-a-number slope fails them both.
#include "plugin/geometry/target_poly.h"
#include "plugin/settings/clone_settings.h"
#include "plugin/shell/host_state.h"
#include "plugin/shell/out_of_memory.h"

#include <cmath>
#include <cstddef>
#include <new>

namespace {

bool slopeAccepted(const Vec3 &n, const CloneSettings &settings) {
    double slope = std::atan2(std::sqrt(n.x * n.x + n.z * n.z), n.y);
    if (!(slope <= settings.maxSlopeAngle)) return false;
    if (!(slope >= settings.minSlopeAngle)) return false;
    return true;
}

} // namespace

EDError collectTargetPoly(void *userData, const EDPolygonInfo *info) {
    const CloneSettings &settings = *static_cast<const CloneSettings *>(userData);
    MeshEditOp *edit = hostState.edit;

    if (info->type != LWPOLTYPE_FACE) return 0;
    if ((info->flags & EDDF_SELECT) == 0) return 0;

    Vec3 n;
    edit->polyNormal(edit->state, info->pol, n.coords());

    if (settings.slopeAngleLimits == 1 && !slopeAccepted(n, settings)) return 0;

    // The table is sized by the host's count of selected FACE polygons; a scan
    // that reports more than that finds no record left and is not recorded.
    TargetPolyTable &table = targetPolyTable;
    if (table.records == nullptr || table.count >= table.capacity) return 0;

    int32_t vertexCount = info->numPnts > 0 ? info->numPnts : 0;
    Vec3 *vertices = takeVertexRoom(vertexCount);
    if (vertices == nullptr) {
        noteOutOfMemory();
        return 0;
    }
    for (int32_t i = 0; i < vertexCount; ++i) {
        const EDPointInfo *point = edit->pointInfo(edit->state, info->points[i]);
        vertices[i] = Vec3(point->position[0], point->position[1], point->position[2]);
    }

    TargetPoly &record = table.records[table.count];
    record.polyId = info->pol;
    record.normal = n;
    record.vertexCount = vertexCount;
    record.releaseVertices();
    record.vertices = vertices;
    record.verticesInRoom = true;
    record.releaseDrawCache();
    table.count = table.count + 1;
    return 0;
}
