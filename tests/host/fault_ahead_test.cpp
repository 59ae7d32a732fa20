// The helper that faults a layer's reserved room in stays a fixed number of slices ahead of the
// additions reported to it, so room a run never fills is never made resident.
#include "host/scene/fault_ahead.h"

#include "host/edit/mesh_edit.h"
#include "host/runtime/helper_threads.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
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

// Before its first addition, a command's progress on its monitor paces the faulting in of the
// receiving layer's room: each share of the work done makes that share of the room resident (and
// the helper's lead), no more, and at most half the room; an edit that has ended starts nothing.
TEST(FaultAhead, AnEditFaultsTheRoomInAsTheCommandPreparesIt) {
    if (!helperThreadsAllowed()) GTEST_SKIP() << "helper threads are switched off";
    Scene scene;
    scene.layer(0).addPoint(Position{});
    VMapNameIndex names;
    MeshEdit edit(scene, {0}, {1}, names);
    AdditionEstimate estimate;
    estimate.points = 4000000; // about 96 MB of positions
    edit.expect(estimate);
    std::vector<Position> &points = scene.layers[0].points;
    void *room = points.data() + points.size();
    size_t bytes = (points.capacity() - points.size()) * sizeof(Position);
    const double slice = 1.0 / double(FaultAhead::kSlices), lead = double(FaultAhead::kLead) * slice;
    EXPECT_LT(residentShareWithin(room, bytes), 0.05);
    struct Step {
        unsigned int done, total;
        double share; // of the room
    };
    for (const Step &step : {Step{1, 4, 0.25}, Step{2, 4, 0.5}, Step{4, 4, 0.5}}) {
        SCOPED_TRACE(step.share);
        edit.commandProgress(step.done, step.total);
        double reached = waitForShare(room, bytes, std::min(1.0, step.share + lead) - slice);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_GE(reached, std::min(1.0, step.share + lead) - slice);
        EXPECT_LE(residentShareWithin(room, bytes), step.share + lead + slice + 0.04); // huge pages at the edges
    }
    EXPECT_TRUE(edit.faultedAhead());
    edit.finish(EDERR_NONE);

    MeshEdit ended(scene, {0}, {1}, names);
    ended.expect(estimate);
    ended.finish(EDERR_NONE);
    ended.commandProgress(1, 1);
    EXPECT_FALSE(ended.faultedAhead());

    // A command that fails part-way through its preparation (out of memory, say) ends the edit
    // with the helper at work: it is stopped, and the scene is left as it was.
    MeshEdit failed(scene, {0}, {1}, names);
    failed.expect(estimate);
    failed.commandProgress(1, 3);
    failed.addPoint(std::array<double, 3>{1, 2, 3}.data());
    EXPECT_TRUE(failed.faultedAhead());
    failed.finish(EDERR_NOMEMORY);
    EXPECT_EQ(scene.layers[0].points.size(), 1u);
}

} // namespace
} // namespace strewel
