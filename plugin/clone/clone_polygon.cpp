// clonePolygon: copy one background polygon into the clone being built.
//
// The host scans the background polygon by polygon. Each vertex whose
// background point this clone has not built yet becomes a new point: moved by
// cloneTransform, translated to the placement, and given the background
// point's vertex-map values. A vertex whose point was built by an earlier
// polygon reuses that point, so the clone shares points exactly where the
// background does. The polygon itself is then added with the background
// polygon as template, which carries its type, surface and tags over.
//
// Random draws happen only for new points, in the order they are built: the
// position's jitter, then one per morph map holding a value for the point.
#include "plugin/clone/clone_polygon.h"

#include "plugin/clone/clone_params.h"
#include "plugin/clone/clone_transform.h"
#include "plugin/clone/morph_target_name.h"
#include "plugin/clone/prepare_clone.h"
#include "plugin/clone/vmap_catalog.h"
#include "plugin/placement/clone_placement.h"
#include "plugin/settings/clone_settings.h"
#include "plugin/shell/host_state.h"
#include "plugin/shell/out_of_memory.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

struct CopiedType {
    LWID type;
    int floats;
    const VMapNameList *names;
};

const std::string &morphTargetOf(CloneParams &params, size_t morph, const char *mapName) {
    std::vector<CloneParams::MorphTarget> &targets = params.morphTargets;
    if (targets.size() <= morph) targets.resize(morph + 1);
    CloneParams::MorphTarget &target = targets[morph];
    const char *source = mapName ? mapName : "";
    if (!target.made || target.suffix != params.morphSuffix || target.source != source) {
        target.source = source;
        target.suffix = params.morphSuffix;
        target.name = morphTargetName(mapName, params.morphSuffix);
        target.made = true;
    }
    return target.name;
}

void writeMorphOffset(MeshEditOp &edit, CloneParams &params, LWPntID clonePoint, size_t morph, const char *mapName,
                      float *values, const CloneSettings &settings, const ClonePlacement &placement) {
    Vec3 offset(values[0], values[1], values[2]);
    offset = cloneTransform(offset, settings, params, placement, params.turns);
    float moved[3] = {float(offset.x), float(offset.y), float(offset.z)};
    const std::string &target = morphTargetOf(params, morph, mapName);
    edit.pntVMap(edit.state, clonePoint, LWVMAP_MORF, target.c_str(), 3, moved);
}

// Type by type, map by map in the catalogue's order. A point with no value in a map gets none in
// the clone. Absolute morphs (SPOT) are copied as they are: they are not moved with the clone.
void copyVertexMaps(MeshEditOp &edit, CloneParams &params, LWPntID backgroundPoint, LWPntID clonePoint,
                    const CloneSettings &settings, const ClonePlacement &placement) {
    const CopiedType types[] = {
        {LWVMAP_TXUV, 2, &vmapCatalog.txuv}, {LWVMAP_WGHT, 1, &vmapCatalog.wght},
        {LWVMAP_MORF, 3, &vmapCatalog.morf}, {LWVMAP_MNVW, 1, &vmapCatalog.mnvw},
        {LWVMAP_SPOT, 3, &vmapCatalog.spot},
    };
    std::vector<float> &values = params.value;
    values.resize(params.valueRoom);
    for (const CopiedType &copied : types) {
        const std::vector<const char *> &names = copied.names->names;
        for (size_t i = 0; i < names.size(); ++i) {
            std::fill(values.begin(), values.end(), 0.0f);
            edit.pointVSet(edit.state, nullptr, copied.type, names[i]);
            if (edit.pointVGet(edit.state, backgroundPoint, values.data()) == 0) continue;
            if (copied.type == LWVMAP_MORF)
                writeMorphOffset(edit, params, clonePoint, i, names[i], values.data(), settings, placement);
            else
                edit.pntVMap(edit.state, clonePoint, copied.type, names[i], copied.floats, values.data());
        }
    }
}

// Builds the clone point of a background point (numbered `number` in the point map); false when
// the host knows no such point.
bool buildClonePoint(MeshEditOp &edit, CloneParams &params, LWPntID backgroundPoint, uint32_t number,
                     const CloneSettings &settings, const ClonePlacement &placement, LWPntID &clonePoint) {
    const EDPointInfo *info = edit.pointInfo(edit.state, backgroundPoint);
    if (!info) return false;
    double p[3];
    clonePosition(info->position, settings, params, placement, params.turns, p);
    clonePoint = edit.addPoint(edit.state, p);
    params.pointMap.addNumber(number, clonePoint);
    copyVertexMaps(edit, params, backgroundPoint, clonePoint, settings, placement);
    return true;
}

// Every clone point is written before the polygon is added (or the polygon is not added), so
// the room is never cleared, and it only grows: resizing it between triangles and quads would
// clear the reappearing entries every time.
void copyPolygon(MeshEditOp &edit, CloneParams &params, const EDPolygonInfo &poly, const CloneSettings &settings,
                 const ClonePlacement &placement) {
    int n = std::max(poly.numPnts, 0);
    const uint32_t *numbers = params.pointMap.cornerNumbers(poly);
    std::vector<LWPntID> &clonePoints = params.polygonPoints;
    if (clonePoints.size() < size_t(n)) clonePoints.resize(size_t(n));
    for (int k = 0; k < n; ++k) {
        if (params.pointMap.findNumber(numbers[k], clonePoints[size_t(k)])) continue;
        // A vertex the host cannot describe leaves nothing to build the polygon on.
        if (!buildClonePoint(edit, params, poly.points[k], numbers[k], settings, placement, clonePoints[size_t(k)]))
            return;
    }
    edit.addPoly(edit.state, poly.type, poly.pol, nullptr, n, clonePoints.data());
}

} // namespace

// Both callbacks build the same way; only where the clone's state and the edit come from differs.
EDError cloneJobPolygon(void *userData, const EDPolygonInfo *info) {
    CloneJob *job = static_cast<CloneJob *>(userData);
    if (!job || !job->settings || !job->params || !job->placement || !job->edit || !info) return EDERR_NONE;
    try {
        copyPolygon(*job->edit, *job->params, *info, *job->settings, *job->placement);
    } catch (const std::bad_alloc &) {
        job->outOfMemory = true;
    } catch (...) {
        // Nothing else is thrown here; the host must never see an exception either way.
    }
    return EDERR_NONE;
}

EDError clonePolygon(void *userData, const EDPolygonInfo *info) {
    const CloneSettings *settings = static_cast<const CloneSettings *>(userData);
    MeshEditOp *edit = hostState.edit;
    if (!settings || !info || !edit || !currentPlacement) return EDERR_NONE;
    try {
        copyPolygon(*edit, cloneParams, *info, *settings, *currentPlacement);
    } catch (const std::bad_alloc &) {
        noteOutOfMemory();
    } catch (...) {
        // Nothing else is thrown here; the host must never see an exception either way.
    }
    return EDERR_NONE;
}
