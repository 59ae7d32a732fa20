// ScanRecords: a layer's polygon records, made once and handed out on every later scan.
//
// A command that copies a background layer many times (a clone per placement) has the host
// scan it over and over, and every scan would build the same records again: the corner ids, the
// surface text, the flags. The edit only ever adds to its receiving layer, and a layer's
// polygons, their corners and the tags' texts never change otherwise while it is open (tags are
// only appended), so the records of any other layer made on one scan are what every later scan
// would make. They keep copies of their corner ids and surface texts, so a callback that adds
// polygons, tags or layers meanwhile cannot move anything a record points to.
#include "host/edit/scan_records.h"

namespace strewel {

bool ScanRecords::begin(size_t polygons, size_t corners) {
    if (polygons + corners > kMaxSize) {
        made_ = true; // nothing kept, and not tried again
        return false;
    }
    records_.clear();
    corners_.clear();
    surfaces_.clear();
    firstCorner_.clear();
    records_.reserve(polygons);
    corners_.reserve(corners);
    firstCorner_.reserve(polygons);
    return true;
}

void ScanRecords::add(const EDPolygonInfo &record) {
    firstCorner_.push_back(corners_.size());
    corners_.insert(corners_.end(), record.points, record.points + (record.numPnts > 0 ? record.numPnts : 0));
    EDPolygonInfo &kept = records_.emplace_back(record);
    if (record.surface) {
        // Neighbours mostly share a surface: the text kept last serves again when it is the same.
        if (surfaces_.empty() || surfaces_.back() != record.surface) surfaces_.emplace_back(record.surface);
        kept.surface = surfaces_.back().c_str();
    }
}

// The corner ids are pointed to once they are all in place (the array no longer grows).
void ScanRecords::finish() {
    for (size_t i = 0; i < records_.size(); ++i) records_[i].points = corners_.data() + firstCorner_[i];
    std::vector<size_t>().swap(firstCorner_);
    made_ = true;
}

void ScanRecords::drop() {
    std::vector<EDPolygonInfo>().swap(records_);
    std::vector<LWPntID>().swap(corners_);
    surfaces_.clear();
    std::vector<size_t>().swap(firstCorner_);
    made_ = true;
}

} // namespace strewel
