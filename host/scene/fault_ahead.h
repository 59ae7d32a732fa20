// Faulting in freshly reserved memory on helper threads, ahead of the code that fills it.
//
// A run's receiving layer is sized once, and then filled front to back by the command. The
// first write to each page costs a page fault in which the kernel clears the page; at B100k that
// clearing is a fifth of the whole run, all of it on the thread that builds, and on a virtual
// machine whose memory has lain unused for a while each fault also waits for the host to back
// the page (0.5 GB/s on one thread here, about 1.8 GB/s on four). Here helper threads ask the
// kernel to fault the reserved room in (MADV_POPULATE_WRITE: the pages are made present and
// writable, their contents are not touched), slice by slice through every range in step, each
// helper taking the next slice not yet taken, so that each array's front is ready before the
// builder reaches it. Only page tables change: whatever any thread does first, every byte the
// program writes or reads is the same.
#pragma once

#include "host/runtime/helper_threads.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

namespace strewel {

// Hands the pages of memory freed so far back to the system. The allocator keeps freed memory
// for later requests, and a command's small blocks, freed before it builds millions of points,
// would otherwise stay in the run's peak beside the clones. Does nothing where the allocator
// cannot be asked.
void handBackFreedPages();

class FaultAhead {
public:
    struct Range {
        void *data = nullptr;
        size_t bytes = 0;
    };
    // Each range is walked in kSlices slices, slice k of every range taken together, and no
    // helper works on a slice more than kLead slices ahead of the additions.
    static constexpr size_t kSlices = 128;
    static constexpr size_t kLead = kSlices / 16;
    // The helpers a run gets: one fewer than the processors, at most four (more measured no
    // quicker); none where helpers are not allowed (start() then starts no thread either way).
    static size_t defaultHelpers();

    explicit FaultAhead(size_t helpers = defaultHelpers()) : helpers_(helpers < 1 ? 1 : helpers) {}
    ~FaultAhead() { stop(); }
    FaultAhead(const FaultAhead &) = delete;
    FaultAhead &operator=(const FaultAhead &) = delete;

    // Starts faulting in the ranges (ignoring the small ones); a running helper is stopped first.
    // Does nothing when no thread can be started. The ranges are to be filled front to back, in
    // step, by `expected` additions; the helper keeps a lead of kLead slices over the
    // additions reported by advance(), so a run that adds much less than it expected (clones the
    // spacing rule could not place) does not have the rest of its room made resident for nothing.
    void start(std::vector<Range> ranges, size_t expected);
    // Reports how many of the expected additions have been made (cheap; from the filling thread).
    void advance(size_t added) { added_.store(added, std::memory_order_relaxed); }
    // Stops the helpers at their next slice and waits for them. Must be called before any of the
    // ranges is freed or moved, so that no helper touches memory that is no longer ours.
    void stop();
    bool running() const { return !workers_.empty(); }
    // How many slices of every range have been faulted in so far: the first slices, up to the
    // first one some helper has not finished.
    size_t slicesFaulted() const { return reached_.load(std::memory_order_acquire); }

private:
    size_t helpers_;
    HelperThreads workers_;
    std::vector<Range> ranges_; // read by the helpers while they run
    std::atomic<bool> quit_{false};
    std::atomic<size_t> added_{0};
    std::atomic<size_t> nextSlice_{0};
    std::atomic<size_t> reached_{0};
    std::mutex finishing_;
    bool finished_[kSlices] = {};
    size_t expected_ = 0;
    void run();
    bool waitForSlice(size_t slice);
    void finish(size_t slice);
};

} // namespace strewel
