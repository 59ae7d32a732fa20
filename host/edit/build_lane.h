// A lane of an open edit: the operations of a MeshEditOp that a command's thread fills while other
// threads fill other lanes, held until the edit joins them (MeshEdit::join).
//
// Its reads are the edit's reads made without touching anything the edit or another lane keeps
// (records, caches and the chosen map are the lane's own; the scene is only read, and the edit
// adds nothing while lanes are filled). Its additions are kept as the calls made them: points,
// polygons with their template and surface, and map values by map name, each naming the lane's
// own points by their place in the lane. Joining replays them on the edit in the order they were
// made, with those places turned into the points the edit gives them, so a lane's result is the
// one the same calls made on the edit would have had.
#pragma once

#include "host/api/meshedit.h"
#include "host/edit/element_id.h"
#include "host/scene/scene.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace strewel {

class MeshEdit;
struct VMapKey;

class BuildLane {
public:
    // A lane of an edit readied for lanes (MeshEdit::readyForLanes).
    explicit BuildLane(MeshEdit &edit);

    // The reads, as the edit's own (see mesh_edit.h); the lane's own additions are not seen.
    int pointCount(EltOpLayer which, int mode) const;
    int polyCount(EltOpLayer which, int mode) const;
    EDError polyScan(EDPolyScanFunc *callback, void *userData, EltOpLayer which);
    EDPointInfo *pointInfo(LWPntID id);
    EDPolygonInfo *polyInfo(LWPolID id);
    void *pointVSet(void *vmapId, LWID type, const char *name);
    int pointVGet(LWPntID id, float *values);

    // The additions, kept in the lane. Each may throw std::bad_alloc.
    LWPntID addPoint(const double *xyz);
    LWPolID addPoly(LWID type, LWPolID templ, const char *surface, int numPnts, const LWPntID *points);
    EDError pntVMap(LWPntID id, LWID type, const char *name, int dim, const float *values);

    // Forgets what the lane holds, keeping its room.
    void clear();
    // Forgets it and gives back the room.
    void release();
    bool empty() const { return points_.empty() && polygons_.empty() && values_.empty(); }

    // What a join replays (MeshEdit::join).
    struct StagedPolygon {
        LWID type = 0;
        bool hasTemplate = false;
        ElementRef from;      // the template polygon
        int32_t surface = -1; // into texts_, -1 for none
        uint32_t firstCorner = 0, corners = 0;
    };
    struct StagedMap {
        LWID type = 0;
        std::string name;
        int dim = 0;
    };
    struct StagedValue {
        uint32_t map = 0;   // into maps_
        uint32_t point = 0; // the lane's point
        size_t firstFloat = 0;
    };
    const std::vector<Position> &points() const { return points_; }
    const std::vector<StagedPolygon> &polygons() const { return polygons_; }
    const std::vector<uint32_t> &corners() const { return corners_; }
    const std::vector<StagedMap> &maps() const { return maps_; }
    const std::vector<StagedValue> &values() const { return values_; }
    const std::vector<float> &floats() const { return floats_; }
    const std::string &text(int32_t index) const { return texts_[size_t(index)]; }

private:
    MeshEdit &edit_;
    size_t receiving_; // the layer joins add to: read under the edit's lane lock only
    bool receives(const void *id) const;

    std::vector<Position> points_;
    std::vector<StagedPolygon> polygons_;
    std::vector<uint32_t> corners_;
    std::vector<StagedMap> maps_;
    std::vector<StagedValue> values_;
    std::vector<float> floats_;
    std::vector<std::string> texts_;

    // The map a write goes to, remembered by the caller's name pointer and trusted only once the
    // name compares equal (as the edit's own writes are).
    struct WriteTarget {
        const char *name = nullptr;
        LWID type = 0;
        int dim = 0;
        uint32_t map = 0;
    };
    WriteTarget writeCache_[16];
    size_t nextWriteTarget_ = 0;
    uint32_t stagedMap(LWID type, const char *name, int dim);

    // The chosen map for reads, and where it stands in the layers read.
    const VMapKey *selected_ = nullptr;
    struct NameFound {
        const char *name = nullptr;
        LWID type = 0;
        const VMapKey *key = nullptr;
    };
    NameFound nameCache_[16];
    size_t nextNameFound_ = 0;
    struct MapFound {
        size_t layer = 0;
        const VMapKey *key = nullptr;
        int map = -1;
    };
    MapFound mapCache_[16];
    size_t nextMapFound_ = 0;
    int mapIndex(size_t layer, const VMapKey *key);
    const float *selectedValue(size_t layer, uint32_t point);

    EDPointInfo pointRecord_{};
    std::vector<float> pointValue_;
    EDPolygonInfo polyRecord_{};
    std::vector<LWPntID> polyRecordPoints_;
    std::string polyRecordSurface_;
};

} // namespace strewel
