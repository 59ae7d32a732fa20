// The vertices of a glTF primitive that a corner still to come may share.
//
// Welding compares a corner with the vertices already made for its point (same
// normal, same map values, bit for bit), so those vertices' normals and values
// must be at hand while the point has corners to come, and not after. The
// writer knows, for each vertex it makes, a polygon past which its point is
// used no more (the shading tables' reach gives one), and the walk goes by
// rising polygon index, so a vertex is dropped once the walk is past that.
// Vertices are held in blocks: a block records the latest such polygon of its
// vertices and is let go, whole, when the walk is past it. In a mesh whose
// polygons keep near their points (clones one after another, a grid row by
// row) only a few blocks are held however large the primitive; in any other,
// no more is held than all the vertices. What goes to the file is
// written apart from this, as each vertex is made.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace strewel::io {

class RecentVertices {
public:
    // `width` floats of values a vertex (its normal and its maps' values, say), compared as one.
    void start(size_t width) { width_ = width; }

    size_t size() const { return count_; }

    // Adds the next vertex: its values (normal first), the vertex made before it for the same
    // point (-1 for none) and a step (polygon) after which its point is used no more. `now` is the
    // step being walked; blocks whose vertices are all past use are let go first.
    void add(const float *values, int32_t next, uint32_t lastUse, uint32_t now) {
        if (count_ % kBlock == 0) newBlock(now);
        Held &h = held_.back();
        size_t at = count_ % kBlock;
        std::memcpy(h.block->values.get() + at * width_, values, width_ * sizeof(float));
        h.block->next[at] = next;
        h.lastUse = std::max(h.lastUse, lastUse);
        ++count_;
    }

    // Whether vertex v has these values, bit for bit; v must still be held (its point in use).
    bool same(size_t v, const float *values) const {
        if (width_ == 0) return true; // nothing to tell vertices apart (a line's, say, with no maps)
        const float *held = valuesOf_[v / kBlock] + (v % kBlock) * width_;
        // A shaded vertex's values begin with its normal: compared as a fixed 12 bytes, which
        // the compiler does inline, it settles most comparisons without a call.
        if (width_ < 3) return std::memcmp(held, values, width_ * sizeof(float)) == 0;
        if (std::memcmp(held, values, 3 * sizeof(float)) != 0) return false;
        return width_ == 3 || std::memcmp(held + 3, values + 3, (width_ - 3) * sizeof(float)) == 0;
    }
    int32_t next(size_t v) const { return nextOf_[v / kBlock][v % kBlock]; }

private:
    static constexpr size_t kBlock = 4096;
    // Room for kBlock vertices, filled front to back.
    struct Block {
        std::unique_ptr<float[]> values;
        std::unique_ptr<int32_t[]> next;
    };
    struct Held {
        size_t number = 0; // the block's first vertex over kBlock
        uint32_t lastUse = 0;
        std::unique_ptr<Block> block;
    };
    size_t width_ = 0;
    size_t count_ = 0;
    std::vector<Held> held_; // the blocks held, oldest first
    // per block number: its values and its links while it is held, else null (reached without
    // going through the block, as every comparison does)
    std::vector<const float *> valuesOf_;
    std::vector<const int32_t *> nextOf_;
    std::vector<std::unique_ptr<Block>> spare_; // let go, kept to be filled again

    void newBlock(uint32_t now) {
        size_t kept = 0;
        for (Held &h : held_) {
            if (h.lastUse < now) {
                valuesOf_[h.number] = nullptr;
                nextOf_[h.number] = nullptr;
                spare_.push_back(std::move(h.block));
            } else {
                held_[kept++] = std::move(h);
            }
        }
        held_.resize(kept);
        Held h;
        h.number = count_ / kBlock;
        if (!spare_.empty()) {
            h.block = std::move(spare_.back());
            spare_.pop_back();
        } else {
            h.block = std::make_unique<Block>();
            h.block->values.reset(new float[kBlock * width_]);
            h.block->next.reset(new int32_t[kBlock]);
        }
        valuesOf_.push_back(h.block->values.get());
        nextOf_.push_back(h.block->next.get());
        held_.push_back(std::move(h));
    }
};

} // namespace strewel::io
