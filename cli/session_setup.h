// How both fronts, the program and the studio, set up a run of the command in the host and read
// back what it did. Both tell the host the same things: the layers, the panel script, the
// placement, the clone sink (for the run's summary always, taking instanceable clones as
// transforms when asked), handlers no exception escapes from into the plug-in's C frames, and,
// for a run that goes ahead and builds, what it is expected to add, so the receiving layer is
// sized once. Both read the clone counts from the run's summary.
#pragma once

#include "cli/budget.h"
#include "cli/placement_choice.h"
#include "host/session/host_session.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace strewel::cli {

struct RunSetup {
    std::vector<int> foreground, background; // stored layer numbers
    PanelScript script;
    PlacementChoice placement;
    // Takes the clones kept as instances (the clone sink's Instances mode); empty when every
    // clone is built. Must outlive the run with what it captures.
    std::function<bool(const CloneRecord &)> acceptInstance;
    // Called on the command's thread; a failure in them is dropped.
    std::function<void(const MonitorEvent &)> onMonitor;
    std::function<void(const HostMessage &)> onMessage;
};

void setUpSession(HostSession &session, RunSetup setup);

// Sizes the receiving layer of a run that goes ahead and builds the clones `form` asks for
// (nothing when the form shows no readable "Number of Clones"). May throw std::bad_alloc.
void expectBuild(HostSession &session, const Scene &scene, const std::vector<int> &background,
                 const BackgroundSize &size, const PanelView &form);

struct CloneCounts {
    uint64_t built = 0;     // clones built as geometry
    uint64_t instances = 0; // clones kept as instances only
};
// From the run's summary. A command that gave none is counted from what it added (every clone
// copies every background polygon) with no instances.
CloneCounts cloneCounts(const HostSession &session, const BackgroundSize &size);

} // namespace strewel::cli
