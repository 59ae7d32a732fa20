// RecordArena: a run's small records in a handful of large requests.
//
// A table of a quarter of a million polygons asked for its vertex copies one
// polygon at a time makes as many requests of the allocator, and as many frees
// at the end; cutting them from blocks of a few megabytes makes a handful, and
// puts records filled one after another next to each other in memory. Room is
// never given back piece by piece: a run's records all go at once, when the
// blocks are released. A request larger than a block gets a block of its own,
// and the block being cut stays the current one, so one huge polygon wastes
// nothing of it.
#include "plugin/geometry/record_arena.h"

#include <cstdint>
#include <new>

void *RecordArena::newBlock(std::size_t bytes) {
    void *block = ::operator new(bytes, std::align_val_t(kMaxAlign), std::nothrow);
    if (block == nullptr) return nullptr;
    try {
        blocks_.push_back(block);
    } catch (const std::bad_alloc &) {
        ::operator delete(block, std::align_val_t(kMaxAlign));
        return nullptr;
    }
    return block;
}

void *RecordArena::take(std::size_t bytes, std::size_t align) {
    std::uintptr_t at = (reinterpret_cast<std::uintptr_t>(next_) + (align - 1)) & ~std::uintptr_t(align - 1);
    if (next_ != nullptr && at <= reinterpret_cast<std::uintptr_t>(end_) &&
        bytes <= std::size_t(reinterpret_cast<std::uintptr_t>(end_) - at)) {
        next_ = reinterpret_cast<char *>(at) + bytes;
        return reinterpret_cast<void *>(at);
    }
    if (bytes > blockBytes_) return newBlock(bytes);
    char *block = static_cast<char *>(newBlock(blockBytes_));
    if (block == nullptr) return nullptr;
    next_ = block + bytes;
    end_ = block + blockBytes_;
    return block;
}

void RecordArena::release() {
    for (void *block : blocks_) ::operator delete(block, std::align_val_t(kMaxAlign));
    std::vector<void *>().swap(blocks_);
    next_ = end_ = nullptr;
}
