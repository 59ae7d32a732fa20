#include "io/write_behind.h"

namespace strewel::io {

WriteBehind::WriteBehind(AtomicFile &file) : file_(file) {}

// The worker finishes the block in flight before it stops.
WriteBehind::~WriteBehind() = default;

// Without a helper the block is written here and now.
void WriteBehind::submit(const void *data, size_t size) {
    worker_.submit([this, data, size] { file_.write(data, size); });
}

void WriteBehind::drain() { worker_.wait(); }

} // namespace strewel::io
