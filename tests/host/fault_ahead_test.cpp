// The helper that faults a layer's reserved room in stays a fixed number of slices ahead of the
// additions reported to it, so room a run never fills is never made resident.
#include "host/scene/fault_ahead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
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

TEST(FaultAhead, StaysItsLeadAheadOfTheAdditions) {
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
        FaultAhead helper;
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

} // namespace
} // namespace strewel
