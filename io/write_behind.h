// Writing a file's blocks on a helper thread (a worker behind the writer, host/runtime/
// worker_behind.h) while the writer fills its next block.
//
// A streaming writer fills a window of a few megabytes and hands it to the file; the copy into
// the system's page cache is then a tenth of a large run, all of it on the writing thread. Here
// a helper thread makes that copy while the writer formats the next window into a second
// buffer: the writer alternates between two buffers, and handing one over first waits until
// the one before is in the file. The blocks reach the file whole and in the order handed over,
// so the file's bytes are the same as when the writer writes them itself, which it does with
// STREWEL_THREADS=1 or when no thread can be started.
#pragma once

#include "host/runtime/worker_behind.h"
#include "io/atomic_file.h"

#include <cstddef>

namespace strewel::io {

class WriteBehind {
public:
    explicit WriteBehind(AtomicFile &file);
    ~WriteBehind(); // waits for the block in flight
    WriteBehind(const WriteBehind &) = delete;
    WriteBehind &operator=(const WriteBehind &) = delete;

    // Appends a block to the file. Its bytes must stay as they are until the next submit() or
    // drain() returns.
    void submit(const void *data, size_t size);
    // Returns once every block handed over is in the file (before a patch, a flush or a close).
    void drain();

private:
    AtomicFile &file_;
    WorkerBehind worker_;
};

} // namespace strewel::io
