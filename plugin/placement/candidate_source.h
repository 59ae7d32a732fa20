// The even placement's candidates, in the order of their numbers, drawn ahead of their tests.
#pragma once

#include "plugin/geometry/area_sampler.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class NeighbourGrid;

struct Candidate {
    AreaSampler::Drawn drawn;
    double spacing = 0.0; // the spacing a clone there keeps, before the run's shrinking
};

class CandidateSource {
public:
    // `spacingOf` gives the spacing of a clone on a polygon; it and `sampler` are read from
    // helper threads when `threads` is above 1. `grid` is only asked to fetch memory ahead.
    CandidateSource(int32_t seed, const AreaSampler &sampler, std::function<double(int32_t)> spacingOf,
                    const NeighbourGrid &grid, int threads);
    ~CandidateSource();
    CandidateSource(const CandidateSource &) = delete;
    CandidateSource &operator=(const CandidateSource &) = delete;

    // The next candidate; its number is numberOfLast().
    const Candidate &next();
    uint64_t numberOfLast() const { return taken_ - 1; }

private:
    static constexpr int kBatch = 32;    // drawn together on the command's thread
    static constexpr int kBlock = 4096;  // drawn together by a helper
    static constexpr int kAhead = 8;     // candidates whose cells are asked for before their test

    void drawBatch(Candidate *into, uint64_t first, int count, bool askCells) const;
    void helperLoop(int helper);
    const Candidate &fromHelpers();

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
        uint64_t block = ~uint64_t(0); // the block it holds, when ready
    };
    int helperCount_ = 0; // set before any helper starts
    std::vector<std::thread> helpers_;
    std::vector<Slot> slots_;
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t blocksTaken_ = 0; // blocks the command's thread is done with
    bool stopping_ = false;
    const Candidate *current_ = nullptr; // the block being taken, from the slot
};
