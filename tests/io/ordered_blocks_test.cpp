// Blocks formatted on two threads are handed on in their order, with the text one thread makes;
// a block that fails stops the whole and its failure reaches the caller.
#include "io/ordered_blocks.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace strewel::io {
namespace {

// Block b's text: its number repeated a varying number of times, slow enough on some blocks
// that the two threads finish out of order.
void formatBlock(TextBuffer &to, size_t b) {
    if (b % 7 == 3) std::this_thread::sleep_for(std::chrono::microseconds(300));
    std::string line = std::to_string(b) + ";";
    for (size_t k = 0; k < 1 + b % 5; ++k) to.append(line);
}

TEST(OrderedBlocks, HandsBlocksOnInOrderWithTheSameText) {
    for (size_t blocks : {size_t(0), size_t(1), size_t(2), size_t(5), size_t(200)}) {
        std::string alone, helped;
        std::vector<size_t> order;
        formatInOrder(blocks, false, formatBlock, [&](const TextBuffer &t, size_t) { alone.append(t.data(), t.size()); });
        formatInOrder(blocks, true, formatBlock, [&](const TextBuffer &t, size_t b) {
            helped.append(t.data(), t.size());
            order.push_back(b);
        });
        EXPECT_EQ(helped, alone) << blocks;
        ASSERT_EQ(order.size(), blocks);
        for (size_t b = 0; b < blocks; ++b) EXPECT_EQ(order[b], b);
    }
}

TEST(OrderedBlocks, AFailedBlockReachesTheCaller) {
    for (size_t failing : {size_t(0), size_t(1), size_t(57)}) {
        size_t handedOn = 0;
        auto format = [&](TextBuffer &to, size_t b) {
            if (b == failing) throw std::runtime_error("block " + std::to_string(b));
            formatBlock(to, b);
        };
        for (bool helped : {false, true}) {
            handedOn = 0;
            try {
                formatInOrder(100, helped, format, [&](const TextBuffer &, size_t) { ++handedOn; });
                ADD_FAILURE() << "block " << failing << " failed silently";
            } catch (const std::runtime_error &e) {
                EXPECT_EQ(std::string(e.what()), "block " + std::to_string(failing));
            }
            // Never a block from the failed one on; on one thread, every block before it. (This
            // thread stops at once when it formats the failed block itself, ahead of its turn.)
            if (helped) {
                EXPECT_LE(handedOn, failing);
            } else {
                EXPECT_EQ(handedOn, failing);
            }
        }
    }
}

} // namespace
} // namespace strewel::io
