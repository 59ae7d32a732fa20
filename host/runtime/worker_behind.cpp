/*
 * Runs jobs one at a time on a helper thread behind the caller. submit() waits out the job before,
 * then hands over the next through job_ and busy_; run() moves it out and runs it unlocked. What a
 * job threw is kept for the next submit() or wait(). Without a helper, submit() runs the job
 * directly.
 */
#include "host/runtime/worker_behind.h"

#include "host/runtime/helper_threads.h"

#include <utility>

namespace strewel {

WorkerBehind::WorkerBehind() {
    // Started once every member is made.
    helper_ = startHelperThread([this] { run(); });
}

WorkerBehind::~WorkerBehind() {
    if (!helper_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    helper_.join();
}

void WorkerBehind::awaitIdle(std::unique_lock<std::mutex> &lock) {
    changed_.wait(lock, [this] { return !busy_; });
    // The exchange clears the failure, so it is reported once; when submit() meets it here, the
    // new job is not taken on.
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void WorkerBehind::submit(std::function<void()> job) {
    if (!helper_.joinable()) return job();
    std::unique_lock<std::mutex> lock(mutex_);
    awaitIdle(lock);
    job_ = std::move(job);
    busy_ = true;
    lock.unlock();
    changed_.notify_all();
}

void WorkerBehind::wait() {
    if (!helper_.joinable()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    awaitIdle(lock);
}

// A job handed over before a quit is still done, so the destructor leaves nothing half done.
void WorkerBehind::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return busy_ || quit_; });
        if (!busy_) return;
        std::function<void()> job = std::move(job_);
        lock.unlock();
        std::exception_ptr failure;
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
        // Destroys what the job captured before busy_ falls, so that it is gone when a waiter goes
        // on.
        job = nullptr;
        lock.lock();
        failure_ = failure;
        busy_ = false;
        changed_.notify_all();
    }
}

} // namespace strewel
