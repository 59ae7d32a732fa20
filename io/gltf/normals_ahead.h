// The shading normals of a walk over a layer's faces, made ahead of the walk on a helper thread.
//
// The glb writer welds corners in the order of its walk over the faces (primitive by primitive,
// each by rising polygon index), and what it does with a normal never changes the next one: a
// corner's normal depends on the mesh alone (corner_normals.h). So a helper thread works through
// the same walk, filling blocks of normals in a small ring, while the writer welds the corners
// of the block before; a block is taken in the order it was made and handed back once used.
// Whoever computes a normal, it is the same bits, so the file is the same as when the writer
// makes every block itself, which it does with STREWEL_THREADS=1 or when no thread can be
// started. Holding a fixed number of blocks, the ring's memory stays small whatever the layer's
// size.
#pragma once

#include "host/scene/scene.h"
#include "io/gltf/corner_normals.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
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
    // `slicePolygons` is CornerNormals' slice; a block holds the normals of whole faces, about
    // `blockCorners` of them.
    explicit NormalsAhead(const Layer &layer, uint32_t slicePolygons = CornerNormals::kSlicePolygons,
                          size_t blockCorners = kBlockCorners);
    ~NormalsAhead(); // stops the helper, wherever the walk is
    NormalsAhead(const NormalsAhead &) = delete;
    NormalsAhead &operator=(const NormalsAhead &) = delete;

    // The walk: every face once, in the order next() is to be asked for them. Given once,
    // before next().
    void follow(std::vector<Stretch> walk);

    // The normals of the corners of the walk's next face, `poly`, in order; valid until the next
    // call. Rethrows what the helper met (running out of memory, say).
    const Normal3f *next(uint32_t poly);

    // Returns once the shading tables are made (by the helper, or else here). Their first pass
    // over the layer holds a word a point for a moment: a caller that is to hold as much waits
    // for this first. Rethrows what the helper met.
    void awaitTables();

    // CornerNormals::lastFaceNear, once next() has given a face's normals.
    uint32_t lastFaceNear(uint32_t poly) const { return shading_->lastFaceNear(poly); }

    // How many blocks the helper thread made (none when every block was made by next()).
    size_t blocksAhead() const;
    // How many blocks helper threads have made in this process so far, for a check from outside
    // the writer that they run.
    static uint64_t blocksAheadInProcess();

    static constexpr size_t kBlockCorners = 65536;

private:
    struct Block {
        std::vector<Normal3f> normals; // of its faces' corners, face after face
        size_t faces = 0;
    };
    // A block takes a few milliseconds to make: sixteen of them (about 12 MB) let either thread
    // be held up a while (a busy machine) before the other has to wait.
    static constexpr size_t kRing = 16;

    const Layer &layer_;
    std::vector<Stretch> walk_; // given by follow(); read by the maker of blocks
    const uint32_t slicePolygons_;
    const size_t blockCorners_;
    std::unique_ptr<CornerNormals> shading_; // made by whoever makes the first block

    // What the maker of blocks has reached in the walk.
    size_t stretch_ = 0, inStretch_ = 0;

    Block ring_[kRing];
    // The block being used by next(), the face reached in it and where its normals are.
    size_t current_ = 0, face_ = 0, corner_ = 0;
    bool holding_ = false;

    std::thread helper_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    size_t made_ = 0, used_ = 0; // blocks made, blocks handed back
    bool quit_ = false, finished_ = false; // finished: the helper is past the walk's end
    bool tablesMade_ = false, walkGiven_ = false;
    std::exception_ptr failure_;

    bool more(); // whether the walk has faces the maker has not reached, moving to the next
    void makeTables();
    void fill(Block &block);
    void run();
    void take();
};

} // namespace strewel::io
