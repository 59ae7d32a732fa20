// What the run tells a host that offers the clone sink: a record per clone and the summary.
#pragma once

#include <cstdint>

class CloneSettings;
struct ClonePlacement;

// Starts a run's reports: asks the sink for its mode and clears the counts. `selectedFaces` is the
// host's count of selected faces before the slope filter, `targets` the polygons that passed it.
void beginCloneReports(const CloneSettings &settings, int32_t selectedFaces, int32_t targets);

// Reports clone `index` (its parameters drawn, not yet built) and says whether to build its
// geometry: always without a sink, and with one unless the sink takes instances only and the
// clone is instanceable.
bool reportClone(int32_t index, const CloneSettings &settings, const ClonePlacement &placement);

// Sends the summary of the clones reported since beginCloneReports, when a sink is there.
void reportRunSummary(const CloneSettings &settings, int32_t clonesPlaced);
