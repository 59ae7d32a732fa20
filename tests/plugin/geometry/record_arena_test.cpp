// The run's record arena: room that is aligned, never overlaps other room, and fills one block
// before the next is requested; a request too large for a block gets one of its own.
#include "plugin/geometry/record_arena.h"

#include "tests/plugin/geometry/geometry_testing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Piece {
    std::uintptr_t at;
    std::size_t bytes;
};

TEST(RecordArena, RoomIsAlignedAndApart) {
    struct Request {
        std::size_t bytes, align;
    };
    const std::vector<Request> requests = {{24, 8}, {1, 1}, {192, 64}, {0, 8}, {96, 8},  {3, 4},
                                           {64, 64}, {7, 2}, {24 * 5, 8}, {1000, 16}, {8, 8}};
    RecordArena arena(4096);
    std::vector<Piece> pieces;
    for (int round = 0; round < 40; ++round)
        for (const Request &r : requests) {
            void *room = arena.take(r.bytes, r.align);
            ASSERT_NE(room, nullptr);
            std::uintptr_t at = reinterpret_cast<std::uintptr_t>(room);
            EXPECT_EQ(at % r.align, 0u) << r.bytes << " bytes at " << r.align;
            std::memset(room, 0xab, r.bytes); // the sanitizer run checks the room is ours
            pieces.push_back({at, r.bytes});
        }
    for (size_t i = 0; i < pieces.size(); ++i)
        for (size_t k = i + 1; k < pieces.size(); ++k) {
            if (pieces[i].bytes == 0 || pieces[k].bytes == 0) continue;
            bool apart = pieces[i].at + pieces[i].bytes <= pieces[k].at || pieces[k].at + pieces[k].bytes <= pieces[i].at;
            ASSERT_TRUE(apart) << "pieces " << i << " and " << k << " overlap";
        }
    // 40 rounds of about 1.6 KiB with padding fill a 4 KiB block every two rounds or so.
    EXPECT_GE(arena.blockCount(), 15u);
    EXPECT_LE(arena.blockCount(), 25u);
    arena.release();
    EXPECT_EQ(arena.blockCount(), 0u);
}

TEST(RecordArena, FillsABlockInOrderAndGivesHugeRequestsABlockOfTheirOwn) {
    RecordArena arena(1024);
    char *first = static_cast<char *>(arena.take(100, 4));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % RecordArena::kMaxAlign, 0u);
    void *huge = arena.take(5000, 8);
    ASSERT_NE(huge, nullptr);
    std::memset(huge, 1, 5000);
    EXPECT_EQ(arena.blockCount(), 2u);
    // The block being cut is still the first one: the next room follows the first piece.
    EXPECT_EQ(arena.take(100, 4), first + 100);
    EXPECT_EQ(arena.take(24, 8), first + 200);
    EXPECT_EQ(arena.take(1024 - 224, 1), first + 224); // exactly the rest of the block
    EXPECT_EQ(arena.blockCount(), 2u);
    char *next = static_cast<char *>(arena.take(1, 1));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(arena.blockCount(), 3u);
    EXPECT_EQ(arena.take(1, 1), next + 1);
}

TEST(RecordArena, ReportsARequestNoMemoryCanHold) {
    if (!geometry_testing::requestMustFail(double(SIZE_MAX - 4096)))
        GTEST_SKIP() << "this machine would grant or abort the oversized request";
    RecordArena arena(1024);
    EXPECT_EQ(arena.take(SIZE_MAX - 4096, 8), nullptr);
    EXPECT_EQ(arena.blockCount(), 0u);
    EXPECT_NE(arena.take(16, 8), nullptr);
}

} // namespace
