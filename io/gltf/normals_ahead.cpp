#include "io/gltf/normals_ahead.h"

#include "host/scene/helper_threads.h"
#include "io/gltf/glb.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <system_error>

namespace strewel::io {

namespace {

std::atomic<uint64_t> blocksAheadSoFar{0};

} // namespace

NormalsAhead::NormalsAhead(const Layer &layer, uint32_t slicePolygons, size_t blockCorners)
    : layer_(layer), slicePolygons_(slicePolygons), blockCorners_(std::max<size_t>(blockCorners, 1)) {
    if (!helperThreadsAllowed() || layer.polygons.empty()) return;
    try {
        helper_ = std::thread(&NormalsAhead::run, this);
    } catch (const std::system_error &) {
        // Without a helper, next() makes each block when it is needed.
    }
}

void NormalsAhead::follow(std::vector<Stretch> walk) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        walk_ = std::move(walk);
        walkGiven_ = true;
    }
    changed_.notify_all();
}

NormalsAhead::~NormalsAhead() {
    if (!helper_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    helper_.join();
}

uint64_t NormalsAhead::blocksAheadInProcess() { return blocksAheadSoFar.load(); }

size_t NormalsAhead::blocksAhead() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return made_;
}

bool NormalsAhead::more() {
    while (stretch_ < walk_.size() && inStretch_ == walk_[stretch_].count) {
        ++stretch_;
        inStretch_ = 0;
    }
    return stretch_ < walk_.size();
}

// The shading tables are made before the first block, by its maker, so that on a helper thread
// their first pass over the layer runs beside the writer's own preparations (grouping the
// polygons into primitives, which gives the walk).
void NormalsAhead::makeTables() {
    std::vector<bool> isFace(layer_.polygons.size());
    for (size_t i = 0; i < isFace.size(); ++i) isFace[i] = glbPrimitiveOf(layer_.polygons[i]) == GlbPrimitive::Triangles;
    shading_ = std::make_unique<CornerNormals>(layer_, std::move(isFace), kSmoothingAngle, slicePolygons_);
}

void NormalsAhead::awaitTables() {
    if (!helper_.joinable()) {
        if (!shading_) makeTables();
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return tablesMade_ || failure_; });
    if (!tablesMade_) std::rethrow_exception(failure_);
}

void NormalsAhead::fill(Block &block) {
    if (!shading_) makeTables();
    block.normals.clear();
    block.faces = 0;
    while (block.normals.size() < blockCorners_ && more()) {
        const Stretch &s = walk_[stretch_];
        uint32_t poly = s.list ? s.list[inStretch_] : s.first + inStretch_;
        ++inStretch_;
        size_t at = block.normals.size();
        block.normals.resize(at + layer_.polygons[poly].pointCount);
        shading_->corners(poly, block.normals.data() + at);
        ++block.faces;
    }
}

// Makes blocks while the ring has room and the walk goes on; a failure is kept for next(),
// which meets it once it has used the blocks made before it.
void NormalsAhead::run() {
    try {
        makeTables();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            tablesMade_ = true;
        }
        changed_.notify_all();
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [this] { return quit_ || (walkGiven_ && made_ - used_ < kRing); });
                if (quit_) return;
            }
            if (!more()) {
                std::lock_guard<std::mutex> lock(mutex_);
                finished_ = true;
                changed_.notify_all();
                return;
            }
            fill(ring_[made_ % kRing]);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                ++made_;
            }
            ++blocksAheadSoFar;
            changed_.notify_all();
        }
    } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        failure_ = std::current_exception();
        changed_.notify_all();
    }
}

// Hands back the block in use and takes the next, made here when there is no helper.
void NormalsAhead::take() {
    if (!helper_.joinable()) {
        fill(ring_[0]);
        current_ = 0;
    } else {
        std::unique_lock<std::mutex> lock(mutex_);
        if (holding_) {
            ++used_;
            changed_.notify_all();
        }
        holding_ = false;
        changed_.wait(lock, [this] { return made_ > used_ || failure_ || finished_; });
        if (made_ == used_ && failure_) std::rethrow_exception(failure_);
        if (made_ == used_) throw std::logic_error("the glb writer's walk went past its faces");
        current_ = used_ % kRing;
    }
    if (ring_[current_].faces == 0) throw std::logic_error("the glb writer's walk went past its faces");
    holding_ = true;
    face_ = 0;
    corner_ = 0;
}

const Normal3f *NormalsAhead::next(uint32_t poly) {
    if (!holding_ || face_ == ring_[current_].faces) take();
    const Normal3f *normals = ring_[current_].normals.data() + corner_;
    corner_ += layer_.polygons[poly].pointCount;
    ++face_;
    return normals;
}

} // namespace strewel::io
