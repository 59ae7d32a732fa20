// The clone build on the host's lanes ("Strewel Parallel Build"): an even placement's run gives
// the same object, bit for bit, on any number of threads as on the command's thread alone and as
// a host without the service; the clone sink hears the same records in the same order; and a run
// given up or out of memory midway leaves the object as it was. The threads it builds on are the
// host's own ("Strewel Helper Threads").
#include "host/session/host_session.h"
#include "tests/plugin/shell/plugin_run.h"
#include "tests/support/data_limit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace strewel;
using namespace strewel::testing;

constexpr uint32_t kSMGP = 0x534D4750u;

// The ground and the mapped rock of groundAndMappedRock, the rock's polygons in two surfaces and
// two parts, with smoothing groups.
void buildScene(Scene &scene, int cells) {
    Layer &rock = groundAndMappedRock(scene, cells);
    int32_t moss = scene.tagIndex("Moss"), top = scene.tagIndex("Top"), bottom = scene.tagIndex("Bottom");
    PolyTagMap smoothing{kSMGP, std::vector<int32_t>(rock.polygons.size(), -1)};
    for (size_t k = 0; k < rock.polygons.size(); ++k) {
        if (k % 3 == 0) rock.polygons[k].surface = moss;
        rock.polygons[k].part = k % 2 ? top : bottom;
        if (k % 4 != 1) smoothing.valueOf[k] = int32_t(k % 5);
    }
    rock.otherTags.push_back(smoothing);
    selectAll(scene, {0});
}

struct Build {
    int threads = 1;       // the threads the host offers for the build
    bool service = true;   // the host offers "Strewel Parallel Build"
    int clones = 500;
    int cells = 14;
    std::vector<PanelAction> edits;
    bool instances = false; // the clone sink takes instanceable clones as records
    bool lendThreads = true; // false: the host offers its helper threads and refuses every start
    // Called at each monitor step of the build ("Hello"), with the clones stepped so far.
    std::function<void(HostSession &, unsigned int)> atStep;
};

// Every stored fact of the scene as raw bytes (dumpScene's facts, without spelling them out):
// equal exactly when the scenes are bit for bit the same.
std::string sceneBytes(const Scene &scene) {
    std::string out;
    auto add = [&out](const void *data, size_t bytes) { out.append(static_cast<const char *>(data), bytes); };
    auto text = [&out](const std::string &t) { out += t + '\0'; };
    for (const std::string &tag : scene.tags) text(tag);
    for (const Layer &l : scene.layers) {
        add(&l.number, sizeof l.number);
        add(l.points.data(), l.points.size() * sizeof(Position));
        add(l.polygons.data(), l.polygons.size() * sizeof(Polygon));
        add(l.polyPoints.data(), l.polyPoints.size() * sizeof(uint32_t));
        for (const PolyTagMap &t : l.otherTags) {
            add(&t.type, sizeof t.type);
            add(t.valueOf.data(), t.valueOf.size() * sizeof(int32_t));
        }
        for (const VMap &m : l.vmaps) {
            text(m.name);
            add(&m.type, sizeof m.type);
            add(&m.dimension, sizeof m.dimension);
            for (size_t e = 0; e < m.entryCount(); ++e) {
                uint32_t point = m.entryPoint(e);
                add(&point, sizeof point);
                add(m.entryValues(e), sizeof(float) * size_t(m.dimension));
            }
            add(m.polyEntries.data(), m.polyEntries.size() * sizeof(VMap::PolyEntry));
            add(m.polyValues.data(), m.polyValues.size() * sizeof(float));
        }
    }
    return out;
}

struct Built {
    std::string scene; // every stored fact, as sceneBytes gives it
    std::string records;
    size_t lanesJoined = 0;
    size_t threadsLent = 0;
    EditRecord edit;
    int result = -1;
};

std::string recordsText(const std::vector<CloneRecord> &records) {
    std::string out;
    for (const CloneRecord &r : records) {
        out.append(reinterpret_cast<const char *>(&r.index), sizeof r.index);
        out.append(reinterpret_cast<const char *>(r.matrix), sizeof r.matrix);
        out += r.instanceable ? 'i' : '-';
        out += r.built ? 'b' : '-';
    }
    return out;
}

Built build(const Build &how) {
    std::unique_ptr<PluginModule> module = loadPlugin();
    Built built;
    if (!module) return built;
    Scene scene;
    buildScene(scene, how.cells);
    HostSession session(scene);
    session.offerPlacement = true;
    session.placementKind = PLACEMENT_EVEN;
    session.offerParallelBuild = how.service;
    session.buildThreads = how.threads;
    session.lendHelperThreads = how.lendThreads;
    if (how.instances) {
        session.offerCloneSink = true;
        session.cloneSinkMode = HostSession::CloneSinkMode::Instances;
        // Every third instanceable clone is asked for as geometry after all.
        session.acceptInstance = [](const CloneRecord &r) { return r.index % 3 != 0; };
    }
    session.panelScript.actions = {press("Reset Values"), setControl("Number of Clones", std::to_string(how.clones))};
    session.panelScript.actions.insert(session.panelScript.actions.end(), how.edits.begin(), how.edits.end());
    if (how.atStep)
        session.onMonitor = [&](const MonitorEvent &e) {
            if (e.kind == MonitorEvent::Kind::Step && e.title == "Hello") how.atStep(session, e.progress);
        };
    built.result = session.run(*module);
    built.scene = sceneBytes(scene);
    built.records = recordsText(session.cloneRecords);
    built.lanesJoined = session.lastEdit.lanesJoined;
    built.threadsLent = session.helperThreadsLent.load();
    built.edit = session.lastEdit;
    return built;
}

struct SettingsCase {
    const char *name;
    std::vector<PanelAction> edits;
};

class ParallelBuild : public ::testing::TestWithParam<SettingsCase> {};

// Three threads and eight (as many as the machine gives) against one and against a host without
// the service, which builds exactly as the command always has.
TEST_P(ParallelBuild, GivesTheObjectOfOneThread) {
    Build how;
    how.edits = GetParam().edits;
    how.service = false;
    Built alone = build(how);
    ASSERT_EQ(alone.result, 0);
    ASSERT_TRUE(alone.edit.kept);
    EXPECT_EQ(alone.lanesJoined, 0u);
    how.service = true;
    how.threads = 1;
    Built one = build(how);
    EXPECT_EQ(one.lanesJoined, 0u) << "one thread builds on the edit itself";
    EXPECT_TRUE(one.scene == alone.scene);
    for (int threads : {3, 8}) {
        how.threads = threads;
        Built many = build(how);
        EXPECT_EQ(many.result, 0);
        EXPECT_GT(many.lanesJoined, 1u) << threads << " threads: the build should have used lanes";
        EXPECT_TRUE(many.scene == alone.scene) << threads << " threads";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ParallelBuild,
    ::testing::Values(
        SettingsCase{"plain", {}},
        SettingsCase{"jitter", {setControl("Jitter Cloned points", "40")}},
        SettingsCase{"auto_morph_maps", {setControl("Auto morph maps", "3"), setControl("Jitter Cloned points", "20")}},
        SettingsCase{"everything", {setControl("Aligh with normals", "0"), setControl("Independent Sizes", "1"),
                                    setControl("Y", "50"), setControl("Size WeightMap", "size"),
                                    setControl("Size depends on Poly Area", "1"), setControl("Auto morph maps", "2"),
                                    setControl("Jitter Cloned points", "30")}}),
    [](const ::testing::TestParamInfo<SettingsCase> &info) { return std::string(info.param.name); });

// Enough clones for several batches of the build, each cut among the lanes, one batch joined
// while the next is built.
TEST(ParallelBuildRuns, ManyBatchesGiveTheObjectOfOneThread) {
    Build how;
    how.clones = 10000;
    how.cells = 6;
    how.edits = {setControl("Auto morph maps", "4"), setControl("Jitter Cloned points", "10")};
    how.threads = 1;
    Built one = build(how);
    how.threads = 8;
    Built many = build(how);
    ASSERT_EQ(one.result, 0);
    EXPECT_GT(many.lanesJoined, 2u);
    EXPECT_TRUE(many.scene == one.scene);
}

// Instances mode: the sink hears every clone in build order, with the same records, and the
// clones it asked for as geometry are built as on one thread.
TEST(ParallelBuildRuns, TheCloneSinkHearsTheSameClonesInOrder) {
    Build how;
    how.instances = true;
    how.threads = 1;
    Built one = build(how);
    how.threads = 8;
    Built many = build(how);
    ASSERT_EQ(one.result, 0);
    ASSERT_FALSE(one.records.empty());
    EXPECT_GT(many.lanesJoined, 1u);
    EXPECT_TRUE(many.records == one.records);
    EXPECT_TRUE(many.scene == one.scene);
    EXPECT_GT(one.edit.pointsAdded, 0u) << "some clones were asked for as geometry";
}

size_t threadsOfProcess() {
    size_t threads = 0;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) threads += task.exists() ? 1 : 0;
    return threads;
}

// Every helper of the run (the placement's and the build's crew) is the host's: a host that lends
// them counts each, and one that refuses every start gets the same object with no thread of the
// plug-in's own beside the walk. The crew is alive at every step of the walk, so a thread the
// plug-in started itself would be seen there.
TEST(ParallelBuildRuns, TheHelpersAreTheHostsThreads) {
    Build how;
    how.threads = 8;
    size_t before = threadsOfProcess(), most = 0;
    how.atStep = [&](HostSession &, unsigned int) { most = std::max(most, threadsOfProcess()); };
    Built lent = build(how);
    ASSERT_EQ(lent.result, 0);
    EXPECT_GT(lent.threadsLent, 0u);
    EXPECT_GT(most, before) << "the lent crew is seen beside the walk";
    how.lendThreads = false;
    most = 0;
    Built refused = build(how);
    ASSERT_EQ(refused.result, 0);
    EXPECT_EQ(refused.threadsLent, 0u);
    EXPECT_EQ(most, before) << "the plug-in started a thread of its own";
    EXPECT_GT(refused.lanesJoined, 0u) << "the lanes are filled on the command's thread";
    EXPECT_TRUE(refused.scene == lent.scene);
}

// A run given up late in the build, and a run whose memory runs out there, leave the object
// exactly as it was: nothing of the clones joined before is kept.
TEST(ParallelBuildRuns, AGiveUpMidwayLeavesNothingBuilt) {
    Scene untouched;
    buildScene(untouched, 6);
    Build how;
    how.clones = 40000;
    how.cells = 6;
    how.threads = 8;
    how.atStep = [](HostSession &session, unsigned int stepped) {
        if (stepped == 35000) session.requestAbandon();
    };
    Built given = build(how);
    EXPECT_TRUE(given.edit.abandoned);
    EXPECT_FALSE(given.edit.kept);
    EXPECT_GT(given.lanesJoined, 0u) << "the run should have been given up after lanes were joined";
    EXPECT_TRUE(given.scene == sceneBytes(untouched));
}

TEST(ParallelBuildRuns, RunningOutOfMemoryMidwayLeavesNothingBuilt) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator ends the process instead of failing an allocation";
#endif
    Scene untouched;
    buildScene(untouched, 6);
    std::optional<DataLimit> limit;
    // With the limit lowered at clone 33,000, the layer holds at most 33,000 clones' points and
    // room for twice that; 70,000 clones need more, so its points array must move, into a block
    // of over 70 MB, which the system maps afresh: past the 16 MB left.
    Build how;
    how.clones = 70000;
    how.cells = 6;
    how.threads = 8;
    how.atStep = [&](HostSession &, unsigned int stepped) {
        if (stepped == 33000 && !limit) limit.emplace(uint64_t(16) << 20); // late enough that clones were joined
    };
    Built starved = build(how);
    bool lowered = limit && limit->active();
    limit.reset();
    ASSERT_TRUE(lowered);
    EXPECT_GT(starved.lanesJoined, 0u);
    EXPECT_FALSE(starved.edit.kept);
    EXPECT_TRUE(starved.edit.outOfMemory || starved.edit.doneCode == EDERR_NOMEMORY);
    EXPECT_TRUE(starved.scene == sceneBytes(untouched));
}

} // namespace
