// Room for many small records of one run, cut from a few large blocks.
#pragma once

#include <cstddef>
#include <vector>

class RecordArena {
public:
    // The most alignment a piece of room can ask for: every block starts on such a boundary.
    static constexpr std::size_t kMaxAlign = 64;

    explicit RecordArena(std::size_t blockBytes) : blockBytes_(blockBytes) {}
    ~RecordArena() { release(); }
    RecordArena(const RecordArena &) = delete;
    RecordArena &operator=(const RecordArena &) = delete;

    // `bytes` of room at a multiple of `align` (a power of two, at most kMaxAlign), or null when
    // no memory can be had. Nothing is constructed in it; it stays ours until release().
    void *take(std::size_t bytes, std::size_t align);
    // Gives every block back; all room taken before is no longer ours.
    void release();
    std::size_t blockCount() const { return blocks_.size(); }

private:
    std::size_t blockBytes_;
    std::vector<void *> blocks_;
    char *next_ = nullptr, *end_ = nullptr; // the unused room of the block being cut

    void *newBlock(std::size_t bytes);
};
