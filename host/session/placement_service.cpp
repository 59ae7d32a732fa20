// The placement service of the stand-in host: it answers from the current session's settings
// and keeps the summary there.
#include "host/session/placement_service.h"

#include "host/runtime/helper_threads.h"
#include "host/session/session_impl.h"

namespace strewel {

namespace {

int placementKind() {
    HostSession *s = currentSession();
    return s ? s->placementKind : PLACEMENT_CLASSIC;
}

double placementDistance() {
    HostSession *s = currentSession();
    return s ? s->minDistance : 0.0;
}

void placementSummary(const StrewelPlacementSummary *summary) {
    HostSession *s = currentSession();
    if (!s || !summary) return;
    s->placementReport.reported = true;
    s->placementReport.summary = *summary;
}

// The host's own thread and up to seven helpers where they are allowed (none with
// STREWEL_THREADS=1).
int placementThreads() { return 1 + int(helperThreadCount(7)); }

const StrewelPlacementFuncs placementFuncs = {placementKind, placementDistance, placementSummary, placementThreads};

} // namespace

const StrewelPlacementFuncs *placementService() { return &placementFuncs; }

} // namespace strewel
