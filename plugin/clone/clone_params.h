// The clone being built: its random rotation, size, morph suffix and point map.
#pragma once

#include "host/api/meshedit.h"
#include "plugin/geometry/vec3.h"

#include <cstdint>

class CloneSettings;
struct ClonePlacement;

// Background point -> the point built for it in the current clone.
class PointCloneMap {
public:
    // The clone point of a background point, or nullptr when it has not been built yet.
    LWPntID find(LWPntID backgroundPoint) const;
    void add(LWPntID backgroundPoint, LWPntID clonePoint);
    void clear();
    size_t size() const;

private:
    struct Impl;
    Impl *impl_ = nullptr;
};

struct CloneParams {
    Vec3 angles; // x heading, y pitch, z bank
    double scaleX = 0.0, scaleY = 0.0, scaleZ = 0.0;
    int32_t morphSuffix = 0;
    PointCloneMap pointMap;
};

extern CloneParams cloneParams;
extern const ClonePlacement *currentPlacement;

bool prepareClone(const CloneSettings &settings, const ClonePlacement &placement);
// polyScan callback over the background; user data is the run's CloneSettings.
EDError clonePolygon(void *userData, const EDPolygonInfo *info);
