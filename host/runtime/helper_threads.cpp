/*
 * Starts threads through one check of the environment. A refused start and a failed one look alike
 * to the caller, a thread that is not joinable, and the group stops starting at the first of
 * these. Joining empties the group.
 */
#include "host/runtime/helper_threads.h"

#include <cstdlib>
#include <cstring>
#include <system_error>

namespace strewel {

bool helperThreadsAllowed() {
    const char *threads = std::getenv("STREWEL_THREADS");
    return !(threads && std::strcmp(threads, "1") == 0);
}

size_t helperThreadCount(size_t most) {
    if (!helperThreadsAllowed() || most == 0) return 0;
    unsigned processors = std::thread::hardware_concurrency();
    // A processor count of 0, meaning unknown, gives one helper, as a single processor does; 8
    // processors with `most` 3 give 3.
    size_t helpers = processors > 1 ? size_t(processors) - 1 : 1;
    return helpers < most ? helpers : most;
}

std::thread startHelperThread(std::function<void()> work) {
    if (!helperThreadsAllowed()) return std::thread();
    try {
        return std::thread(std::move(work));
    } catch (const std::system_error &) {
        return std::thread();
    }
}

} // namespace strewel

namespace strewel {

void HelperThreads::start(size_t count, const std::function<void(size_t helper)> &work) {
    for (size_t h = 0; h < count; ++h) {
        std::thread thread = startHelperThread([work, h] { work(h); });
        if (!thread.joinable()) break;
        threads_.push_back(std::move(thread));
    }
}

void HelperThreads::join() {
    for (std::thread &thread : threads_) thread.join();
    threads_.clear();
}

} // namespace strewel
