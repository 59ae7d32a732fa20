// The helper that faults a layer's reserved room in stays a fixed number of slices ahead of the
// additions reported to it, so room a run never fills is never made resident.
#include "host/scene/fault_ahead.h"

#include "host/edit/mesh_edit.h"
#include "host/runtime/helper_threads.h"
#include "host/session/fault_ahead_pacing.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace strewel {
namespace {

// The share of the mapping the system holds in memory, by pages.
double residentShare(void *data, size_t bytes) {
    size_t page = size_t(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> in(bytes / page);
    if (mincore(data, bytes, in.data()) != 0) return -1;
    size_t resident = 0;
    for (unsigned char c : in) resident += c & 1;
    return double(resident) / double(in.size());
}

// Waits (without a verdict on the time) until the helper has faulted `slices` slices in.
void waitForSlices(const FaultAhead &helper, size_t slices) {
    for (int i = 0; i < 20000 && helper.slicesFaulted() < slices; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void staysItsLeadAhead(size_t helpers);

// With one helper or several (which take slices side by side and finish them in any order).
TEST(FaultAhead, StaysItsLeadAheadOfTheAdditions) {
    for (size_t helpers : {size_t(1), size_t(4)}) {
        SCOPED_TRACE(std::to_string(helpers) + " helpers");
        staysItsLeadAhead(helpers);
    }
}

void staysItsLeadAhead(size_t helpers) {
    const size_t bytes = size_t(64) << 20, expected = 1024;
    void *room = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(room, MAP_FAILED);
    const double slice = 1.0 / double(FaultAhead::kSlices);
    struct Step {
        size_t added;          // additions reported
        size_t slicesExpected; // where the helper stops and waits
    };
    const Step steps[] = {{0, FaultAhead::kLead},
                          {expected / 4, FaultAhead::kSlices / 4 + FaultAhead::kLead},
                          {expected / 2, FaultAhead::kSlices / 2 + FaultAhead::kLead},
                          {expected, FaultAhead::kSlices}};
    {
        FaultAhead helper(helpers);
        helper.start({{room, bytes}}, expected);
        ASSERT_TRUE(helper.running());
        for (const Step &step : steps) {
            SCOPED_TRACE(step.added);
            helper.advance(step.added);
            waitForSlices(helper, step.slicesExpected);
            // Still there after a pause: it waits for the additions instead of running on.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_EQ(helper.slicesFaulted(), step.slicesExpected);
            double share = residentShare(room, bytes);
            EXPECT_GE(share, double(step.slicesExpected) * slice - slice);
            EXPECT_LE(share, double(step.slicesExpected + 1) * slice + 0.04); // a huge page at an edge
        }
    }
    munmap(room, bytes);
}

// Stopping a helper that waits for additions ends it at once, with the rest left untouched.
TEST(FaultAhead, StopsWhileWaiting) {
    const size_t bytes = size_t(16) << 20;
    void *room = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(room, MAP_FAILED);
    FaultAhead helper;
    helper.start({{room, bytes}}, 1000);
    waitForSlices(helper, FaultAhead::kLead);
    helper.stop();
    EXPECT_FALSE(helper.running());
    EXPECT_EQ(helper.slicesFaulted(), FaultAhead::kLead);
    EXPECT_LT(residentShare(room, bytes), 0.25);
    munmap(room, bytes);
}

// The share of the whole pages of [data, data + bytes) that are resident.
double residentShareWithin(void *data, size_t bytes) {
    uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    uintptr_t begin = (uintptr_t(data) + page - 1) & ~(page - 1), end = (uintptr_t(data) + bytes) & ~(page - 1);
    return residentShare(reinterpret_cast<void *>(begin), size_t(end - begin));
}

// Waits (without a verdict on the time) until at least `share` of the room is resident.
double waitForShare(void *data, size_t bytes, double share) {
    double now = residentShareWithin(data, bytes);
    for (int i = 0; i < 20000 && now < share; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        now = residentShareWithin(data, bytes);
    }
    return now;
}

// A receiving layer of one point and an edit of it, with the session's pacing beside it, told
// what the edit made room for.
struct PacedEdit {
    Scene scene;
    VMapNameIndex names;
    std::unique_ptr<MeshEdit> edit;
    FaultAheadPacing pacing;
    explicit PacedEdit(const AdditionEstimate &estimate) {
        scene.layer(0).addPoint(Position{});
        edit = std::make_unique<MeshEdit>(scene, std::vector<int>{0}, std::vector<int>{1}, names);
        EXPECT_TRUE(edit->expect(estimate));
        pacing.expect(edit->expectedAdditions());
    }
};

// An addition as the session makes it: the pacing hears of it on both sides.
void addPointPaced(MeshEdit &edit, FaultAheadPacing &pacing, const double *xyz) {
    pacing.beforeAddition(edit, 0);
    edit.addPoint(xyz);
    pacing.afterAddition(edit);
}

// Before its first addition, a command's progress on its monitor paces the faulting in of the
// receiving layer's room: each share of the work done makes that share of the room resident (and
// the helper's lead), no more, and at most half the room; an edit that has ended starts nothing.
TEST(FaultAhead, AnEditFaultsTheRoomInAsTheCommandPreparesIt) {
    if (!helperThreadsAllowed()) GTEST_SKIP() << "helper threads are switched off";
    AdditionEstimate estimate;
    estimate.points = 4000000; // about 96 MB of positions
    PacedEdit paced(estimate);
    Scene &scene = paced.scene;
    VMapNameIndex &names = paced.names;
    MeshEdit &edit = *paced.edit;
    FaultAheadPacing &pacing = paced.pacing;
    std::vector<Position> &points = scene.layers[0].points;
    void *room = points.data() + points.size();
    size_t bytes = (points.capacity() - points.size()) * sizeof(Position);
    const double slice = 1.0 / double(FaultAhead::kSlices), lead = double(FaultAhead::kLead) * slice;
    EXPECT_LT(residentShareWithin(room, bytes), 0.05);
    struct Step {
        unsigned int done, total;
        double share; // of the room
    };
    int monitor = 0;
    for (const Step &step : {Step{1, 4, 0.25}, Step{2, 4, 0.5}, Step{4, 4, 0.5}}) {
        SCOPED_TRACE(step.share);
        pacing.monitorProgress(edit, &monitor, step.done, step.total);
        double reached = waitForShare(room, bytes, std::min(1.0, step.share + lead) - slice);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_GE(reached, std::min(1.0, step.share + lead) - slice);
        EXPECT_LE(residentShareWithin(room, bytes), step.share + lead + slice + 0.04); // huge pages at the edges
    }
    EXPECT_TRUE(pacing.faultedAhead());
    pacing.stop();
    edit.finish(EDERR_NONE);

    MeshEdit ended(scene, {0}, {1}, names);
    FaultAheadPacing endedPacing;
    ended.expect(estimate);
    endedPacing.expect(ended.expectedAdditions());
    endedPacing.stop();
    ended.finish(EDERR_NONE);
    endedPacing.monitorProgress(ended, &monitor, 1, 1);
    EXPECT_FALSE(endedPacing.faultedAhead());

    // A command that fails part-way through its preparation (out of memory, say) ends the edit
    // with the helper at work: it is stopped, and the scene is left as it was.
    MeshEdit failed(scene, {0}, {1}, names);
    FaultAheadPacing failedPacing;
    failed.expect(estimate);
    failedPacing.expect(failed.expectedAdditions());
    failedPacing.monitorProgress(failed, &monitor, 1, 3);
    addPointPaced(failed, failedPacing, std::array<double, 3>{1, 2, 3}.data());
    EXPECT_TRUE(failedPacing.faultedAhead());
    failedPacing.stop();
    failed.finish(EDERR_NOMEMORY);
    EXPECT_EQ(scene.layers[0].points.size(), 1u);
}

// The first monitor is the preparation: until the first addition, the progress on the first
// monitor the edit hears of says how far the command has prepared what it will add (at most
// half of it); another monitor's progress, or any after the first addition, says nothing.
TEST(FaultAhead, TheFirstMonitorIsThePreparation) {
    AdditionEstimate estimate;
    estimate.points = 600;
    estimate.polygons = 400;
    PacedEdit paced(estimate);
    MeshEdit &edit = *paced.edit;
    FaultAheadPacing &pacing = paced.pacing;
    int placing = 0, building = 0;
    struct Step {
        const int *monitor;
        unsigned int done, total;
        size_t prepared; // additions, after the step
    };
    const Step steps[] = {{&placing, 0, 4, 0},   {&placing, 1, 4, 250}, {&building, 4, 4, 250},
                          {&placing, 1, 0, 250}, {&placing, 4, 4, 500}, {&placing, 1, 4, 500}};
    for (const Step &step : steps) {
        SCOPED_TRACE(std::to_string(step.done) + " of " + std::to_string(step.total));
        pacing.monitorProgress(edit, step.monitor, step.done, step.total);
        EXPECT_EQ(pacing.preparedAdditions(), step.prepared);
    }
    addPointPaced(edit, pacing, std::array<double, 3>{1, 2, 3}.data());
    pacing.monitorProgress(edit, &placing, 1, 1);
    EXPECT_EQ(pacing.preparedAdditions(), 500u) << "the additions pace the helper once they have begun";
    pacing.stop();
    edit.finish(EDERR_NONE);
    EXPECT_EQ(paced.scene.layers[0].points.size(), 2u);

    // Without a receiving layer nothing is sized, and the session paces nothing.
    MeshEdit nowhere(paced.scene, {}, {1}, paced.names);
    EXPECT_FALSE(nowhere.expect(estimate));
    EXPECT_TRUE(nowhere.spareRoom().ranges.empty());
    nowhere.finish(EDERR_NONE);
}

} // namespace
} // namespace strewel
