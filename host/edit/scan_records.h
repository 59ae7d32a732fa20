// The records a scan hands out for the polygons of a layer that the edit does not change.
#pragma once

#include "host/api/meshedit.h"

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace strewel {

class ScanRecords {
public:
    // Room taken by the records of one layer, in polygons plus corners; a larger layer is filled
    // record by record on every scan, as any layer is on its first.
    static constexpr size_t kMaxSize = size_t(4) << 20;

    // Whether the records of `polygons` polygons are kept (the layer has been met before).
    bool holds(size_t polygons) const { return made_ && records_.size() == polygons; }
    const EDPolygonInfo &operator[](size_t polygon) const { return records_[polygon]; }

    // Starts keeping `polygons` records with `corners` corners in all; false (nothing kept) when
    // that is more than kMaxSize. Then add() each in order and finish().
    bool begin(size_t polygons, size_t corners); // may throw std::bad_alloc
    void add(const EDPolygonInfo &record); // may throw std::bad_alloc
    void finish();
    // A layer met for the first time: only a second scan makes records, so that a layer scanned
    // once costs no memory for them.
    bool metBefore() const { return met_; }
    void meet() { met_ = true; }
    // Whether records were made once (they are never made again).
    bool made() const { return made_; }
    // Gives up records being made (no memory for them); none are made again.
    void drop();

private:
    std::vector<EDPolygonInfo> records_;
    std::vector<LWPntID> corners_;
    std::deque<std::string> surfaces_; // each surface text once; a deque, so the texts never move
    std::vector<size_t> firstCorner_;
    bool met_ = false, made_ = false;
};

} // namespace strewel
