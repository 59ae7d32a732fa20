// Binding the run to a host: each binding starts from a clean slate, and an activation given no
// service lookup at all still checks the layers and ends its edit (as a host without any of the
// services would), instead of calling through a null lookup.
#include "tests/plugin/shell/plugin_run.h"

#include "plugin/shell/host_binding.h"
#include "plugin/shell/module_entry.h"
#include "plugin/shell/out_of_memory.h"

#include <new>

namespace strewel::testing {
namespace {

TEST(HostBinding, EveryBindingForgetsANotedShortage) {
    Scene scene;
    groundAndRock(scene);
    HostSession session(scene);
    session.makeCurrent();
    for (LWGlobalFunc *global : {&HostSession::globalLookup, static_cast<LWGlobalFunc *>(nullptr)}) {
        bindHost(&HostSession::globalLookup);
        noteOutOfMemory();
        EXPECT_THROW(stopIfOutOfMemory(), std::bad_alloc);
        bindHost(global);
        EXPECT_NO_THROW(stopIfOutOfMemory());
    }
    noteOutOfMemory();
    unbindHost();
    EXPECT_NO_THROW(stopIfOutOfMemory());
}

TEST(HostBinding, ActivationWithoutALookupChecksTheLayersAndEndsTheEdit) {
    struct Case {
        const char *what;
        void (*build)(Scene &);
        uint32_t foregroundPoints;
    };
    const Case cases[] = {
        // Refused by the foreground check, silently: there is no message service.
        {"empty foreground", [](Scene &scene) { addCube(scene, 1, 0.1); }, 0},
        // Passes the checks; without a panel service the run ends as a cancelled one.
        {"usable layers", groundAndRock, 25},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        c.build(scene);
        HostSession session(scene);
        session.makeCurrent();
        EXPECT_EQ(Activate(3, nullptr, reinterpret_cast<void *>(&HostSession::beginEdit), nullptr), 0);
        EXPECT_TRUE(session.lastEdit.begun);
        EXPECT_TRUE(session.lastEdit.ended);
        EXPECT_EQ(session.lastEdit.doneCode, 0);
        EXPECT_EQ(session.lastEdit.pointsAdded, 0u);
        EXPECT_EQ(scene.layer(0).points.size(), c.foregroundPoints);
        EXPECT_TRUE(session.messages.empty());
        EXPECT_FALSE(session.panelPosted);
    }
    unbindHost();
}

} // namespace
} // namespace strewel::testing
