// The even placement's candidates, in the order of their numbers, drawn ahead of their tests.
#pragma once

#include "plugin/geometry/area_sampler.h"
#include "plugin/shell/helper_thread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class NeighbourGrid;

struct Candidate {
    AreaSampler::Drawn drawn;
    double spacing = 0.0; // the spacing a clone there keeps, before the run's shrinking
};

class CandidateSource {
public:
    // `spacingOf` gives the spacing of a clone on a polygon; it and `sampler` are read from
    // helper threads when `threads` is above 1. Helpers search `grid` for a witness of each
    // candidate (beside the command's thread adding to it), except while the grid is held.
    CandidateSource(int32_t seed, const AreaSampler &sampler, std::function<double(int32_t)> spacingOf,
                    const NeighbourGrid &grid, int threads);
    ~CandidateSource();
    CandidateSource(const CandidateSource &) = delete;
    CandidateSource &operator=(const CandidateSource &) = delete;

    // Passes over the coming candidates that a helper has found crowded by a clone already placed
    // at any scale above `scale` (their reach), up to `limit` of them, and says how many: each is
    // turned away, as a search of the grid at that scale would turn it away. Without helpers, none.
    int64_t skipCrowded(double scale, int64_t limit);
    // The next candidate; its number is numberOfLast().
    const Candidate &next();
    uint64_t numberOfLast() const { return taken_ - 1; }
    // The scale the helpers search at: the one the coming tests use, or more.
    void setScale(double scale) { scale_.store(scale, std::memory_order_relaxed); }
    // Waits until no helper searches the grid and lets none start until freeGrid (a regrid).
    void holdGrid();
    void freeGrid();

private:
    static constexpr int kBatch = 32;    // drawn together on the command's thread
    static constexpr int kBlock = 4096;  // drawn together by a helper
    static constexpr int kAhead = 32;    // with helpers: how far ahead a coming search's cells are asked for

    void drawBatch(Candidate *into, uint64_t first, int count, bool askCells) const;
    void findWitnesses(const Candidate *from, float *reach, int count) const;
    void helperLoop(int helper);
    void holdBlock(); // the block of the next candidate, from its helper
    void wakeHelpers();
    void lookAhead(uint64_t within, double scale) const;

    int32_t seed_;
    const AreaSampler &sampler_;
    std::function<double(int32_t)> spacingOf_;
    const NeighbourGrid &grid_;
    uint64_t taken_ = 0;

    // One thread: a batch at a time.
    Candidate batch_[kBatch];
    uint64_t batchFirst_ = 0;
    int batchFilled_ = 0;

    // Helpers: block b (candidates b x kBlock on) is drawn by helper b mod helpers into ring slot
    // b mod slots, once the block that held the slot before has been taken.
    struct Slot {
        std::vector<Candidate> candidates;
        std::vector<float> reach; // each candidate's, apart: the command's thread mostly reads only these
        uint64_t block = ~uint64_t(0); // the block it holds, when ready
    };
    int helperCount_ = 0; // final before any helper draws
    std::vector<HelperThread> helpers_;
    std::vector<Slot> slots_;
    std::mutex mutex_;
    // Each helper waits on its own, the command's thread on mainWake_: a wake reaches only the
    // thread it is for (a block taken frees one helper's slot; a block drawn is for the command).
    std::unique_ptr<std::condition_variable[]> helperWake_;
    std::condition_variable mainWake_;
    uint64_t blocksTaken_ = 0; // blocks the command's thread is done with
    bool stopping_ = false;
    bool gridHeld_ = false;
    int searching_ = 0; // helpers reading the grid
    std::atomic<double> scale_{0.0};
    const Candidate *current_ = nullptr; // the block being taken, from the slot
    const float *currentReach_ = nullptr;
    uint64_t heldBlock_ = ~uint64_t(0);
};
