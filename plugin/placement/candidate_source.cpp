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

CandidateSource::CandidateSource(int32_t seed, const AreaSampler &sampler, std::function<double(int32_t)> spacingOf,
                                 const NeighbourGrid &grid, int threads)
    : seed_(seed), sampler_(sampler), spacingOf_(std::move(spacingOf)), grid_(grid) {
    int helpers = std::max(0, threads - 1);
    if (helpers == 0) return;
    try {
        helperCount_ = helpers;
        slots_.resize(size_t(2 * helpers));
        for (Slot &slot : slots_) slot.candidates.resize(kBlock);
        for (int h = 0; h < helpers; ++h) helpers_.emplace_back(&CandidateSource::helperLoop, this, h);
    } catch (...) {
        // No memory or no thread: what was started stops, and the command's thread draws alone.
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (std::thread &t : helpers_) t.join();
        helpers_.clear();
        slots_.clear();
        helperCount_ = 0;
        stopping_ = false;
    }
}

CandidateSource::~CandidateSource() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread &t : helpers_) t.join();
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

void CandidateSource::helperLoop(int helper) {
    for (uint64_t block = uint64_t(helper);; block += uint64_t(helperCount_)) {
        Slot &slot = slots_[size_t(block % slots_.size())];
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || block < blocksTaken_ + slots_.size(); });
            if (stopping_) return;
        }
        drawBatch(slot.candidates.data(), block * kBlock, kBlock, false);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            slot.block = block;
        }
        changed_.notify_all();
    }
}

const Candidate &CandidateSource::fromHelpers() {
    uint64_t block = taken_ / kBlock, within = taken_ % kBlock;
    if (within == 0) {
        Slot &slot = slots_[size_t(block % slots_.size())];
        std::unique_lock<std::mutex> lock(mutex_);
        if (block > 0) ++blocksTaken_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return slot.block == block; });
        current_ = slot.candidates.data();
    }
    if (within + kAhead < uint64_t(kBlock)) grid_.prefetch(current_[within + kAhead].drawn.position);
    ++taken_;
    return current_[within];
}

const Candidate &CandidateSource::next() {
    if (helperCount_ > 0) return fromHelpers();
    if (taken_ == batchFirst_ + uint64_t(batchFilled_)) {
        batchFirst_ = taken_;
        batchFilled_ = kBatch;
        drawBatch(batch_, batchFirst_, kBatch, true);
    }
    return batch_[taken_++ - batchFirst_];
}
