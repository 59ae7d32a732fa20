// The one place that chooses the placement. A host that offers no "Strewel Placement" service
// (the modeler) gets placeClones and the one random sequence, exactly the command as it always
// was; only an even placement asked through the service changes anything.
#include "plugin/shell/placement_choice.h"

#include "plugin/geometry/target_poly.h"
#include "plugin/placement/clone_placement.h"
#include "plugin/placement/even_placement.h"
#include "plugin/placement/random_source.h"
#include "plugin/placement/stream_random.h"
#include "plugin/settings/clone_settings.h"
#include "plugin/shell/host_state.h"

#include <algorithm>
#include <cmath>

namespace {

StreamRandom cloneStream;
bool runIsEven = false; // asked once per run, when placement starts

double askedDistance() {
    const StrewelPlacementFuncs *service = hostState.placement;
    if (!service || !service->minDistance) return 0.0;
    double d = service->minDistance();
    return std::isfinite(d) && d > 0.0 ? d : 0.0;
}

} // namespace

bool evenPlacementAsked() {
    const StrewelPlacementFuncs *service = hostState.placement;
    return service && service->kind && service->kind() == PLACEMENT_EVEN;
}

void placeChosen(const WeightMapCatalog &catalog, const CloneSettings &settings) {
    runIsEven = evenPlacementAsked();
    if (!runIsEven) {
        placeClones(targetPolyTable, catalog, settings);
        return;
    }
    StrewelPlacementSummary summary{};
    const StrewelPlacementFuncs *service = hostState.placement;
    int threads = service->threads ? std::max(1, std::min(service->threads(), 64)) : 1;
    placeEvenly(targetPolyTable, catalog, settings, askedDistance(), summary, threads);
    if (hostState.placement->summary) hostState.placement->summary(&summary);
}

CloneDraws::CloneDraws(const CloneSettings &settings, int32_t index) {
    if (!runIsEven) return;
    own_ = true;
    cloneStream.start(settings.randomSeed, StreamRandom::Purpose::Clone, uint64_t(index));
    RandomSource::drawFrom(&cloneStream);
}

CloneDraws::~CloneDraws() {
    if (own_) RandomSource::drawFrom(nullptr);
}

const StreamRandom *CloneDraws::stream() const { return own_ ? &cloneStream : nullptr; }

void endCloneDraws() { RandomSource::drawFrom(nullptr); }
