// The clone sink of the stand-in host: each record is kept in the current
// session with its polygon id decoded to a layer and an index, which is what
// files and viewers name a polygon by. Storing may fail for want of memory;
// no exception may cross into the command, so the session is marked instead
// and the caller decides what an incomplete list means.
#include "host/session/clone_sink.h"

#include "host/edit/element_id.h"
#include "host/session/session_impl.h"

#include <cstring>

namespace strewel {

namespace {

int sinkMode() {
    HostSession *s = currentSession();
    return s && s->cloneSinkMode == HostSession::CloneSinkMode::Instances ? CLONESINK_INSTANCES : CLONESINK_BOTH;
}

CloneRecord recordFrom(const Scene &scene, const StrewelCloneRecord &in) {
    CloneRecord out;
    out.index = in.index;
    out.targetIndex = in.targetIndex;
    ElementRef where;
    if (decodePolygon(scene, in.polygon, where)) {
        out.polygonLayer = scene.layers[where.layer].number;
        out.polygonIndex = where.element;
    }
    std::memcpy(out.position, in.position, sizeof out.position);
    std::memcpy(out.matrix, in.matrix, sizeof out.matrix);
    out.instanceable = in.instanceable != 0;
    return out;
}

bool standsOnSmallPolygon(const Scene &scene, const CloneRecord &record) {
    const Layer *layer = record.polygonLayer >= 0 ? scene.findLayer(record.polygonLayer) : nullptr;
    return layer && record.polygonIndex < layer->polygons.size() && layer->polygons[record.polygonIndex].pointCount < 3;
}

// The determinant of the transform's turning part is the product of the three sizes (the turns
// keep volume and sense): negative when an odd number of them is.
bool turnedInsideOut(const CloneRecord &record) {
    const double(*m)[4] = record.matrix;
    double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                 m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    return det < 0.0;
}

// The same rule as the command's: an instanceable clone is left out only in Instances mode, and
// only when the host takes it as an instance.
bool wantsGeometry(const HostSession &s, const CloneRecord &record) {
    if (!record.instanceable || s.cloneSinkMode != HostSession::CloneSinkMode::Instances) return true;
    return s.acceptInstance && !s.acceptInstance(record);
}

int sinkClone(const StrewelCloneRecord *record) {
    HostSession *s = currentSession();
    if (!s || !record) return 0;
    try {
        CloneRecord kept = recordFrom(s->scene, *record);
        kept.built = wantsGeometry(*s, kept);
        if (standsOnSmallPolygon(s->scene, kept)) ++s->runSummary.clonesOnSmallPolygons;
        if (turnedInsideOut(kept)) ++s->runSummary.clonesInsideOut;
        if (s->keepCloneRecords) s->cloneRecords.push_back(kept);
        return kept.built && kept.instanceable ? 1 : 0;
    } catch (...) {
        // Without the record the clone is lost unless it is built.
        s->cloneRecordsLost = true;
        return 1;
    }
}

void sinkSummary(const StrewelRunSummary *summary) {
    HostSession *s = currentSession();
    if (!s || !summary) return;
    RunSummary &out = s->runSummary;
    out.reported = true;
    out.clonesAsked = summary->clonesAsked;
    out.clonesPlaced = summary->clonesPlaced;
    out.instancesReported = summary->instancesReported;
    out.clonesBuilt = summary->clonesBuilt;
    out.baseSpacing = summary->baseSpacing;
    out.finalSpacing = summary->finalSpacing;
    out.clonesTakenUntested = summary->clonesTakenUntested;
    out.polygonsRejectedBySlope = summary->polygonsRejectedBySlope;
    out.candidatesRejectedByDensity = summary->candidatesRejectedByDensity;
    out.candidatesRejectedBySpacing = summary->candidatesRejectedBySpacing;
}

const StrewelCloneSinkFuncs cloneSinkFuncs = {sinkMode, sinkClone, sinkSummary};

} // namespace

const StrewelCloneSinkFuncs *cloneSinkService() { return &cloneSinkFuncs; }

} // namespace strewel
