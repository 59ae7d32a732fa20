#include "io/ordered_blocks.h"

#include "host/runtime/ordered_blocks.h"

namespace strewel::io {

namespace {

// Blocks made ahead of the one handed on: room for every helper's block and this thread's, with
// some to spare so that a helper held up for a moment does not stall the others.
constexpr size_t kSlots = 8;
// Helpers besides this thread: one fewer than the processors, at most four.
constexpr size_t kMostHelpers = 4;

// Each block's text on cache lines of its own: the threads move their buffers' ends line by
// line, and buffers sharing a line would have each thread wait on the others' writes.
struct alignas(64) Text {
    TextBuffer text;
};

} // namespace

void formatInOrder(size_t blocks, bool helped, const std::function<void(TextBuffer &, size_t)> &format,
                   const std::function<void(const TextBuffer &, size_t)> &handOn) {
    if (!helped || blocks < 2) {
        TextBuffer text;
        for (size_t b = 0; b < blocks; ++b) {
            text.clear();
            format(text, b);
            handOn(text, b);
        }
        return;
    }
    Text texts[kSlots];
    OrderedBlocks ordered(kSlots, kMostHelpers, [&](size_t place, size_t block, size_t) {
        texts[place].text.clear();
        format(texts[place].text, block);
    });
    ordered.start(blocks);
    for (size_t b = 0; b < blocks; ++b) handOn(texts[ordered.next()].text, b);
}

} // namespace strewel::io
