// Where every helper thread of the program (outside the studio's server) is started: work whose
// result does not depend on them (faulting memory in ahead, writing and formatting files, and the
// plug-in's placement and clone build, whose helpers the host lends it through "Strewel Helper
// Threads", host/session/helper_threads_service.cpp). One switch for all of them, so a run can be compared with its one-thread
// form: STREWEL_THREADS=1 keeps everything on one thread; any other value, or none, allows
// helpers. The pieces of work use the two primitives beside this file (ordered_blocks.h,
// worker_behind.h) or, for helpers that share out slices among themselves, HelperThreads.
#pragma once

#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace strewel {

bool helperThreadsAllowed();

// How many helpers a piece of work that can use several may start: one fewer than the
// processors, at least one and at most `most`; none where helpers are not allowed.
size_t helperThreadCount(size_t most);

// A thread running `work`, or none (a thread that is not joinable) where helpers are not allowed
// or the system gives no thread: the caller then does the work itself, on its own thread.
std::thread startHelperThread(std::function<void()> work);

// A group of helpers each running the same work, joined together. The work must end by itself
// (it is told to stop by state of its own); join() and the destructor wait for it.
class HelperThreads {
public:
    HelperThreads() = default;
    ~HelperThreads() { join(); }
    HelperThreads(const HelperThreads &) = delete;
    HelperThreads &operator=(const HelperThreads &) = delete;

    // Starts up to `count` helpers, helper h running `work(h)`, fewer where the system gives
    // fewer threads and none where helpers are not allowed.
    void start(size_t count, const std::function<void(size_t helper)> &work);
    void join();
    bool empty() const { return threads_.empty(); }
    size_t size() const { return threads_.size(); }

private:
    std::vector<std::thread> threads_;
};

} // namespace strewel
