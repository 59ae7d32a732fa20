#include "host/scene/fault_ahead.h"

#include "host/runtime/helper_threads.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdint>
#include <sys/mman.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace strewel {

namespace {

constexpr uintptr_t kPage = 4096;
constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
// Below this a range is faulted in by its user as fast as a thread could be told about it.
constexpr size_t kWorthIt = size_t(2) << 20;

// The whole pages of [begin, end), boundaries rounded to huge pages where the range allows,
// so that a slice never asks for part of a huge page the next slice asks for again.
void populate(uintptr_t begin, uintptr_t end) {
    begin = (begin + kPage - 1) & ~(kPage - 1);
    end &= ~(kPage - 1);
    if (end > begin) madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
}

uintptr_t sliceEdge(uintptr_t begin, size_t bytes, size_t slice) {
    if (slice == 0) return begin;
    if (slice >= FaultAhead::kSlices) return begin + bytes;
    uintptr_t edge = begin + uintptr_t(bytes / FaultAhead::kSlices * slice);
    return (edge + kHugePage - 1) & ~(kHugePage - 1);
}

} // namespace

void handBackFreedPages() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

size_t FaultAhead::defaultHelpers() { return helperThreadCount(4); }

void FaultAhead::start(std::vector<Range> ranges, size_t expected) {
    stop();
    expected_ = expected;
    added_ = 0;
    nextSlice_ = 0;
    reached_ = 0;
    std::fill(std::begin(finished_), std::end(finished_), false);
    ranges.erase(std::remove_if(ranges.begin(), ranges.end(), [](const Range &r) { return r.bytes < kWorthIt; }),
                 ranges.end());
    if (ranges.empty()) return;
    ranges_ = std::move(ranges);
    quit_ = false;
    // Without a thread the builder faults the pages in itself, as it would with no helper.
    workers_.start(helpers_, [this](size_t) { run(); });
}

void FaultAhead::stop() {
    quit_ = true;
    workers_.join();
}

// Waits until the filling is within kLead slices of `slice`; false once told to stop.
bool FaultAhead::waitForSlice(size_t slice) {
    for (;;) {
        if (quit_.load(std::memory_order_relaxed)) return false;
        size_t added = added_.load(std::memory_order_relaxed);
        size_t front = expected_ == 0 ? kSlices : size_t(double(added) / double(expected_) * double(kSlices));
        if (slice < front + kLead) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// Each helper takes the next slice no helper has taken, so the slices in work are always the
// lowest ones not yet faulted in, and all of them within the lead.
void FaultAhead::run() {
    for (size_t slice = nextSlice_.fetch_add(1); slice < kSlices; slice = nextSlice_.fetch_add(1)) {
        for (const Range &r : ranges_) {
            if (!waitForSlice(slice)) return;
            uintptr_t begin = uintptr_t(r.data);
            uintptr_t from = std::max(begin, sliceEdge(begin, r.bytes, slice));
            uintptr_t to = std::min(begin + r.bytes, sliceEdge(begin, r.bytes, slice + 1));
            if (to > from) populate(from, to);
        }
        finish(slice);
    }
}

// Slices finish in any order; the count faulted in moves over every finished slice at its front.
void FaultAhead::finish(size_t slice) {
    std::lock_guard<std::mutex> lock(finishing_);
    finished_[slice] = true;
    size_t reached = reached_.load(std::memory_order_relaxed);
    while (reached < kSlices && finished_[reached]) ++reached;
    reached_.store(reached, std::memory_order_release);
}

} // namespace strewel
