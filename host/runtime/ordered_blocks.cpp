/*
 * Makes numbered blocks on several threads and hands them to one caller in order. The counters are
 * shared under one mutex: canTake() keeps taken_ below used_ plus the number of slots, so two
 * blocks in progress never share a place, and make_ itself runs unlocked. An optional
 * startHelpers() comes first, then start(), then next() for each block.
 */
#include "host/runtime/ordered_blocks.h"

#include <stdexcept>

namespace strewel {

// At least one slot, since places are found by a remainder of the slot count.
OrderedBlocks::OrderedBlocks(size_t slots, size_t mostHelpers, Make make)
    : make_(std::move(make)), mostHelpers_(mostHelpers), slots_(slots < 1 ? 1 : slots) {}

OrderedBlocks::~OrderedBlocks() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    helpers_.join();
}

void OrderedBlocks::startHelpers(Prepare prepare) {
    prepare_ = std::move(prepare);
    helpers_.start(helperThreadCount(mostHelpers_), [this](size_t helper) { help(1 + helper); });
}

void OrderedBlocks::start(size_t blocks) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        count_ = blocks;
        counted_ = true;
    }
    changed_.notify_all();
    if (!helpers_.empty() || blocks < 2) return; // the caller makes a single block as soon as a helper could
    helpers_.start(helperThreadCount(mostHelpers_), [this](size_t helper) { help(1 + helper); });
}

void OrderedBlocks::awaitHelpers() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!counted_) throw std::logic_error("the blocks are not counted yet");
    changed_.wait(lock, [this] { return helpersReady_ >= helpers_.size(); });
    if (prepareFailure_) std::rethrow_exception(prepareFailure_);
}

size_t OrderedBlocks::madeByHelpers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return byHelpers_;
}

// A helper's loop: prepares, then takes blocks until none is left or it is told to stop. Once
// the blocks are counted it says it is ready and takes its first block under the same lock, so
// a caller that waited for it (awaitHelpers()) finds that block taken.
void OrderedBlocks::help(size_t maker) {
    std::exception_ptr failure;
    if (prepare_) {
        try {
            prepare_(maker);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (failure) {
        if (!prepareFailure_) prepareFailure_ = failure;
        // A helper that failed to prepare counts as ready too, or awaitHelpers() would never
        // return to rethrow the failure.
        ++helpersReady_;
        changed_.notify_all();
        return;
    }
    changed_.wait(lock, [this] { return stop_ || counted_; });
    ++helpersReady_;
    changed_.notify_all();
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || taken_ >= count_ || canTake(); });
        if (stop_ || taken_ >= count_) return;
        size_t block = taken_++;
        Slot &slot = slots_[block % slots_.size()];
        lock.unlock();
        failure = nullptr;
        try {
            make_(block % slots_.size(), block, maker);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        slot.failure = failure;
        slot.ready = true;
        ++byHelpers_;
        changed_.notify_all();
    }
}

size_t OrderedBlocks::next() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The place is given up only here, so a result stays untouched until the following call. With
    // 3 slots, going past block 0 lets block 3 be taken into place 0.
    if (holding_) {
        slots_[used_ % slots_.size()].ready = false;
        ++used_;
        holding_ = false;
        changed_.notify_all();
    }
    if (used_ >= count_) throw std::logic_error("past the last block");
    Slot &next = slots_[used_ % slots_.size()];
    // The block made here need not be the awaited one: while a helper is busy with block 0 the
    // caller may make block 1, then looks at block 0 again.
    while (!next.ready) {
        if (canTake()) {
            size_t block = taken_++;
            lock.unlock();
            make_(block % slots_.size(), block, 0);
            lock.lock();
            slots_[block % slots_.size()].ready = true;
            continue;
        }
        changed_.wait(lock);
    }
    if (next.failure) std::rethrow_exception(next.failure);
    holding_ = true;
    return used_ % slots_.size();
}

} // namespace strewel
