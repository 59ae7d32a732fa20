// The runtime's worker behind the caller: jobs run one at a time in the order handed over, the
// caller never more than one job ahead; a job's failure reaches the caller at the next hand-over
// or wait; the destructor finishes the job in flight; with STREWEL_THREADS=1 each job runs
// inside submit(), on the caller's thread.
#include "host/runtime/worker_behind.h"
#include "tests/support/threads_setting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace strewel {
namespace {

TEST(WorkerBehind, RunsJobsOneAtATimeInOrder) {
    for (const char *threads : {static_cast<const char *>(nullptr), "1"}) {
        SCOPED_TRACE(threads ? "one thread" : "helper");
        testing::ThreadsSetting setting(threads);
        std::vector<int> done;
        std::atomic<int> running{0};
        bool overlapped = false;
        {
            WorkerBehind worker;
            EXPECT_EQ(worker.helped(), threads == nullptr);
            for (int job = 0; job < 50; ++job) {
                worker.submit([&, job] {
                    overlapped = overlapped || running.fetch_add(1) != 0;
                    if (job % 9 == 4) std::this_thread::sleep_for(std::chrono::microseconds(300));
                    done.push_back(job);
                    running.fetch_sub(1);
                });
                // Handing over waits for the job before: every earlier one is done.
                EXPECT_GE(done.size(), size_t(job));
            }
            worker.submit([&] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); done.push_back(50); });
        } // the destructor finishes the last job
        ASSERT_EQ(done.size(), 51u);
        for (int job = 0; job <= 50; ++job) EXPECT_EQ(done[size_t(job)], job);
        EXPECT_FALSE(overlapped);
    }
}

TEST(WorkerBehind, OneThreadRunsEachJobInsideSubmit) {
    testing::ThreadsSetting setting("1");
    WorkerBehind worker;
    std::thread::id ranOn;
    bool ran = false;
    worker.submit([&] {
        ran = true;
        ranOn = std::this_thread::get_id();
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(WorkerBehind, AFailedJobReachesTheCaller) {
    for (const char *threads : {static_cast<const char *>(nullptr), "1"}) {
        SCOPED_TRACE(threads ? "one thread" : "helper");
        testing::ThreadsSetting setting(threads);
        WorkerBehind worker;
        auto fail = [] { throw std::runtime_error("disk gone"); };
        // At the wait after it, or (without a helper) at once.
        try {
            worker.submit(fail);
            worker.wait();
            ADD_FAILURE() << "the failure was lost";
        } catch (const std::runtime_error &e) {
            EXPECT_EQ(std::string(e.what()), "disk gone");
        }
        // At the next hand-over, which then does not take its job.
        bool next = false;
        try {
            worker.submit(fail);
            worker.submit([&] { next = true; });
            ADD_FAILURE() << "the failure was lost";
        } catch (const std::runtime_error &e) {
            EXPECT_EQ(std::string(e.what()), "disk gone");
        }
        worker.wait();
        EXPECT_FALSE(next);
        // Told once: the worker goes on with later jobs.
        worker.submit([&] { next = true; });
        worker.wait();
        EXPECT_TRUE(next);
    }
}

} // namespace
} // namespace strewel
