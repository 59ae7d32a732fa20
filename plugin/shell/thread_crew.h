// A fixed crew of threads that does one piece of work after another: started once, so that work
// handed out many times over (the clone build's batches) does not start and end threads each
// time. Its helpers are started where every helper of the plug-in is (helper_thread.h).
#pragma once

#include "plugin/shell/helper_thread.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class ThreadCrew {
public:
    // Up to `threads` threads in all, this one included; fewer where fewer helpers start.
    explicit ThreadCrew(int threads);
    ~ThreadCrew();
    ThreadCrew(const ThreadCrew &) = delete;
    ThreadCrew &operator=(const ThreadCrew &) = delete;

    // The threads work(0) .. work(size() - 1) run on, work(0) on this one.
    int size() const { return int(helpers_.size()) + 1; }
    // Has the helpers run work(1) .. work(size() - 1) and returns at once; end() runs work(0) on
    // this thread and waits for the helpers. The work must not throw, and must stay alive until
    // end(), or until the crew is destroyed (which waits for the helpers' work at hand, and
    // starts no more).
    void begin(const std::function<void(int member)> &work);
    void end();

private:
    void helperLoop(int member);

    std::vector<HelperThread> helpers_;
    std::mutex mutex_;
    std::condition_variable start_, finished_;
    const std::function<void(int)> *work_ = nullptr;
    uint64_t round_ = 0;  // each run() is a round; a helper works once a round
    int working_ = 0;     // helpers still at this round's work
    bool ending_ = false;
};
