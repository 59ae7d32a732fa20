// ThreadCrew: helpers wait on one condition for the next round; the caller hands a round out by
// counting it and waits until every helper has reported it done. A helper that started a round
// finishes it before it looks at the next, so each member runs each round's work exactly once.
#include "plugin/shell/thread_crew.h"

// Helpers that do not start make the crew smaller, its work the same a member: the members are
// numbered in the order they started.
ThreadCrew::ThreadCrew(int threads) {
    if (threads < 2) return;
    try {
        helpers_.reserve(size_t(threads - 1));
    } catch (...) {
        return;
    }
    for (int member = 1; member < threads; ++member) {
        HelperThread helper([this, member] { helperLoop(member); });
        if (!helper.started()) break;
        helpers_.push_back(std::move(helper));
    }
}

ThreadCrew::~ThreadCrew() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        ending_ = true;
    }
    start_.notify_all();
    for (HelperThread &helper : helpers_) helper.join();
}

void ThreadCrew::begin(const std::function<void(int)> &work) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        work_ = &work;
        working_ = int(helpers_.size());
        ++round_;
    }
    start_.notify_all();
}

void ThreadCrew::end() {
    const std::function<void(int)> *work = nullptr;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        work = work_;
    }
    if (work) (*work)(0);
    std::unique_lock<std::mutex> hold(mutex_);
    finished_.wait(hold, [&] { return working_ == 0; });
    work_ = nullptr;
}

void ThreadCrew::helperLoop(int member) {
    uint64_t done = 0;
    for (;;) {
        const std::function<void(int)> *work = nullptr;
        {
            std::unique_lock<std::mutex> hold(mutex_);
            start_.wait(hold, [&] { return ending_ || round_ != done; });
            if (ending_) return;
            done = round_;
            work = work_;
        }
        (*work)(member);
        std::lock_guard<std::mutex> hold(mutex_);
        if (--working_ == 0) finished_.notify_one();
    }
}
