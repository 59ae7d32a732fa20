// Shading normals for the corners of a layer's faces.
#pragma once

#include "host/scene/scene.h"

#include <vector>

namespace strewel::io {

struct Normal3f {
    float x, y, z;
};

// LightWave's usual maximum smoothing angle, 89.5 degrees: faces meeting at a right angle stay sharp.
constexpr double kSmoothingAngle = 1.5621;

// The faces of a layer and the faces around each point, from which any face corner's shading
// normal is computed on demand (so a million-face layer needs no array of corner normals).
//
// The tables are held for one slice of the layer's polygons at a time: the faces that share a
// point with the slice and, for the slice's points, the faces around each. A lookup in another
// slice builds that slice's tables in place of the last ones, so a layer read front to back
// holds tables for about one slice, whatever its size. Not for use by two threads at once.
class CornerNormals {
public:
    // `isFace[i]` says which polygons take part. `slicePolygons` is the number of polygons a slice
    // holds (at least 1).
    CornerNormals(const Layer &layer, std::vector<bool> isFace, double smoothingAngle = kSmoothingAngle,
                  uint32_t slicePolygons = kSlicePolygons);

    // The unit normal of corner k of face `poly`, in the layer's own (left-handed) frame.
    Normal3f at(uint32_t poly, uint32_t k) const;
    // The same for every corner of face `poly`, in order, into `out` (its point count of them).
    void corners(uint32_t poly, Normal3f *out) const;

    // A face at or after which no face that shares a point with face `poly` comes (the end of
    // what its slice's tables reach, less one).
    uint32_t lastFaceNear(uint32_t poly) const { return reach_[poly / slicePolygons_].endFace - 1; }

    static constexpr uint32_t kSlicePolygons = 65536;

private:
    struct Area {
        float x, y, z;
    };
    // What the tables of one slice cover: the faces [firstFace, endFace) that share a point with
    // the slice, and the points [firstPoint, endPoint) of the slice's faces. An empty slice (no
    // faces) has firstFace == endFace.
    struct Reach {
        uint32_t firstFace = 0, endFace = 0, firstPoint = 0, endPoint = 0;
        bool covers(const Reach &r) const {
            return firstFace <= r.firstFace && endFace >= r.endFace && firstPoint <= r.firstPoint &&
                   endPoint >= r.endPoint;
        }
    };

    const Layer &layer_;
    std::vector<bool> isFace_;
    double minCos_;
    uint32_t slicePolygons_;
    std::vector<Reach> reach_; // per slice

    // The tables of the reach held now.
    mutable Reach held_;
    mutable bool holding_ = false;
    mutable std::vector<Area> area_;          // per face of the reach: Newell's area vector, single precision
    mutable std::vector<Normal3f> direction_; // per face of the reach: its unit direction
    mutable std::vector<uint32_t> start_;     // per point of the reach: where its faces begin in facesAround_
    mutable std::vector<uint32_t> facesAround_;
    // per point of the reach: which of its faces its latest corner summed (kNoMask: none yet) and
    // the normal they gave
    static constexpr uint32_t kNoMask = UINT32_MAX;
    mutable std::vector<uint32_t> lastMask_;
    mutable std::vector<Normal3f> lastNormal_;
    // per point of the reach: whether its faces are not yet judged, all within the angle of one
    // another (so every corner there sums all of them), or not
    enum Smoothness : uint8_t { kUnjudged, kSmooth, kCreased };
    mutable std::vector<Smoothness> smooth_;

    void findReaches();
    void hold(const Reach &reach) const;
    // Holds the tables that face `poly` needs, and gives its direction.
    const Normal3f &holdFor(uint32_t poly) const;
    // The normal of a corner at point p (of the reach held) of a face of direction `own`.
    Normal3f normalAt(uint32_t p, const Normal3f &own) const;
    // Whether face `face` (of the layer) lies within the smoothing angle of direction `own`.
    bool withinAngle(uint32_t face, const Normal3f &own) const {
        const Normal3f &d = direction_[face - held_.firstFace];
        return !(double(d.x) * own.x + double(d.y) * own.y + double(d.z) * own.z < minCos_);
    }
    // Whether every two faces of [first, end) of facesAround_ lie within the angle of each other.
    bool allWithinAngle(uint32_t first, uint32_t end) const;
};

} // namespace strewel::io
