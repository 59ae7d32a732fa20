// Whether the program may use helper threads for work whose result does not depend on them
// (faulting memory in ahead, writing and formatting files). One switch for all of them, so a run
// can be compared with its one-thread form: STREWEL_THREADS=1 keeps everything on one thread;
// any other value, or none, allows helpers.
#pragma once

#include <cstddef>
#include <functional>
#include <thread>

namespace strewel {

bool helperThreadsAllowed();

// How many helpers a piece of work that can use several may start: one fewer than the
// processors, at least one and at most `most`; none where helpers are not allowed.
size_t helperThreadCount(size_t most);

// A thread running `work`, or none (a thread that is not joinable) where helpers are not allowed
// or the system gives no thread: the caller then does the work itself, on its own thread.
std::thread startHelperThread(std::function<void()> work);

} // namespace strewel
