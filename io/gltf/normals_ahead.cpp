#include "io/gltf/normals_ahead.h"

#include "host/runtime/helper_threads.h"
#include "io/gltf/glb.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace strewel::io {

namespace {

std::atomic<uint64_t> blocksAheadSoFar{0};

} // namespace

NormalsAhead::NormalsAhead(const Layer &layer, uint32_t slicePolygons, uint32_t blockFaces)
    : layer_(layer), slicePolygons_(slicePolygons), blockFaces_(std::max<uint32_t>(blockFaces, 1)) {
    // Without a helper, next() makes each block when it is needed.
    if (!layer.polygons.empty()) helper_ = startHelperThread([this] { run(); });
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

void NormalsAhead::follow(std::vector<Stretch> walk) {
    std::vector<size_t> starts;
    size_t faces = 0;
    for (const Stretch &s : walk) {
        starts.push_back(faces);
        faces += s.count;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        walk_ = std::move(walk);
        starts_ = std::move(starts);
        faces_ = faces;
        blocks_ = (faces + blockFaces_ - 1) / blockFaces_;
        walkGiven_ = true;
    }
    changed_.notify_all();
}

// The shading tables are made first, by the helper where there is one, so that their first
// pass over the layer runs beside the writer's own preparations (grouping the polygons into
// primitives, which gives the walk).
std::unique_ptr<CornerNormals> NormalsAhead::makeTables() const {
    std::vector<bool> isFace(layer_.polygons.size());
    for (size_t i = 0; i < isFace.size(); ++i) isFace[i] = glbPrimitiveOf(layer_.polygons[i]) == GlbPrimitive::Triangles;
    return std::make_unique<CornerNormals>(layer_, std::move(isFace), kSmoothingAngle, slicePolygons_);
}

void NormalsAhead::awaitTables() {
    if (!helper_.joinable()) {
        if (!callerTables_) callerTables_ = makeTables();
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return tablesMade_ || failure_; });
    if (!tablesMade_) std::rethrow_exception(failure_);
}

// Block n holds the walk's faces from the n-th times blockFaces_ on: the stretch holding the
// first is found by the stretches' starts (the last that starts at or before it; empty
// stretches are passed over).
void NormalsAhead::make(size_t number, const CornerNormals &tables, Block &block) const {
    size_t face = number * blockFaces_, end = std::min(face + blockFaces_, faces_);
    size_t s = size_t(std::upper_bound(starts_.begin(), starts_.end(), face) - starts_.begin()) - 1;
    // The polygon at place w of the walk, for w rising from the block's first face.
    auto polygonAt = [&](size_t w) {
        while (w - starts_[s] == walk_[s].count) ++s;
        const Stretch &stretch = walk_[s];
        uint32_t j = uint32_t(w - starts_[s]);
        return stretch.list ? stretch.list[j] : stretch.first + j;
    };
    // Sized once for all its corners, without clearing: each is written below.
    const size_t firstStretch = s;
    size_t corners = 0;
    for (size_t f = face; f < end; ++f) corners += layer_.polygons[polygonAt(f)].pointCount;
    if (block.room < corners) {
        block.normals.reset();
        block.normals.reset(new Normal3f[corners]);
        block.room = corners;
    }
    s = firstStretch;
    size_t at = 0;
    const size_t first = face;
    for (; face < end; ++face) {
        uint32_t poly = polygonAt(face);
        tables.corners(poly, block.normals.get() + at);
        at += layer_.polygons[poly].pointCount;
    }
    block.faces = end - first;
}

// Makes the tables (and the caller's copy), then makes blocks while the ring has room and the
// walk goes on. The first block is claimed before the caller may claim any, so a helper that
// runs at all makes at least one. A failure is kept for the caller, which meets it once it has
// used the blocks made before it.
void NormalsAhead::run() {
    try {
        std::unique_ptr<CornerNormals> tables = makeTables();
        std::unique_ptr<CornerNormals> callers = std::make_unique<CornerNormals>(*tables);
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return quit_ || walkGiven_; });
        if (quit_) return;
        callerTables_ = std::move(callers);
        tablesMade_ = true;
        size_t number = claimed_ < blocks_ ? claimed_++ : SIZE_MAX;
        changed_.notify_all();
        while (number != SIZE_MAX) {
            lock.unlock();
            Block &block = ring_[number % kRing];
            make(number, *tables, block);
            lock.lock();
            block.number = number;
            block.ready = true;
            ++made_;
            ++blocksAheadSoFar;
            changed_.notify_all();
            changed_.wait(lock, [this] { return quit_ || claimed_ >= blocks_ || claimed_ - used_ < kRing; });
            number = !quit_ && claimed_ < blocks_ ? claimed_++ : SIZE_MAX;
        }
    } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        failure_ = std::current_exception();
        changed_.notify_all();
    }
}

// Hands back the block in use and takes the next in the walk: made by the helper, or, while it
// is not, a block further on that no one has claimed is made here meanwhile (the next one
// itself, when there is no helper).
void NormalsAhead::take() {
    awaitTables();
    std::unique_lock<std::mutex> lock(mutex_);
    if (holding_) {
        ring_[current_].ready = false;
        ++used_;
        holding_ = false;
        changed_.notify_all();
    }
    for (;;) {
        const Block &next = ring_[used_ % kRing];
        if (next.ready && next.number == used_) break;
        if (!walkGiven_ || used_ >= blocks_) throw std::logic_error("the glb writer's walk went past its faces");
        if (claimed_ < blocks_ && claimed_ - used_ < kRing) {
            size_t number = claimed_++;
            Block &block = ring_[number % kRing];
            lock.unlock();
            make(number, *callerTables_, block);
            lock.lock();
            block.number = number;
            block.ready = true;
            continue;
        }
        if (failure_) std::rethrow_exception(failure_);
        changed_.wait(lock);
    }
    current_ = used_ % kRing;
    holding_ = true;
    face_ = 0;
    corner_ = 0;
}

const Normal3f *NormalsAhead::next(uint32_t poly) {
    if (!holding_ || face_ == ring_[current_].faces) take();
    const Normal3f *normals = ring_[current_].normals.get() + corner_;
    corner_ += layer_.polygons[poly].pointCount;
    ++face_;
    return normals;
}

} // namespace strewel::io
