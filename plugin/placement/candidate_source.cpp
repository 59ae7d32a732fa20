// Candidates drawn ahead, on the command's thread or on helpers.
//
// A candidate is a function of the seed and its number alone (its own stream, area_sampler.h), so
// it is the same whoever draws it and whenever: drawing ahead, in batches or blocks, on any
// number of threads, changes when a candidate is ready, never what it is, and the tests take the
// candidates strictly in the order of their numbers. So the placement is the same bytes on one
// thread and on many.
//
// On one thread a batch is drawn in passes that each ask for the memory the next pass reads (the
// polygon's column, its triangles, the cells around the point), so that the waits of a batch
// overlap. With helpers, each draws whole blocks into a ring of slots, a few blocks ahead of the
// command's thread, which only asks for a coming candidate's cells before it is tested.
#include "plugin/placement/candidate_source.h"

#include "plugin/placement/neighbour_grid.h"
#include "plugin/placement/stream_random.h"

#include <algorithm>
#include <cmath>
#include <limits>

CandidateSource::CandidateSource(int32_t seed, const AreaSampler &sampler, std::function<double(int32_t)> spacingOf,
                                 const NeighbourGrid &grid, int threads)
    : seed_(seed), sampler_(sampler), spacingOf_(std::move(spacingOf)), grid_(grid) {
    int helpers = std::max(0, threads - 1);
    if (helpers == 0) return;
    try {
        helperWake_.reset(new std::condition_variable[size_t(helpers)]);
        slots_.resize(size_t(2 * helpers));
        for (Slot &slot : slots_) {
            slot.candidates.resize(kBlock);
            slot.reach.resize(kBlock);
        }
        helpers_.reserve(size_t(helpers));
    } catch (...) {
        // No memory: the command's thread draws alone.
        slots_.clear();
        return;
    }
    // The helpers wait, as for a regrid, until they know how many of them there are: the blocks
    // are dealt out by that number, and fewer may start than asked (the ring keeps its slots).
    gridHeld_ = true;
    for (int h = 0; h < helpers; ++h) {
        HelperThread helper([this, h] { helperLoop(h); });
        if (!helper.started()) break;
        helpers_.push_back(std::move(helper));
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        helperCount_ = int(helpers_.size());
        gridHeld_ = false;
    }
    if (helpers_.empty()) {
        slots_.clear();
        return;
    }
    wakeHelpers();
}

CandidateSource::~CandidateSource() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wakeHelpers();
    for (HelperThread &helper : helpers_) helper.join();
}

void CandidateSource::wakeHelpers() {
    for (int h = 0; h < helperCount_ && helperWake_; ++h) helperWake_[size_t(h)].notify_one();
}

void CandidateSource::drawBatch(Candidate *into, uint64_t first, int count, bool askCells) const {
    uint64_t raw[kBatch][AreaSampler::kRawDraws];
    StreamRandom stream;
    for (int done = 0; done < count; done += kBatch) {
        int n = std::min(kBatch, count - done);
        for (int b = 0; b < n; ++b) {
            stream.start(seed_, StreamRandom::Purpose::Candidate, first + uint64_t(done + b));
            for (uint64_t &r : raw[b]) r = stream.next();
            sampler_.prefetchColumn(raw[b][0]);
        }
        for (int b = 0; b < n; ++b) sampler_.prefetchTriangles(sampler_.polygonOf(raw[b][0]));
        for (int b = 0; b < n; ++b) {
            Candidate &c = into[done + b];
            c.drawn = sampler_.drawFrom(raw[b]);
            c.spacing = spacingOf_(c.drawn.polyIndex);
            if (askCells) grid_.prefetch(c.drawn.position);
        }
    }
}

void CandidateSource::findWitnesses(const Candidate *from, float *reach, int count) const {
    double scale = scale_.load(std::memory_order_relaxed);
    for (int k = 0; k < count; ++k) {
        const Candidate &c = from[k];
        reach[k] = std::numeric_limits<float>::infinity();
        NeighbourGrid::Crowding witness = grid_.crowding(c.drawn.position, c.spacing, scale);
        if (witness.id < 0) continue;
        double d2 = witness.distance2, least = witness.least, r = std::sqrt(d2) / least * (1.0 + 1e-6);
        // (A distance this far above the smallest doubles keeps the grid's squares clear of
        // underflow at any scale above the reach.)
        if (least > 0.0 && d2 >= 1e-200 && r < double(std::numeric_limits<float>::max()))
            reach[k] = std::nextafter(float(r), reach[k]);
    }
}

void CandidateSource::helperLoop(int helper) {
    for (uint64_t block = uint64_t(helper);; block += uint64_t(helperCount_)) {
        Slot &slot = slots_[size_t(block % slots_.size())];
        {
            std::unique_lock<std::mutex> lock(mutex_);
            helperWake_[size_t(helper)].wait(
                lock, [&] { return stopping_ || (!gridHeld_ && block < blocksTaken_ + slots_.size()); });
            if (stopping_) return;
            ++searching_;
        }
        // A batch's cells are asked for as it is drawn and searched right after.
        for (int done = 0; done < kBlock; done += kBatch) {
            drawBatch(slot.candidates.data() + done, block * kBlock + uint64_t(done), kBatch, true);
            findWitnesses(slot.candidates.data() + done, slot.reach.data() + done, kBatch);
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --searching_;
            slot.block = block;
        }
        mainWake_.notify_one();
    }
}

void CandidateSource::holdGrid() {
    if (helperCount_ == 0) return;
    std::unique_lock<std::mutex> lock(mutex_);
    gridHeld_ = true;
    mainWake_.wait(lock, [&] { return searching_ == 0; });
}

void CandidateSource::freeGrid() {
    if (helperCount_ == 0) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        gridHeld_ = false;
    }
    wakeHelpers();
}

void CandidateSource::holdBlock() {
    uint64_t block = taken_ / kBlock;
    if (block == heldBlock_) return;
    Slot &slot = slots_[size_t(block % slots_.size())];
    std::unique_lock<std::mutex> lock(mutex_);
    if (block > 0) {
        // The slot of the block before is free: the block that goes there next may be drawn.
        ++blocksTaken_;
        helperWake_[size_t((blocksTaken_ + slots_.size() - 1) % uint64_t(helperCount_))].notify_one();
    }
    mainWake_.wait(lock, [&] { return slot.block == block; });
    current_ = slot.candidates.data();
    currentReach_ = slot.reach.data();
    heldBlock_ = block;
}

// The cells of a coming candidate that will be searched here (its reach is not above the scale)
// are asked for a few searches ahead.
void CandidateSource::lookAhead(uint64_t within, double scale) const {
    if (within + kAhead < uint64_t(kBlock) && !(scale > double(currentReach_[within + kAhead])))
        grid_.prefetch(current_[within + kAhead].drawn.position);
}

int64_t CandidateSource::skipCrowded(double scale, int64_t limit) {
    if (helperCount_ == 0) return 0;
    int64_t skipped = 0;
    while (skipped < limit) {
        holdBlock();
        uint64_t within = taken_ % kBlock;
        uint64_t end = std::min<uint64_t>(kBlock, within + uint64_t(limit - skipped)), i = within;
        for (; i < end && scale > double(currentReach_[i]); ++i) lookAhead(i, scale);
        skipped += int64_t(i - within);
        taken_ += i - within;
        if (i < end) break;
    }
    return skipped;
}

const Candidate &CandidateSource::next() {
    if (helperCount_ > 0) {
        holdBlock();
        uint64_t within = taken_ % kBlock;
        lookAhead(within, scale_.load(std::memory_order_relaxed));
        ++taken_;
        return current_[within];
    }
    if (taken_ == batchFirst_ + uint64_t(batchFilled_)) {
        batchFirst_ = taken_;
        batchFilled_ = kBatch;
        drawBatch(batch_, batchFirst_, kBatch, true);
    }
    return batch_[taken_++ - batchFirst_];
}
