// Work cut into numbered blocks, made by this thread and up to a few helpers and taken by this
// thread in block order.
//
// Each block's result depends on its own inputs alone (a writer's lines, a walk's normals), so
// it is the same whichever thread makes it. The caller owns `slots` places for results; block b
// is made into place b % slots, which is free again once the caller has gone past block b. Each
// helper takes the next block not yet taken while a place is free; the caller takes the blocks
// in order (next()), and makes one itself whenever the one it waits for is not ready and a
// place is free, so no thread waits while there is work. At most `slots` blocks are made ahead
// of the one in use, so memory stays a few blocks whatever the size. Without a helper
// (STREWEL_THREADS=1, no thread to be had, or none asked for) next() makes every block itself,
// in order.
//
// Work whose makers need state of their own made first (the glb writer's shading tables) starts
// the helpers before the number of blocks is known (startHelpers()): each helper prepares its
// state beside the caller's own preparations and then goes straight on to the first blocks, on
// the thread that prepared for them.
#pragma once

#include "host/runtime/helper_threads.h"

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

namespace strewel {

class OrderedBlocks {
public:
    // `make(place, block, maker)` makes block number `block` into the caller's place `place`;
    // `maker` is 0 on the caller's thread and 1, 2, ... on the helpers, for state that only
    // one thread may use at a time.
    using Make = std::function<void(size_t place, size_t block, size_t maker)>;
    // `prepare(maker)` makes what helper `maker` needs before its first block.
    using Prepare = std::function<void(size_t maker)>;

    OrderedBlocks(size_t slots, size_t mostHelpers, Make make);
    ~OrderedBlocks(); // stops the helpers at their next block, wherever the caller is
    OrderedBlocks(const OrderedBlocks &) = delete;
    OrderedBlocks &operator=(const OrderedBlocks &) = delete;

    // Starts the helpers before start(): each runs `prepare` and then waits for the blocks.
    // Without it, start() starts them (where there are two blocks or more).
    void startHelpers(Prepare prepare);
    // Whether helpers run (so far: startHelpers() or start() starts them).
    bool helped() const { return !helpers_.empty(); }
    // How many blocks there are; the helpers start on them. Given once, before next().
    void start(size_t blocks);
    // After start(): returns once every helper has prepared and taken its first block (where one
    // was left), so that a caller that waits here leaves the first blocks to the helpers.
    // Rethrows what a preparation threw (that helper then makes no block).
    void awaitHelpers();
    // Hands back the block in use and returns the place of the next one in order, once it is
    // made. What making a block threw reaches the caller when its turn comes (or at once, when
    // the caller makes it). Past the last block: std::logic_error.
    size_t next();
    // How many blocks the helpers have made so far.
    size_t madeByHelpers() const;

private:
    struct Slot {
        bool ready = false;
        std::exception_ptr failure;
    };
    const Make make_;
    const size_t mostHelpers_;
    Prepare prepare_;
    std::vector<Slot> slots_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    size_t count_ = 0, taken_ = 0, used_ = 0, byHelpers_ = 0;
    size_t helpersReady_ = 0; // helpers past their preparation
    bool counted_ = false, holding_ = false, stop_ = false;
    std::exception_ptr prepareFailure_;
    HelperThreads helpers_; // last: joined before the state above is gone

    bool canTake() const { return taken_ < count_ && taken_ < used_ + slots_.size(); }
    void help(size_t maker);
};

} // namespace strewel
