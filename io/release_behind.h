// Letting go of a scratch file's bytes behind a copy that reads them once, on a helper thread.
//
// A copy of a large scratch file into the output frees the scratch's bytes as it goes (a hole
// punched over each range copied), so the system never writes them to the disk. Freeing a range
// costs about as long as copying it: all the page cache's pages of the range are let go one by
// one. Here a helper thread punches the ranges the copy reports done while the copy goes on, so
// the two take the time of the longer, not of both. Without a helper (STREWEL_THREADS=1, or no
// thread to be had) each range is punched when reported, as the copy did it itself.
#pragma once

#include "host/runtime/worker_behind.h"

#include <cstddef>
#include <mutex>

namespace strewel::io {

class ReleaseBehind {
public:
    explicit ReleaseBehind(int fd);
    ~ReleaseBehind(); // punches what is reported and not yet punched, then returns
    ReleaseBehind(const ReleaseBehind &) = delete;
    ReleaseBehind &operator=(const ReleaseBehind &) = delete;

    // The bytes [from, to) of the file are not needed again. Ranges are reported in order, each
    // starting where the one before ended or further on.
    void release(size_t from, size_t to);

private:
    int fd_;
    std::mutex mutex_;
    size_t from_ = 0, to_ = 0; // the range reported and not yet punched
    bool draining_ = false;    // a job that punches until nothing is left is handed over
    WorkerBehind worker_;      // last: finishes its job before the range above is gone
    void drain();
};

// Lets go of the bytes [from, to) of `fd` (a hole punched; read back, they hold zeros). Only a
// request: a file system that cannot punch keeps them.
void punchRange(int fd, size_t from, size_t to);

} // namespace strewel::io
