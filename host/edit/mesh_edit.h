// One open edit of the scene: the operations behind MeshEditOp.
//
// Everything here is plain C++; host/session/mesh_edit_calls.cpp puts the C entry
// points in front of it. Reads see the scene as it is now (additions included);
// scans walk the elements that existed when the scan started, so a callback that
// adds geometry to a layer being scanned does not lengthen the scan.
#pragma once

#include "host/api/meshedit.h"
#include "host/edit/addition_estimate.h"
#include "host/edit/edit_journal.h"
#include "host/edit/element_id.h"
#include "host/edit/map_clash.h"
#include "host/edit/scan_records.h"
#include "host/scene/fault_ahead.h"
#include "host/scene/scene.h"
#include "host/services/vmap_names.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace strewel {

class BuildLane;

class MeshEdit {
public:
    MeshEdit(Scene &scene, std::vector<int> foreground, std::vector<int> background, VMapNameIndex &names);

    int pointCount(EltOpLayer which, int mode) const;
    int polyCount(EltOpLayer which, int mode) const;
    EDError pointScan(EDPointScanFunc *callback, void *userData, EltOpLayer which);
    EDError polyScan(EDPolyScanFunc *callback, void *userData, EltOpLayer which);
    EDPointInfo *pointInfo(LWPntID id);
    EDPolygonInfo *polyInfo(LWPolID id);
    int polyNormal(LWPolID id, double normal[3]) const;
    LWPntID addPoint(const double *xyz);
    LWPolID addPoly(LWID type, LWPolID templ, const char *surface, int numPnts, const LWPntID *points);
    EDError pntVMap(LWPntID id, LWID type, const char *name, int dim, const float *values);
    void *pointVSet(void *vmapId, LWID type, const char *name);
    int pointVGet(LWPntID id, float *values);

    // Sizes the receiving layer for what the run is expected to add (see AdditionEstimate);
    // false when there is no receiving layer to size.
    bool expect(const AdditionEstimate &estimate);
    // The points and polygons expect() made room for.
    size_t expectedAdditions() const { return expectedAdditions_; }
    // The reserved room past the receiving layer's points, polygons and corners, which the
    // additions will fill front to back; empty without a receiving layer.
    struct SpareRoom {
        std::vector<FaultAhead::Range> ranges;
        size_t points = 0, polygons = 0, corners = 0; // how many more fit without moving
    };
    SpareRoom spareRoom();

    // Readies the edit for lanes (build_lane.h): false when it cannot have them, without a
    // receiving layer or with one that is also read as background (a lane's reads would then
    // change under it). Makes the background's scan records, which the lanes then only read.
    bool readyForLanes();
    // The receiving layer's index, once readyForLanes() said yes.
    size_t receivingLayer() const { return target_; }
    // Adds what the lane holds, as its calls made on this edit in their order would have, and
    // empties it. Other lanes may be filled meanwhile. May throw std::bad_alloc (the edit then
    // fails as a whole, as any addition's).
    void join(BuildLane &lane);

    // Ends the edit: code 0 keeps every change, any other code undoes them all.
    void finish(EDError code);

    size_t pointsAdded() const { return pointsAdded_; }
    size_t polygonsAdded() const { return polygonsAdded_; }
    size_t cornersAdded() const { return cornersAdded_; }
    // Each map the edit was refused a write to for its number of values, once.
    const std::vector<MapClash> &mapClashes() const { return mapClashes_; }

private:
    friend class BuildLane;
    // Held by a join, and by a lane while it reads what a join may change: the receiving layer,
    // the tag texts, the name index (which keeps answers of its own). Lanes read the other
    // layers, and the records kept of them, without it.
    std::mutex laneShared_;
    // pointInfo's record of a point of `layer`, its value in the chosen map (`dim` floats, or
    // null for none) copied into `room`.
    static void fillPointRecord(EDPointInfo &record, std::vector<float> &room, LWPntID id, const Layer &layer,
                                uint32_t point, const float *value, int dim);
    // addPoly and pntVMap after their checks; a join calls them for each polygon and value.
    LWPolID appendPolygon(size_t layer, LWID type, const ElementRef *from, const char *surface, uint32_t numPnts,
                          const uint32_t *indexes);
    EDError writeValue(const ElementRef &ref, LWID type, const char *name, int dim, const float *values);

    // Indexes into scene.layers of the layers a selector names, in the list's order.
    std::vector<size_t> layersOf(EltOpLayer which) const;
    // The first foreground layer, made when the scene lacks it; SIZE_MAX without a foreground.
    size_t targetLayer();
    size_t target_ = SIZE_MAX; // the layer targetLayer() found last
    // Index of the layer's map with this key, or -1. O(1) after the layer's first lookup.
    int mapIndex(size_t layer, const VMapKey *key);
    const float *selectedValue(size_t layer, uint32_t point);
    // `copiedTag` is the tag whose text `surface` already holds (-1 for none), updated here.
    void fillPolygonInfo(EDPolygonInfo &info, std::vector<LWPntID> &ids, std::string &surface, int32_t &copiedTag,
                         size_t layer, uint32_t polygon) const;

    // The kept records of a layer's polygons for this scan, or null when it is to be filled
    // record by record (the receiving layer, a layer met for the first time, a large one).
    const ScanRecords *keptRecords(size_t layer, size_t count);
    std::vector<std::unique_ptr<ScanRecords>> scanRecords_; // by layer index; never moved once made

    Scene &scene_;
    std::vector<int> foreground_, background_;
    VMapNameIndex &names_;
    EditJournal journal_;

    // The map a write goes to, remembered by the caller's name pointer: a command writes the same
    // few maps over and over with the same name texts, so most writes skip interning the name.
    // An entry is trusted only after its name compares equal, so a reused buffer is harmless.
    struct WriteTarget {
        const char *name = nullptr;
        LWID type = 0;
        size_t layer = 0;
        const VMapKey *key = nullptr;
        int map = -1;
    };
    // Searched in full, each new target in place of the oldest (see VMapNameIndex's answers).
    WriteTarget writeCache_[16];
    size_t nextWriteTarget_ = 0;
    int writeTarget(size_t layer, LWID type, const char *name, int dim);
    // The maps the edit made, each with the place of its name in the object's listing before it
    // was made (when it stood elsewhere), so that they can be put in that order at the end.
    struct CreatedMap {
        size_t layer = 0, index = 0, made = 0; // the layer, the map's index there, the order made
        bool listed = false;
        int number = 0; // the first place of the name: layer number, layer index, map index
        size_t sourceLayer = 0, sourceMap = 0;
    };
    std::vector<CreatedMap> createdMaps_;
    void noteCreatedMap(size_t layer, LWID type, const char *name);
    void orderCreatedMaps();

    const VMapKey *selected_ = nullptr;
    // Room for a map's values once the edit first writes to it in the receiving layer.
    void reserveMapValues(size_t layer, VMap &map);
    std::vector<AdditionEstimate::MapValues> expectedValues_;
    size_t expectedPoints_ = 0;
    size_t expectedAdditions_ = 0;

    // A polygon's point indexes on their way into the layer; kept between calls so adding a
    // polygon allocates nothing.
    std::vector<uint32_t> polygonPoints_;

    std::vector<std::unordered_map<const VMapKey *, int>> mapsOfLayer_;
    std::vector<bool> mapsIndexed_;
    // mapIndex's recent answers. Within an edit a layer's index of maps is only added to, and a
    // map once indexed keeps its place, so a found (layer, key) stands for the rest of the edit,
    // and a map not found stays so while the layer's index holds as many maps as it did then (a
    // command copying maps asks the background for the foreground's maps at every point).
    struct MapFound {
        size_t layer = 0;
        const VMapKey *key = nullptr;
        int map = -1;
        size_t indexed = 0; // the layer's indexed maps when the answer was found
    };
    MapFound mapFound_[16]; // searched in full, each new find in place of the oldest
    size_t nextMapFound_ = 0;

    EDPointInfo pointRecord_{};
    std::vector<float> pointValue_;
    EDPolygonInfo polyRecord_{};
    std::vector<LWPntID> polyRecordPoints_;
    std::string polyRecordSurface_;

    size_t pointsAdded_ = 0, polygonsAdded_ = 0, cornersAdded_ = 0;
    std::vector<MapClash> mapClashes_;
    void noteClash(const VMap &map, int given);
};

} // namespace strewel
