/*
 * Fills a host session from a RunSetup before the command runs, tells it how much geometry to
 * expect, and turns its records into clone counts afterwards. The setup comes by value, so its
 * lists, script and callbacks are moved into the session.
 */
#include "cli/session_setup.h"

#include "cli/expected_additions.h"

#include <algorithm>
#include <utility>

namespace strewel::cli {

void setUpSession(HostSession &session, RunSetup setup) {
    session.foreground = std::move(setup.foreground);
    session.background = std::move(setup.background);
    session.panelScript = std::move(setup.script);
    offerPlacement(setup.placement, session);
    session.offerCloneSink = true;
    session.keepCloneRecords = false;
    if (setup.acceptInstance) {
        session.cloneSinkMode = HostSession::CloneSinkMode::Instances;
        session.acceptInstance = std::move(setup.acceptInstance);
    }
    // The host calls these from inside the plug-in's C frames, where no exception may pass.
    if (setup.onMonitor)
        session.onMonitor = [onMonitor = std::move(setup.onMonitor)](const MonitorEvent &event) {
            try {
                onMonitor(event);
            } catch (...) {
            }
        };
    if (setup.onMessage)
        session.onMessage = [onMessage = std::move(setup.onMessage)](const HostMessage &message) {
            try {
                onMessage(message);
            } catch (...) {
            }
        };
}

void expectBuild(HostSession &session, const Scene &scene, const std::vector<int> &background,
                 const BackgroundSize &size, const PanelView &form) {
    int64_t clones = 0;
    // The count is used only when clonesInForm succeeds; otherwise the session is given no
    // expectation.
    if (clonesInForm(form, clones)) session.expectAdditions(expectedAdditions(scene, background, size, clones));
}

CloneCounts cloneCounts(const HostSession &session, const BackgroundSize &size) {
    CloneCounts counts;
    const RunSummary &run = session.runSummary;
    if (run.reported) {
        // Clamped while still signed, since a negative int cast to uint64_t would become a huge
        // count.
        counts.built = uint64_t(std::max(run.clonesBuilt, 0));
        // Placed clones include the built ones: 100 placed with 30 built leaves 70 instances.
        counts.instances = uint64_t(std::max(run.clonesPlaced - run.clonesBuilt, 0));
        return counts;
    }
    const EditRecord &edit = session.lastEdit;
    // With 6 background polygons, 600 added polygons mean 100 clones. Points count only when there
    // are no polygons, and an empty background gives 0 instead of dividing by zero.
    counts.built = size.polygons ? edit.polygonsAdded / size.polygons : size.points ? edit.pointsAdded / size.points : 0;
    return counts;
}

} // namespace strewel::cli
