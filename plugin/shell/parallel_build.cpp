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
//
// A thread that runs out of memory stops its run; the batch is then not joined and the run ends
// as out of memory, so the host throws away every clone added (the lane's own shortage is the
// host's to report at the join, and ends the same way). A run given up stops at the next clone
// the command's thread walks, between batches at most a batch's build later.
#include "plugin/shell/parallel_build.h"

#include "plugin/clone/clone_params.h"
#include "plugin/clone/clone_polygon.h"
#include "plugin/clone/prepare_clone.h"
#include "plugin/placement/clone_placement.h"
#include "plugin/placement/random_source.h"
#include "plugin/placement/share_out.h"
#include "plugin/placement/stream_random.h"
#include "plugin/shell/clone_reports.h"
#include "plugin/shell/host_state.h"
#include "plugin/shell/out_of_memory.h"
#include "plugin/shell/placement_choice.h"
#include "plugin/shell/run_abandon.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace {

// Clones walked on the command's thread between two joins: enough that starting the threads is
// a small part of a batch's build, few enough that the monitor and a give-up are heard promptly.
constexpr size_t kBatchClones = 16384;
// No lane is given fewer clones than this, unless the batch has fewer.
constexpr int64_t kLeastLaneClones = 64;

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

// The lanes of a run and each one's clone state, given back on every way out.
class Lanes {
public:
    explicit Lanes(const StrewelParallelBuildFuncs &service) : service_(service) {}
    ~Lanes() {
        for (MeshEditOp *lane : lanes_) service_.laneClose(lane);
    }
    Lanes(const Lanes &) = delete;
    Lanes &operator=(const Lanes &) = delete;

    // False when the host gives fewer lanes than asked.
    bool open(int count) {
        for (int k = 0; k < count; ++k) {
            MeshEditOp *lane = service_.laneOpen(hostState.edit->state);
            if (!lane) return false;
            lanes_.push_back(lane);
            params_.push_back(std::make_unique<CloneParams>());
            params_.back()->valueRoom = cloneParams.valueRoom;
            shortOfMemory_.push_back(0);
        }
        return true;
    }

    // Builds clones [from, to) of the batch into lane `lane`, on the calling thread.
    void fill(int lane, const CloneSettings &settings, const std::vector<DrawnClone> &batch, int64_t from, int64_t to) {
        MeshEditOp &op = *lanes_[size_t(lane)];
        CloneParams &params = *params_[size_t(lane)];
        CloneJob job;
        job.settings = &settings;
        job.params = &params;
        job.edit = &op;
        try {
            for (int64_t k = from; k < to && !job.outOfMemory; ++k) {
                const DrawnClone &clone = batch[size_t(k)];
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
        if (job.outOfMemory) shortOfMemory_[size_t(lane)] = 1;
    }

    // Joins the lanes in order; stops the run when a thread or the host ran out of
    // memory, or the host gave the run up.
    void join() {
        for (char shortOfMemory : shortOfMemory_)
            if (shortOfMemory) noteOutOfMemory();
        stopIfOutOfMemory();
        for (size_t k = 0; k < lanes_.size(); ++k) {
            EDError rc = service_.laneJoin(lanes_[k]);
            if (rc == EDERR_NOMEMORY) noteOutOfMemory();
            stopIfOutOfMemory();
            if (rc == EDERR_USERABORT) stopIfAbandoned();
        }
    }

private:
    const StrewelParallelBuildFuncs &service_;
    std::vector<MeshEditOp *> lanes_;
    std::vector<std::unique_ptr<CloneParams>> params_;
    std::vector<char> shortOfMemory_; // one a lane, each written by its own thread only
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
    Lanes lanes(*hostState.parallelBuild);
    if (!lanes.open(threads)) return false;

    const std::vector<ClonePlacement> &placements = placementList.placements;
    size_t count = std::min(total, placements.size());
    std::vector<DrawnClone> batch;
    batch.reserve(std::min(count, kBatchClones));
    for (size_t first = 0; first < count; first += kBatchClones) {
        batch.clear();
        size_t end = std::min(count, first + kBatchClones);
        for (size_t k = first; k < end; ++k) {
            if (monitor) monitor->step(monitor->data, 1);
            stopIfAbandoned();
            CloneDraws draws(settings, int32_t(k));
            drawCloneParams(settings, placements[k]);
            if (reportClone(int32_t(k), settings, placements[k])) batch.push_back(drawnNow(placements[k], *draws.stream()));
        }
        currentPlacement = nullptr;
        shareOut(threads, int64_t(batch.size()), kLeastLaneClones,
                 [&](int lane, int64_t from, int64_t to) { lanes.fill(lane, settings, batch, from, to); });
        lanes.join(); // a lane no part used is empty, and joining it adds nothing
    }
    return true;
}
