#include "io/write_behind.h"

#include "host/scene/helper_threads.h"


namespace strewel::io {

WriteBehind::WriteBehind(AtomicFile &file) : file_(file) {
    // Started once every member is made. Without a helper every block is written by submit() itself.
    helper_ = startHelperThread([this] { run(); });
}

WriteBehind::~WriteBehind() {
    if (!helper_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    helper_.join();
}

void WriteBehind::submit(const void *data, size_t size) {
    if (!helper_.joinable()) return file_.write(data, size);
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    data_ = data;
    size_ = size;
    busy_ = true;
    lock.unlock();
    changed_.notify_all();
}

void WriteBehind::drain() {
    if (!helper_.joinable()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
}

// The helper writes whatever block is handed over; a block handed over before a quit is
// still written, so the destructor leaves nothing half done.
void WriteBehind::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return busy_ || quit_; });
        if (!busy_) return;
        lock.unlock();
        file_.write(data_, size_);
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

} // namespace strewel::io
