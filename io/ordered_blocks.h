// Text made block by block on this thread and up to four helpers and handed on in block order.
//
// A writer whose bulk is many independent lines (each depends on its own items only) splits it
// into blocks, made and taken in order by the runtime's ordered blocks (host/runtime/
// ordered_blocks.h): this thread hands the blocks on in their order as they are ready, and
// formats one itself whenever the next to hand on is not ready, so no thread waits for another
// while there is work. At most kSlots blocks are made ahead of the one handed on, so memory
// stays a few blocks whatever the size. Since each block's text depends on its items alone, the
// text handed on is the same whoever formats which block: without a helper (STREWEL_THREADS=1,
// or no thread to be had) every block is formatted here, in order.
#pragma once

#include "io/text_buffer.h"

#include <cstddef>
#include <functional>

namespace strewel::io {

// `format(text, block)` appends block number `block`'s lines to `text` (on any thread);
// `handOn(text, block)` gets the blocks in order, on this thread. `helped` false keeps
// everything on this thread. What `format` throws reaches the caller when its block's turn comes
// (or at once, when this thread formats it), after the helpers have stopped.
void formatInOrder(size_t blocks, bool helped, const std::function<void(TextBuffer &, size_t)> &format,
                   const std::function<void(const TextBuffer &, size_t)> &handOn);

} // namespace strewel::io
