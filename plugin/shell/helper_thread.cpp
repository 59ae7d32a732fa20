// A helper started through the host's service runs `work` behind a C entry point; the standard
// library's thread runs it directly. Either way the work lives on the heap beside the handle, so
// moving the handle never moves what the thread is reading.
#include "plugin/shell/helper_thread.h"

#include <new>
#include <utility>

namespace {

const StrewelHelperThreadsFuncs *hostHelpers = nullptr;

void runWork(void *data) noexcept { (*static_cast<std::function<void()> *>(data))(); }

} // namespace

void useHostHelperThreads(const StrewelHelperThreadsFuncs *service) {
    hostHelpers = service && service->start && service->join ? service : nullptr;
}

HelperThread::HelperThread(std::function<void()> work) noexcept {
    try {
        std::unique_ptr<std::function<void()>> held(new std::function<void()>(std::move(work)));
        if (hostHelpers) {
            lent_ = hostHelpers->start(runWork, held.get());
            if (!lent_) return;
            lender_ = hostHelpers;
        } else {
            own_ = std::thread(runWork, held.get());
        }
        work_ = std::move(held);
    } catch (...) {
        // No memory or no thread: nothing started, and the caller does the work.
    }
}

HelperThread::HelperThread(HelperThread &&other) noexcept
    : work_(std::move(other.work_)), lender_(other.lender_), lent_(other.lent_), own_(std::move(other.own_)) {
    other.lender_ = nullptr;
    other.lent_ = nullptr;
}

HelperThread &HelperThread::operator=(HelperThread &&other) noexcept {
    if (this != &other) {
        join();
        work_ = std::move(other.work_);
        lender_ = other.lender_;
        lent_ = other.lent_;
        own_ = std::move(other.own_);
        other.lender_ = nullptr;
        other.lent_ = nullptr;
    }
    return *this;
}

void HelperThread::join() noexcept {
    if (lent_) lender_->join(lent_);
    if (own_.joinable()) own_.join();
    lender_ = nullptr;
    lent_ = nullptr;
    work_.reset();
}
