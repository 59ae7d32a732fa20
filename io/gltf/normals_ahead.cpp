#include "io/gltf/normals_ahead.h"

#include "io/gltf/glb.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace strewel::io {

namespace {

std::atomic<uint64_t> blocksAheadSoFar{0};

} // namespace

NormalsAhead::NormalsAhead(const Layer &layer, uint32_t slicePolygons, uint32_t blockFaces)
    : layer_(layer), slicePolygons_(slicePolygons), blockFaces_(std::max<uint32_t>(blockFaces, 1)),
      pipeline_(kRing, 1, [this](size_t place, size_t number, size_t maker) {
          make(number, *tables_[maker], ring_[place]);
          if (maker != 0) ++blocksAheadSoFar;
      }) {
    // Without a helper, awaitTables() makes the tables and next() each block when it is needed.
    if (layer.polygons.empty()) return;
    pipeline_.startHelpers([this](size_t maker) {
        tables_[maker] = makeTables();
        tables_[0] = std::make_unique<CornerNormals>(*tables_[maker]);
    });
}

uint64_t NormalsAhead::blocksAheadInProcess() { return blocksAheadSoFar.load(); }

void NormalsAhead::follow(std::vector<Stretch> walk) {
    for (const Stretch &s : walk) {
        starts_.push_back(faces_);
        faces_ += s.count;
    }
    walk_ = std::move(walk);
    blocks_ = (faces_ + blockFaces_ - 1) / blockFaces_;
    walkGiven_ = true;
    pipeline_.start(blocks_);
}

// The shading tables are made first, by the helper where there is one, so that their first
// pass over the layer runs beside the writer's own preparations (grouping the polygons into
// primitives, which gives the walk).
std::unique_ptr<CornerNormals> NormalsAhead::makeTables() const {
    std::vector<bool> isFace(layer_.polygons.size());
    for (size_t i = 0; i < isFace.size(); ++i) isFace[i] = glbPrimitiveOf(layer_.polygons[i]) == GlbPrimitive::Triangles;
    return std::make_unique<CornerNormals>(layer_, std::move(isFace), kSmoothingAngle, slicePolygons_);
}

// With a helper, the first block is left to it, so a helper that runs at all makes at least one.
void NormalsAhead::awaitTables() {
    if (tablesReady_) return;
    if (pipeline_.helped())
        pipeline_.awaitHelpers();
    else
        tables_[0] = makeTables();
    tablesReady_ = true;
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

// Hands back the block in use and takes the next in the walk.
void NormalsAhead::take() {
    awaitTables();
    if (!walkGiven_ || taken_ >= blocks_) throw std::logic_error("the glb writer's walk went past its faces");
    current_ = pipeline_.next();
    ++taken_;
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
