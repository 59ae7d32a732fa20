// A single-slot worker behind the caller: one helper thread that does one job at a time while
// the caller goes on (writing a block the caller has finished, letting go of a file). Handing
// over a job first waits until the one before is done, so the caller is never more than one job
// ahead and a job's inputs (a buffer, a file) need only last until the next hand-over or wait().
// Jobs run in the order handed over. Without a helper (STREWEL_THREADS=1, or no thread to be
// had) each job runs inside submit(), on the caller's thread, at the point it would have been
// handed over; what it does is the same either way.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace strewel {

class WorkerBehind {
public:
    WorkerBehind();
    ~WorkerBehind(); // the job handed over is finished first
    WorkerBehind(const WorkerBehind &) = delete;
    WorkerBehind &operator=(const WorkerBehind &) = delete;

    bool helped() const { return helper_.joinable(); }
    // Hands `job` over once the job before is done (rethrowing what that one threw, the new job
    // then not taken); without a helper, runs it here.
    void submit(std::function<void()> job);
    // Returns once the job handed over is done; rethrows what it threw.
    void wait();

private:
    std::thread helper_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> job_;
    bool busy_ = false, quit_ = false;
    std::exception_ptr failure_;
    void run();
    void awaitIdle(std::unique_lock<std::mutex> &lock);
};

} // namespace strewel
