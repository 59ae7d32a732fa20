/*
 * Opens a test scene as a plugin run would see it, for as long as one OpenEdit object lives.
 * Construction starts the edit and binds host and edit; the polygon scans need that edit, and
 * destruction finishes it before unbinding the host.
 */
#include "tests/plugin/placement/host_scene.h"

#include "plugin/geometry/target_poly.h"
#include "plugin/settings/clone_settings.h"
#include "plugin/shell/host_binding.h"

#include <gtest/gtest.h>

namespace strewel::testing {

OpenEdit::OpenEdit(Scene &scene) : session(scene) {
    session.makeCurrent();
    objects = static_cast<const LWObjectFuncs *>(HostSession::globalLookup(LWOBJECTFUNCS_GLOBAL, 0));
    edit = HostSession::beginEdit(0, 0, OPSEL_USER);
    EXPECT_TRUE(objects && edit);
    bindHost(HostSession::globalLookup);
    bindEdit(edit);
}

OpenEdit::~OpenEdit() {
    if (edit) edit->done(edit->state, EDERR_NONE, 0);
    unbindHost();
}

std::vector<LWPolID> OpenEdit::foregroundPolygons() {
    std::vector<LWPolID> ids;
    edit->polyScan(
        edit->state,
        [](void *data, const EDPolygonInfo *info) -> EDError {
            static_cast<std::vector<LWPolID> *>(data)->push_back(info->pol);
            return EDERR_NONE;
        },
        &ids, OPLYR_FG);
    return ids;
}

void OpenEdit::collectTargets(CloneSettings &settings) {
    // Sized for the whole foreground, though the scan may keep fewer: a slope limit leaves 144 of
    // the scene tests' 145.
    ASSERT_EQ(allocateTargetPolys(edit->polyCount(edit->state, OPLYR_FG, EDCOUNT_ALL)), 0);
    targetPolyTable.count = 0;
    edit->polyScan(edit->state, collectTargetPoly, &settings, OPLYR_FG);
}

} // namespace strewel::testing
