/*
 * Hands requests from many threads to one, first in, first out and without a size limit, so push
 * never waits for room.
 */
#include "cli/studio/request_queue.h"

namespace strewel::studio {

void RequestQueue::push(StudioRequest request) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(std::move(request));
    }
    arrived_.notify_one();
}

StudioRequest RequestQueue::pop() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Testing for an empty queue also covers a push made before this wait began and a wake-up
    // without cause.
    arrived_.wait(lock, [&] { return !requests_.empty(); });
    StudioRequest request = std::move(requests_.front());
    requests_.pop_front();
    return request;
}

} // namespace strewel::studio
