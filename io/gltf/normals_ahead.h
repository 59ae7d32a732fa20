// The shading normals of a walk over a layer's faces, made ahead of the walk on a helper thread.
//
// The glb writer welds corners in the order of its walk over the faces (primitive by primitive,
// each by rising polygon index), and what it does with a normal never changes the next one: a
// corner's normal depends on the mesh alone (corner_normals.h). So the walk is cut into blocks
// of faces, and a helper thread makes the blocks' normals into a ring while the writer welds the
// corners of the blocks before (the runtime's ordered blocks, host/runtime/ordered_blocks.h);
// the writer takes them in the walk's order and hands each back once used. Where the next block
// is not ready, the writer makes one further on itself rather than wait, so the two share the
// work whichever is quicker (each with shading tables of its own: they are not for two threads
// at once). The helper starts on its tables as soon as the writer starts on the layer, and goes
// on from them to the first blocks, on the same thread. Whoever computes a normal, it is the same bits,
// so the file is the same as when the writer makes every block itself, which it does with
// STREWEL_THREADS=1 or when no thread can be started. Holding a fixed number of blocks, the
// ring's memory stays small whatever the layer's size. A block holds as many faces as a slice of
// the shading tables: a walk in polygon order (a scatter's clones) then has each slice's tables
// made by one thread only, where smaller blocks had the writer and the helper both make them for
// the slice they shared.
#pragma once

#include "host/runtime/ordered_blocks.h"
#include "host/scene/scene.h"
#include "io/gltf/corner_normals.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace strewel::io {

class NormalsAhead {
public:
    // A stretch of the walk: `count` polygons, those listed at `list`, or without a list the
    // consecutive ones from `first`. The lists must stay as they are while this object lives.
    struct Stretch {
        const uint32_t *list = nullptr;
        uint32_t first = 0;
        uint32_t count = 0;
    };

    // The faces are the polygons glb draws as triangles (glbPrimitiveOf), and only those are
    // shaded. The helper starts on the shading tables at once; the walk follows (follow()).
    // `slicePolygons` is CornerNormals' slice; a block holds the normals of `blockFaces` faces.
    // Letting go of it stops the helper, wherever the walk is.
    explicit NormalsAhead(const Layer &layer, uint32_t slicePolygons = CornerNormals::kSlicePolygons,
                          uint32_t blockFaces = kBlockFaces);
    NormalsAhead(const NormalsAhead &) = delete;
    NormalsAhead &operator=(const NormalsAhead &) = delete;

    // The walk: every face once, in the order next() is to be asked for them. Given once,
    // before awaitTables() and next().
    void follow(std::vector<Stretch> walk);

    // The normals of the corners of the walk's next face, `poly`, in order; valid until the next
    // call. Rethrows what the helper met (running out of memory, say).
    const Normal3f *next(uint32_t poly);

    // Returns once the shading tables are made (by the helper, or else here). Their first pass
    // over the layer holds a word a point for a moment: a caller that is to hold as much waits
    // for this first. Rethrows what the helper met.
    void awaitTables();

    // CornerNormals::lastFaceNear, once next() has given a face's normals.
    uint32_t lastFaceNear(uint32_t poly) const { return tables_[0]->lastFaceNear(poly); }

    // How many blocks the helper thread made (none when every block was made by next()). Of a
    // walk with faces, the helper makes at least the first block.
    size_t blocksAhead() const { return pipeline_.madeByHelpers(); }
    // How many blocks helper threads have made in this process so far, for a check from outside
    // the writer that they run.
    static uint64_t blocksAheadInProcess();

    static constexpr uint32_t kBlockFaces = CornerNormals::kSlicePolygons;

private:
    // Each block on cache lines of its own: the helper fills one while the writer reads
    // another, and sharing a line would have each wait on the other's writes.
    struct alignas(64) Block {
        // of its faces' corners, face after face (every one written before it is read, so the
        // room is never cleared)
        std::unique_ptr<Normal3f[]> normals;
        size_t room = 0;
        size_t faces = 0;
    };
    // A block takes a few milliseconds to make: three of them (about 9 MB for quads) let the
    // helper run that far ahead. Eight blocks of a slice's size took 25 MB, which alone put the
    // 100,000-clone scatter's write past its memory budget.
    static constexpr size_t kRing = 3;

    const Layer &layer_;
    const uint32_t slicePolygons_;
    const uint32_t blockFaces_;
    // Given by follow(): the walk, where each stretch starts in it, its faces and its blocks.
    std::vector<Stretch> walk_;
    std::vector<size_t> starts_;
    size_t faces_ = 0, blocks_ = 0;
    bool walkGiven_ = false;
    // The shading tables of each maker of blocks: the writer's (0, a copy of the helper's where
    // the helper made them) and the helper's (1).
    std::unique_ptr<CornerNormals> tables_[2];
    bool tablesReady_ = false;

    Block ring_[kRing]; // the blocks' places
    // The place of the block being used by next(), how many blocks it has taken, the face
    // reached in the block and where its normals are.
    size_t current_ = 0, taken_ = 0, face_ = 0, corner_ = 0;
    bool holding_ = false;

    OrderedBlocks pipeline_; // last: its helper stops before what it uses is gone

    std::unique_ptr<CornerNormals> makeTables() const;
    void make(size_t number, const CornerNormals &tables, Block &block) const;
    void take();
};

} // namespace strewel::io
