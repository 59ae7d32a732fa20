#include "io/release_behind.h"

#include <fcntl.h>

namespace strewel::io {

void punchRange(int fd, size_t from, size_t to) {
    if (to > from) ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(from), off_t(to - from));
}

ReleaseBehind::ReleaseBehind(int fd) : fd_(fd) {}

// The worker's job, if one is running, punches every range reported before it stops.
ReleaseBehind::~ReleaseBehind() = default;

// Consecutive reports are joined into one range, so a helper that falls behind catches up in
// fewer, larger punches; a report that does not follow on from the range held waits until that
// one is punched.
void ReleaseBehind::release(size_t from, size_t to) {
    if (!worker_.helped()) return punchRange(fd_, from, to);
    std::unique_lock<std::mutex> lock(mutex_);
    if (to_ > from_ && from != to_) {
        lock.unlock();
        worker_.wait();
        lock.lock();
    }
    if (to_ == from_) from_ = from;
    to_ = to;
    if (draining_ || to_ == from_) return;
    draining_ = true;
    lock.unlock();
    worker_.submit([this] { drain(); });
}

// Punches what is reported, and what is reported meanwhile, until nothing is left.
void ReleaseBehind::drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (to_ > from_) {
        size_t from = from_, to = to_;
        lock.unlock();
        punchRange(fd_, from, to);
        lock.lock();
        from_ = to;
    }
    draining_ = false;
}

} // namespace strewel::io
