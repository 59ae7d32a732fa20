// The clone being built: its random rotation, size, morph suffix and point map.
#pragma once

#include "host/api/meshedit.h"
#include "host/api/services.h"
#include "plugin/geometry/vec3.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CloneSettings;
struct ClonePlacement;

// Background point -> the point built for it in the current clone.
class PointCloneMap {
public:
    PointCloneMap();
    ~PointCloneMap();
    PointCloneMap(const PointCloneMap &) = delete;
    PointCloneMap &operator=(const PointCloneMap &) = delete;

    // True when the background point has been built in this clone; its clone point is then
    // stored in `clonePoint` (which may be any id the host gave, null included).
    bool find(LWPntID backgroundPoint, LWPntID &clonePoint) const;
    // Records a point built after a failed find. May throw std::bad_alloc.
    void add(LWPntID backgroundPoint, LWPntID clonePoint);
    // Forgets every entry, keeping the room for the next clone's.
    void clear();
    // Forgets every entry and gives back their storage.
    void release();
    size_t size() const;

private:
    struct Impl;
    Impl *impl_ = nullptr;
};

// A clone's rotations, ready to apply: its random bank, pitch and heading, and when clones
// align with normals, the turn that stands it on its polygon.
struct CloneTurns {
    AxisTurn bank, pitch, heading;
    bool aligned = false;
    AxisTurn alignBank, alignHeading;
};

struct CloneParams {
    Vec3 angles; // x heading, y pitch, z bank
    double scaleX = 0.0, scaleY = 0.0, scaleZ = 0.0;
    int32_t morphSuffix = 0;
    CloneTurns turns; // from the angles and the placement, made once per clone
    PointCloneMap pointMap;
    // Floats of room for reading one point's vertex-map value (see vmapValueRoom).
    size_t valueRoom = 3;
    // Room reused from point to point and polygon to polygon, so building allocates nothing
    // once the first clone is built: a point's map value, a polygon's clone points.
    std::vector<float> value;
    std::vector<LWPntID> polygonPoints;
};

extern CloneParams cloneParams;
extern const ClonePlacement *currentPlacement;

void prepareClone(const CloneSettings &settings, const ClonePlacement &placement);
// prepareClone's two halves: the clone's draws (and currentPlacement), then the scan that builds it.
void drawCloneParams(const CloneSettings &settings, const ClonePlacement &placement);
void buildClone(const CloneSettings &settings);
// polyScan callback over the background; user data is the run's CloneSettings.
EDError clonePolygon(void *userData, const EDPolygonInfo *info);

// A position or morph offset carried into the clone: size, jitter, size weight, random rotation,
// alignment. No translation. Draws one jitter value from longLivedRandom when jitter is on.
Vec3 cloneTransform(Vec3 v, const CloneSettings &settings, const CloneParams &params,
                    const ClonePlacement &placement);
// The same with the clone's rotations made beforehand by cloneTurnsFor: the same bits, without
// the trigonometry per point.
CloneTurns cloneTurnsFor(const CloneSettings &settings, const CloneParams &params, const ClonePlacement &placement);
Vec3 cloneTransform(Vec3 v, const CloneSettings &settings, const CloneParams &params,
                    const ClonePlacement &placement, const CloneTurns &turns);

// The largest number of floats per point among the maps of the five copied types, at least 3.
size_t vmapValueRoom(const LWObjectFuncs *objects);

// The map a clone's morph offsets go to: the source name, followed by the suffix unless it is 0.
std::string morphTargetName(const char *mapName, int32_t morphSuffix);
