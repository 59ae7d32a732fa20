// An in-memory scene opened in the stand-in host, as a command run sees it.
#pragma once

#include "host/session/host_session.h"
#include "tests/support/scenes.h"

#include <vector>

class CloneSettings;

namespace strewel::testing {

// Opens an edit of `scene` (foreground layer 0, background layer 1) through
// the host's C entry points and binds the run to that host, as activation does.
class OpenEdit {
public:
    explicit OpenEdit(Scene &scene);
    ~OpenEdit();

    // The ids of the foreground polygons, in scan order.
    std::vector<LWPolID> foregroundPolygons();
    // Fills the target table by the foreground scan, as the run does.
    void collectTargets(CloneSettings &settings);

    HostSession session;
    MeshEditOp *edit = nullptr;
    const LWObjectFuncs *objects = nullptr;
};

} // namespace strewel::testing
