// buildClonesOnLanes: the clone build on every core, with the bytes of the one-thread build.
//
// Why it gives the same result: with the even placement each clone draws its parameters and its
// jitter from a stream keyed by the seed and its number, so what a clone adds depends on nothing
// built before it. The host's lanes keep additions aside and add them, when joined, as if they
// had been made on the edit in their order. So the clones are taken in batches: the command's
// thread walks a batch in build order (the monitor's step, the run control's check, the clone's
// parameter draws, the clone sink's record: everything that is heard in order stays on it and in
// order), then the batch's clones to build are cut into consecutive runs, one a lane, which the
// threads fill at once, and the lanes are joined in the runs' order. The edit then holds the
// clones in build order, point for point and value for value, however many threads there were.
// Two sets of lanes take turns: while the crew fills one batch, the command's thread joins the
// one before and walks the one after, then helps fill what is left.
//
// A thread that runs out of memory stops its run; the batch is then not joined and the run ends
// as out of memory, so the host throws away every clone added (the lane's own shortage is the
// host's to report at the join, and ends the same way). A run given up stops at the next clone
// the command's thread walks, at most two batches' build later.
#include "plugin/shell/parallel_build.h"

#include "plugin/clone/clone_params.h"
#include "plugin/clone/clone_polygon.h"
#include "plugin/clone/prepare_clone.h"
#include "plugin/placement/clone_placement.h"
#include "plugin/placement/random_source.h"
#include "plugin/placement/stream_random.h"
#include "plugin/shell/clone_reports.h"
#include "plugin/shell/host_state.h"
#include "plugin/shell/out_of_memory.h"
#include "plugin/shell/placement_choice.h"
#include "plugin/shell/run_abandon.h"
#include "plugin/shell/thread_crew.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <new>
#include <vector>

namespace {

// A batch, the clones walked on the command's thread between two joins, holds about this many
// background points: enough that handing it out is a small part of its build, few enough that the
// monitor and a give-up are heard promptly and that the lanes, which hold two batches' geometry
// besides the object's, add a few tens of megabytes to the run's peak whatever the background
// (the example's rocks with their maps: about 48 MB; at 2^19 points 190 MB).
constexpr size_t kBatchPoints = size_t(1) << 17;
// Runs a thread: a batch is cut into this many runs a thread, so that the threads share it out
// evenly however the system schedules them; no run holds fewer than kLeastRunPoints points.
constexpr int kLanesPerThread = 4;
constexpr size_t kLeastRunPoints = size_t(1) << 12;

// A clone to build, as its draws left it.
struct DrawnClone {
    const ClonePlacement *placement = nullptr;
    Vec3 angles;
    double scaleX = 0.0, scaleY = 0.0, scaleZ = 0.0;
    int32_t morphSuffix = 0;
    CloneTurns turns;
    StreamRandom stream; // the clone's stream after its parameter draws
};

DrawnClone drawnNow(const ClonePlacement &placement, const StreamRandom &stream) {
    DrawnClone clone;
    clone.placement = &placement;
    clone.angles = cloneParams.angles;
    clone.scaleX = cloneParams.scaleX;
    clone.scaleY = cloneParams.scaleY;
    clone.scaleZ = cloneParams.scaleZ;
    clone.morphSuffix = cloneParams.morphSuffix;
    clone.turns = cloneParams.turns;
    clone.stream = stream;
    return clone;
}

// The lanes of a run and each thread's clone state, given back on every way out.
class Lanes {
public:
    explicit Lanes(const StrewelParallelBuildFuncs &service) : service_(service) {}
    ~Lanes() {
        for (MeshEditOp *lane : lanes_) service_.laneClose(lane);
    }
    Lanes(const Lanes &) = delete;
    Lanes &operator=(const Lanes &) = delete;

    // False when the host gives fewer lanes than asked: `lanes` in each of the two sets.
    bool open(int lanes, int threads) {
        for (int k = 0; k < 2 * lanes; ++k) {
            MeshEditOp *lane = service_.laneOpen(hostState.edit->state);
            if (!lane) return false;
            lanes_.push_back(lane);
        }
        perSet_ = size_t(lanes);
        for (int k = 0; k < threads; ++k) {
            params_.push_back(std::make_unique<CloneParams>());
            params_.back()->valueRoom = cloneParams.valueRoom;
        }
        shortOfMemory_.assign(size_t(threads), 0);
        return true;
    }
    size_t count() const { return perSet_; }

    // Builds clones [from, to) of the batch into lane `lane` of set `set`, on thread `thread`.
    void fill(int thread, size_t set, size_t lane, const CloneSettings &settings, const std::vector<DrawnClone> &batch,
              size_t from, size_t to) {
        MeshEditOp &op = *lanes_[set * perSet_ + lane];
        CloneParams &params = *params_[size_t(thread)];
        CloneJob job;
        job.settings = &settings;
        job.params = &params;
        job.edit = &op;
        try {
            for (size_t k = from; k < to && !job.outOfMemory; ++k) {
                const DrawnClone &clone = batch[k];
                params.angles = clone.angles;
                params.scaleX = clone.scaleX;
                params.scaleY = clone.scaleY;
                params.scaleZ = clone.scaleZ;
                params.morphSuffix = clone.morphSuffix;
                params.turns = clone.turns;
                params.pointMap.clear();
                job.placement = clone.placement;
                StreamRandom stream = clone.stream;
                RandomSource::drawFrom(&stream);
                op.polyScan(op.state, cloneJobPolygon, &job, OPLYR_BG);
                RandomSource::drawFrom(nullptr);
            }
        } catch (const std::bad_alloc &) {
            job.outOfMemory = true;
        }
        RandomSource::drawFrom(nullptr);
        if (job.outOfMemory) shortOfMemory_[size_t(thread)] = 1;
    }

    // After a batch is filled: stops the run when a thread ran out of memory filling it.
    void stopIfShort() {
        for (char shortOfMemory : shortOfMemory_)
            if (shortOfMemory) noteOutOfMemory();
        stopIfOutOfMemory();
    }

    // Joins a set's lanes in order; stops the run when the host ran out of memory, or gave the
    // run up.
    void join(int set) {
        for (size_t k = 0; k < perSet_; ++k) {
            EDError rc = service_.laneJoin(lanes_[size_t(set) * perSet_ + k]);
            if (rc == EDERR_NOMEMORY) noteOutOfMemory();
            stopIfOutOfMemory();
            if (rc == EDERR_USERABORT) stopIfAbandoned();
        }
    }

private:
    const StrewelParallelBuildFuncs &service_;
    std::vector<MeshEditOp *> lanes_; // the two sets, one after the other
    size_t perSet_ = 0;
    std::vector<std::unique_ptr<CloneParams>> params_; // a thread's
    std::vector<char> shortOfMemory_; // a thread's, each written by its own thread only
};

int laneThreads() {
    const StrewelParallelBuildFuncs *service = hostState.parallelBuild;
    if (!service || !service->threads || !service->laneOpen || !service->laneJoin || !service->laneClose) return 1;
    return std::max(1, std::min(service->threads(), 64));
}

} // namespace

bool buildClonesOnLanes(const CloneSettings &settings, size_t total, LWMonitor *monitor) {
    int threads = laneThreads();
    if (threads < 2 || !evenPlacementAsked() || !hostState.edit) return false;
    {
        CloneDraws probe(settings, 0);
        if (!probe.stream()) return false;
    }
    // Two sets of lanes and batches: one is filled while the other is joined and walked again.
    Lanes lanes(*hostState.parallelBuild);
    if (!lanes.open(threads * kLanesPerThread, threads)) return false;

    const std::vector<ClonePlacement> &placements = placementList.placements;
    size_t count = std::min(total, placements.size());
    size_t backgroundPoints = size_t(std::max(1, hostState.edit->pointCount(hostState.edit->state, OPLYR_BG, EDCOUNT_ALL)));
    size_t batchClones = std::max<size_t>(1, kBatchPoints / backgroundPoints);
    size_t leastRunClones = std::max<size_t>(1, kLeastRunPoints / backgroundPoints);
    std::vector<DrawnClone> batches[2];
    size_t runs[2] = {0, 0};
    std::atomic<size_t> nextRun[2];
    int filling = 0;
    // Lane k of a set takes the k-th of its batch's equal runs; each thread takes the next run
    // not taken, so a thread the system holds back leaves its runs to the others.
    const std::function<void(int)> fill = [&](int thread) {
        const std::vector<DrawnClone> &batch = batches[filling];
        for (size_t run = nextRun[filling]++; run < runs[filling]; run = nextRun[filling]++)
            lanes.fill(thread, size_t(filling), run, settings, batch, batch.size() * run / runs[filling],
                       batch.size() * (run + 1) / runs[filling]);
    };
    // The clones from `first` walked in build order into a set's batch, its runs counted.
    auto walk = [&](int set, size_t first) {
        std::vector<DrawnClone> &batch = batches[set];
        batch.clear();
        for (size_t k = first, end = std::min(count, first + batchClones); k < end; ++k) {
            if (monitor) monitor->step(monitor->data, 1);
            stopIfAbandoned();
            CloneDraws draws(settings, int32_t(k));
            drawCloneParams(settings, placements[k]);
            if (reportClone(int32_t(k), settings, placements[k])) batch.push_back(drawnNow(placements[k], *draws.stream()));
        }
        currentPlacement = nullptr;
        runs[set] = std::max<size_t>(1, std::min(lanes.count(), batch.size() / leastRunClones));
        nextRun[set] = 0;
    };
    // Destroyed first on every way out, so no helper is left filling from what goes before it.
    ThreadCrew crew(threads);

    size_t batchCount = (count + batchClones - 1) / batchClones;
    if (batchCount > 0) walk(0, 0);
    for (size_t b = 0; b < batchCount; ++b) {
        int set = int(b % 2);
        filling = set;
        crew.begin(fill);
        if (b > 0) lanes.join(1 - set);
        if (b + 1 < batchCount) walk(1 - set, (b + 1) * batchClones);
        crew.end();
        lanes.stopIfShort();
    }
    if (batchCount > 0) lanes.join(int((batchCount - 1) % 2));
    return true;
}
