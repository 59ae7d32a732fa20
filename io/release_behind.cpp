#include "io/release_behind.h"

#include "host/scene/helper_threads.h"

#include <fcntl.h>

namespace strewel::io {

void punchRange(int fd, size_t from, size_t to) {
    if (to > from) ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(from), off_t(to - from));
}

ReleaseBehind::ReleaseBehind(int fd) : fd_(fd) {
    // Started once every member is made.
    helper_ = startHelperThread([this] { run(); });
}

ReleaseBehind::~ReleaseBehind() {
    if (!helper_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    helper_.join();
}

// Consecutive reports are joined into one range, so a helper that falls behind catches up in
// fewer, larger punches; a report that does not follow on from the range held sends that one
// first.
void ReleaseBehind::release(size_t from, size_t to) {
    if (!helper_.joinable()) return punchRange(fd_, from, to);
    std::unique_lock<std::mutex> lock(mutex_);
    if (to_ > from_ && from != to_) changed_.wait(lock, [this] { return to_ == from_; });
    if (to_ == from_) from_ = from;
    to_ = to;
    lock.unlock();
    changed_.notify_all();
}

void ReleaseBehind::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return to_ > from_ || quit_; });
        if (to_ == from_) return;
        size_t from = from_, to = to_;
        lock.unlock();
        punchRange(fd_, from, to);
        lock.lock();
        from_ = to;
        changed_.notify_all();
    }
}

} // namespace strewel::io
