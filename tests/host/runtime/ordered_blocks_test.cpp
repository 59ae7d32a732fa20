// The runtime's ordered blocks: every block is taken once, in order, with what its maker made,
// whichever thread made it; a failed block reaches the caller at its turn and stops the rest;
// with STREWEL_THREADS=1 every block is made on the caller's thread, in order. Helpers started
// before the blocks are counted prepare first and then make the first block on the thread that
// prepared; a failed preparation reaches the caller.
#include "host/runtime/ordered_blocks.h"
#include "tests/support/threads_setting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace strewel {
namespace {

constexpr size_t kPlaces = 4;

// Block b's result is b squared; every seventh block is slow, so blocks finish out of order.
struct Made {
    size_t values[kPlaces] = {};
    std::thread::id makers[kPlaces];
};

OrderedBlocks::Make squares(Made &made, size_t failing = SIZE_MAX) {
    return [&made, failing](size_t place, size_t block, size_t) {
        if (block % 7 == 3) std::this_thread::sleep_for(std::chrono::microseconds(300));
        if (block == failing) throw std::runtime_error("block " + std::to_string(block));
        made.values[place] = block * block;
        made.makers[place] = std::this_thread::get_id();
    };
}

TEST(RuntimeOrderedBlocks, TakesEveryBlockInOrderWithWhatItsMakerMade) {
    for (const char *threads : {static_cast<const char *>(nullptr), "1"}) {
        for (size_t count : {size_t(0), size_t(1), size_t(2), size_t(300)}) {
            SCOPED_TRACE(std::string(threads ? "one thread, " : "helpers, ") + std::to_string(count) + " blocks");
            testing::ThreadsSetting setting(threads);
            Made made;
            OrderedBlocks blocks(kPlaces, 4, squares(made));
            blocks.start(count);
            bool allHere = true;
            for (size_t b = 0; b < count; ++b) {
                size_t place = blocks.next();
                ASSERT_EQ(made.values[place], b * b);
                allHere = allHere && made.makers[place] == std::this_thread::get_id();
            }
            EXPECT_THROW(blocks.next(), std::logic_error) << "past the last block";
            if (!threads) continue;
            EXPECT_EQ(blocks.madeByHelpers(), 0u);
            EXPECT_TRUE(allHere) << "STREWEL_THREADS=1 makes every block on the caller's thread";
        }
    }
}

TEST(RuntimeOrderedBlocks, AFailedBlockReachesTheCallerAtItsTurn) {
    for (const char *threads : {static_cast<const char *>(nullptr), "1"}) {
        for (size_t failing : {size_t(0), size_t(1), size_t(57)}) {
            SCOPED_TRACE(std::string(threads ? "one thread, " : "helpers, ") + "block " + std::to_string(failing));
            testing::ThreadsSetting setting(threads);
            Made made;
            OrderedBlocks blocks(kPlaces, 4, squares(made, failing));
            blocks.start(100);
            size_t taken = 0;
            try {
                for (; taken < 100; ++taken) ASSERT_EQ(made.values[blocks.next()], taken * taken);
                ADD_FAILURE() << "the failure was lost";
            } catch (const std::runtime_error &e) {
                EXPECT_EQ(std::string(e.what()), "block " + std::to_string(failing));
            }
            // Never a block from the failed one on; on one thread, every block before it.
            EXPECT_LE(taken, failing);
            if (threads) {
                EXPECT_EQ(taken, failing);
            }
        }
    }
}

TEST(RuntimeOrderedBlocks, HelpersStartedEarlyPrepareAndThenTakeTheFirstBlock) {
    for (const char *threads : {static_cast<const char *>(nullptr), "1"}) {
        for (int letGo : {0, 1, 2}) { // 0: taken to the end; 1: let go before start(); 2: before any block
            SCOPED_TRACE(std::string(threads ? "one thread, " : "helpers, ") + "let go " + std::to_string(letGo));
            testing::ThreadsSetting setting(threads);
            Made made;
            std::thread::id prepared;
            OrderedBlocks blocks(kPlaces, 1, squares(made));
            blocks.startHelpers([&](size_t maker) {
                EXPECT_EQ(maker, 1u);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                prepared = std::this_thread::get_id();
            });
            EXPECT_EQ(blocks.helped(), threads == nullptr);
            if (letGo == 1) continue;
            blocks.start(40);
            blocks.awaitHelpers();
            if (letGo == 2) continue;
            for (size_t b = 0; b < 40; ++b) {
                size_t place = blocks.next();
                ASSERT_EQ(made.values[place], b * b);
                if (b == 0 && !threads) {
                    EXPECT_EQ(made.makers[place], prepared) << "the first block is the helper's";
                }
            }
            EXPECT_EQ(blocks.madeByHelpers() > 0, threads == nullptr);
        }
    }
}

TEST(RuntimeOrderedBlocks, AFailedPreparationReachesTheCaller) {
    Made made;
    OrderedBlocks blocks(kPlaces, 1, squares(made));
    blocks.startHelpers([](size_t) { throw std::runtime_error("no room"); });
    if (!blocks.helped()) GTEST_SKIP() << "no helper thread to be had";
    EXPECT_THROW(blocks.awaitHelpers(), std::logic_error) << "the blocks are not counted yet";
    blocks.start(10);
    EXPECT_THROW(blocks.awaitHelpers(), std::runtime_error);
}

} // namespace
} // namespace strewel
