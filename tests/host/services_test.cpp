// The global services: which exist, messages, progress monitors, the object's map listing.
#include "tests/host/host_test_util.h"
#include "tests/support/scenes.h"
#include "tests/support/threads_setting.h"

#include <gtest/gtest.h>

#include <iterator>
#include <stdexcept>
#include <thread>

namespace strewel {
namespace {

using testing::service;

TEST(HostServices, LookupOffersTheFourServicesUnlessWithheld) {
    Scene scene;
    // The index ties this table to the switches below: entry i here must be the service that
    // offers[i] turns off, so a new service goes at the same place in both.
    const char *names[] = {LWMESSAGEFUNCS_GLOBAL, LWOBJECTFUNCS_GLOBAL, LWXPANELFUNCS_GLOBAL, LWDYNAMONFUNCS_GLOBAL};
    // Round -1 withholds nothing and rounds 0 to 3 withhold one service each. The session is made
    // anew each round, so a switch turned off in one round does not carry over to the next.
    for (int withheld = -1; withheld < 4; ++withheld) {
        HostSession host(scene);
        bool *offers[] = {&host.offerMessages, &host.offerObjects, &host.offerPanel, &host.offerMonitor};
        if (withheld >= 0) *offers[withheld] = false;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(service(host, names[i]) != nullptr, i != withheld) << names[i] << " withheld " << withheld;
        // These must find nothing in any round: a name that is not offered, one ending in a space,
        // and no name at all. The last two show that names have to match exactly and that a null
        // name is answered with null.
        EXPECT_EQ(service(host, "Info Messages"), nullptr);
        EXPECT_EQ(service(host, "LWXPanel "), nullptr);
        EXPECT_EQ(HostSession::globalLookup(nullptr, 0), nullptr);
    }
}

TEST(HostServices, BeginCanBeMadeToGiveNull) {
    Scene scene;
    HostSession host(scene);
    host.beginGivesNull = true;
    // beginEdit is called on the class, not on an object, so it reaches this session only once the
    // session has been made current.
    host.makeCurrent();
    EXPECT_EQ(HostSession::beginEdit(0, 0, OPSEL_USER), nullptr);
    // A refused edit leaves no mark on the session: lastEdit does not count as begun.
    EXPECT_FALSE(host.lastEdit.begun);
}

TEST(HostServices, WithoutACurrentSessionEveryEntryPointIsHarmless) {
    // The lambda's scene and session are destroyed as it returns, and only the pointer to the
    // function table comes out.
    auto *messages = [] {
        Scene scene;
        HostSession host(scene);
        return static_cast<const LWMessageFuncs *>(service(host, LWMESSAGEFUNCS_GLOBAL));
    }(); // the session is gone; its tables are the host's and stay callable
    // There is nothing to compare here; the check is that the call returns with no session to
    // record the message.
    messages->error("nobody", "listens");
    EXPECT_EQ(HostSession::globalLookup(LWMESSAGEFUNCS_GLOBAL, 0), nullptr);
    EXPECT_EQ(HostSession::beginEdit(0, 0, OPSEL_USER), nullptr);
}

// The helper threads lent to a command are the program's: a body runs on a thread of its own and
// join waits for it; the thread switch (STREWEL_THREADS=1) and a session that lends none make
// every start give NULL, leaving the work to the command.
TEST(HostServices, HelperThreadsAreLentUnderTheProgramsSwitch) {
    Scene scene;
    struct Case {
        const char *threads;
        bool lend;
        bool started;
    };
    // An unset thread switch with lending on is the only case that starts a thread. The other two
    // turn off one condition each, so each is seen to be enough to refuse.
    for (const Case &c : {Case{nullptr, true, true}, Case{"1", true, false}, Case{nullptr, false, false}}) {
        testing::ThreadsSetting setting(c.threads);
        HostSession host(scene);
        host.lendHelperThreads = c.lend;
        auto *lend = static_cast<const StrewelHelperThreadsFuncs *>(service(host, STREWEL_HELPERTHREADS_GLOBAL));
        // The table is there even when every start will give null, so a command learns of a
        // refusal from start and not from the lookup.
        ASSERT_NE(lend, nullptr);
        // A default-made thread id equals no running thread's id, so a body that never ran can be
        // told from one that ran.
        struct Seen {
            std::thread::id ranOn;
        } seen;
        // The lambda captures nothing, so it can be passed as a plain function pointer; what it
        // writes to comes through data.
        auto body = [](void *data) { static_cast<Seen *>(data)->ranOn = std::this_thread::get_id(); };
        StrewelHelperThreadID thread = lend->start(body, &seen);
        EXPECT_EQ(thread != nullptr, c.started) << (c.threads ? c.threads : "unset") << " lend " << c.lend;
        // The join has to come before seen is read: until then the helper may still be writing
        // ranOn, and seen is a local that ends with this round.
        if (thread) lend->join(thread);
        EXPECT_EQ(seen.ranOn != std::thread::id() && seen.ranOn != std::this_thread::get_id(), c.started);
        // Only a start that succeeded is counted; a refused one leaves the counter at 0.
        EXPECT_EQ(host.helperThreadsLent.load(), c.started ? 1u : 0u);
    }
    HostSession host(scene);
    // Unlike lendHelperThreads, which keeps the table and refuses each start, this switch takes
    // the service itself away.
    host.offerHelperThreads = false;
    EXPECT_EQ(service(host, STREWEL_HELPERTHREADS_GLOBAL), nullptr);
}

TEST(HostServices, MessagesAreRecordedAndPassedOn) {
    Scene scene;
    HostSession host(scene);
    std::vector<std::string> heard;
    host.onMessage = [&](const HostMessage &m) { heard.push_back(m.line1); };
    auto *messages = static_cast<const LWMessageFuncs *>(service(host, LWMESSAGEFUNCS_GLOBAL));
    messages->error("Need some polys to clone on them", nullptr);
    messages->info("About", "second line");
    // A null first line is recorded as empty text. An empty second line still counts as present,
    // while the null one in the error call above does not.
    messages->warning(nullptr, "");
    ASSERT_EQ(host.messages.size(), 3u);
    EXPECT_EQ(host.messages[0].kind, HostMessage::Kind::Error);
    EXPECT_FALSE(host.messages[0].hasLine2);
    EXPECT_EQ(host.messages[1].kind, HostMessage::Kind::Info);
    EXPECT_EQ(host.messages[1].line2, "second line");
    EXPECT_EQ(host.messages[2].kind, HostMessage::Kind::Warning);
    EXPECT_TRUE(host.messages[2].hasLine2);
    EXPECT_EQ(heard, (std::vector<std::string>{"Need some polys to clone on them", "About", ""}));
}

// The hooks are called from inside the service functions a command calls, so an exception they
// throw must end there and not pass through the command.
TEST(HostServices, AThrowingHookStaysOnTheHostsSide) {
    Scene scene;
    HostSession host(scene);
    host.onMessage = [](const HostMessage &) { throw std::runtime_error("listener failed"); };
    host.onMonitor = [](const MonitorEvent &) { throw std::runtime_error("listener failed"); };
    auto *messages = static_cast<const LWMessageFuncs *>(service(host, LWMESSAGEFUNCS_GLOBAL));
    auto *monitors = static_cast<const LWDynaMonitorFuncs *>(service(host, LWDYNAMONFUNCS_GLOBAL));
    EXPECT_NO_THROW(messages->info("a", "b"));
    EXPECT_NO_THROW(monitors->create("t", "c"));
    // The message is in the log although its listener threw.
    EXPECT_EQ(host.messages.size(), 1u);
}

TEST(HostServices, MonitorEventsAreRecordedAndLateCallsIgnored) {
    Scene scene;
    HostSession host(scene);
    std::vector<unsigned int> heardSteps;
    int passedOn = 0;
    host.onMonitor = [&](const MonitorEvent &e) {
        ++passedOn;
        // Packs both numbers into one: the steps of 1 and 2 are heard as 101 and 201, so each
        // event carries its own amount and a count of one, not the running sum.
        if (e.kind == MonitorEvent::Kind::Step) heardSteps.push_back(e.value * 100 + e.steps);
    };
    auto *monitors = static_cast<const LWDynaMonitorFuncs *>(service(host, LWDYNAMONFUNCS_GLOBAL));
    LWMonitor *m = monitors->create("Hello", "Randomising positions...");
    ASSERT_NE(m, nullptr);
    m->init(m->data, 3);
    EXPECT_EQ(m->step(m->data, 1), 0);
    EXPECT_EQ(m->step(m->data, 2), 0);
    m->done(m->data);
    monitors->destroy(m);
    // The monitor is used again after destroy, so its memory must outlive that call. Neither the
    // late step nor the second destroy may add a record or reach the listener.
    m->step(m->data, 1);
    monitors->destroy(m);

    using K = MonitorEvent::Kind;
    std::vector<K> kinds;
    for (const MonitorEvent &e : host.monitorEvents) kinds.push_back(e.kind);
    // The two steps are one record in the log; the listener heard each of them.
    EXPECT_EQ(kinds, (std::vector<K>{K::Create, K::Init, K::Step, K::Done, K::Destroy}));
    EXPECT_EQ(host.monitorEvents[0].caption, "Randomising positions...");
    EXPECT_EQ(host.monitorEvents[2].title, "Hello");
    // The merged record sums its run: 1 + 2 gives value 3 in 2 steps, which brings progress to 3
    // of the 3 set by init.
    EXPECT_EQ(host.monitorEvents[2].value, 3u);
    EXPECT_EQ(host.monitorEvents[2].steps, 2u);
    EXPECT_EQ(host.monitorEvents[2].progress, 3u);
    EXPECT_EQ(host.monitorEvents[2].total, 3u);
    EXPECT_EQ(heardSteps, (std::vector<unsigned int>{101, 201}));
    // Create, init, two steps, done and destroy make six; the two late calls add none.
    EXPECT_EQ(passedOn, 6);
}

// The log holds one record per run of steps of one monitor: it does not grow with the steps,
// and steps of two monitors taking turns, or split by another call, stay apart.
TEST(HostServices, MonitorLogGathersRunsOfSteps) {
    Scene scene;
    HostSession host(scene);
    auto *monitors = static_cast<const LWDynaMonitorFuncs *>(service(host, LWDYNAMONFUNCS_GLOBAL));
    LWMonitor *a = monitors->create("A", "");
    LWMonitor *b = monitors->create("B", "");
    ASSERT_TRUE(a && b);
    // All of these must fold into a single record with value and steps of 100000.
    for (int i = 0; i < 100000; ++i) a->step(a->data, 1);
    b->step(b->data, 5);
    a->step(a->data, 2);
    a->init(a->data, 9);
    a->step(a->data, 1);
    a->step(a->data, 1);

    struct Expected {
        const char *title;
        MonitorEvent::Kind kind;
        unsigned int value, steps, progress;
    };
    using K = MonitorEvent::Kind;
    // B's step ends A's first run, so A's next step of 2 opens a new record, though its progress
    // carries on to 100002. Init stores its total of 9 as the value and sets progress back to 0,
    // so the last two steps give 2.
    const Expected expected[] = {
        {"A", K::Create, 0, 0, 0}, {"B", K::Create, 0, 0, 0},   {"A", K::Step, 100000, 100000, 100000},
        {"B", K::Step, 5, 1, 5},   {"A", K::Step, 2, 1, 100002}, {"A", K::Init, 9, 0, 0},
        {"A", K::Step, 2, 2, 2},
    };
    // Stops the test on a wrong count, since the loop below indexes the log by the expected
    // length.
    ASSERT_EQ(host.monitorEvents.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const MonitorEvent &e = host.monitorEvents[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(e.title, expected[i].title);
        EXPECT_EQ(e.kind, expected[i].kind);
        EXPECT_EQ(e.value, expected[i].value);
        EXPECT_EQ(e.steps, expected[i].steps);
        EXPECT_EQ(e.progress, expected[i].progress);
    }
    monitors->destroy(a);
    monitors->destroy(b);
}

TEST(HostServices, MapNamesAreListedOnceInLayerNumberOrder) {
    Scene scene;
    // Layer 2 is made before layer 0, so listing in scene order would put Late first. By layer
    // number, layer 0 gives Shared and Early, then layer 2 adds only Late, its Shared being listed
    // already.
    scene.layer(2).vmap(LWVMAP_WGHT, "Late", 1);
    scene.layer(2).vmap(LWVMAP_WGHT, "Shared", 1);
    scene.layer(0).vmap(LWVMAP_WGHT, "Shared", 1);
    scene.layer(0).vmap(LWVMAP_TXUV, "UV", 2);
    scene.layer(0).vmap(LWVMAP_WGHT, "Early", 1);
    HostSession host(scene);
    auto *objects = static_cast<const LWObjectFuncs *>(service(host, LWOBJECTFUNCS_GLOBAL));
    auto names = [&](LWID type) {
        std::vector<std::string> out;
        for (int i = 0; i < objects->numVMaps(type); ++i) out.push_back(objects->vmapName(type, i));
        return out;
    };
    EXPECT_EQ(names(LWVMAP_WGHT), (std::vector<std::string>{"Shared", "Early", "Late"}));
    EXPECT_EQ(names(LWVMAP_TXUV), (std::vector<std::string>{"UV"}));
    EXPECT_EQ(objects->vmapDim(LWVMAP_TXUV, 0), 2);
    // The map is added after the session was made and the dimension already asked for, so the
    // answer must follow the scene and not an earlier listing.
    scene.layer(2).vmap(LWVMAP_TXUV, "UV", 4); // the same name, wider, in a later layer
    EXPECT_EQ(objects->vmapDim(LWVMAP_TXUV, 0), 4) << "the widest dimension bounds every value read";
    EXPECT_EQ(objects->numVMaps(LWVMAP_MORF), 0);
    // Three weight names are listed, so 3 is the first index past the end; both ends of the range
    // give null.
    EXPECT_EQ(objects->vmapName(LWVMAP_WGHT, 3), nullptr);
    EXPECT_EQ(objects->vmapName(LWVMAP_WGHT, -1), nullptr);

    const char *early = objects->vmapName(LWVMAP_WGHT, 1);
    for (int i = 0; i < 50; ++i) scene.layer(1).vmap(LWVMAP_WGHT, "More" + std::to_string(i), 1);
    // The layers stand in the order they were made, 2, 0, 1, so position 1 holds layer 0.
    scene.layers.erase(scene.layers.begin() + 1); // layer 0, with Early, is gone from the scene
    // Layer 1's 50 new names, plus Late and Shared, which layer 2 still holds.
    EXPECT_EQ(objects->numVMaps(LWVMAP_WGHT), 52);
    // The map that bore this name has been destroyed, so the pointer handed out earlier cannot
    // lean on the map's own string.
    EXPECT_STREQ(early, "Early") << "names stay valid as long as the session";
}

} // namespace
} // namespace strewel
