// The one place the plug-in starts a thread. Its helpers (the even placement's candidate drawers,
// its shared-out passes, the parallel clone build's crew) all start here, so where their threads
// come from is decided once: from the host's "Strewel Helper Threads" when the bound host offers
// it, or else from the standard library, as a host without the service (or a test or benchmark
// driving a step with no host at all) has always had them. A host that offers the service and
// refuses a start gets no thread of ours in its place: the work then runs on the threads already
// there, at the latest on the caller's own. Every piece of work handed to a helper has a result
// that does not depend on which thread does it, so the three ways give the same bytes.
#pragma once

#include "host/api/helperthreads.h"

#include <functional>
#include <memory>
#include <thread>

// Where the helpers started from now on come from; null: the standard library's threads. The
// shell's host binding sets it with the rest of the host's services.
void useHostHelperThreads(const StrewelHelperThreadsFuncs *service);

// One helper thread running `work`, joined at the latest by the destructor. The work must not
// throw, and a thread that cannot be started (refused, no thread, no memory) leaves it undone:
// started() says which, and the caller does the work itself.
class HelperThread {
public:
    HelperThread() = default;
    explicit HelperThread(std::function<void()> work) noexcept;
    ~HelperThread() { join(); }
    HelperThread(HelperThread &&other) noexcept;
    HelperThread &operator=(HelperThread &&other) noexcept;
    HelperThread(const HelperThread &) = delete;
    HelperThread &operator=(const HelperThread &) = delete;

    bool started() const { return work_ != nullptr; }
    void join() noexcept;

private:
    // Kept where the thread can reach it until the thread is joined.
    std::unique_ptr<std::function<void()>> work_;
    const StrewelHelperThreadsFuncs *lender_ = nullptr;
    StrewelHelperThreadID lent_ = nullptr;
    std::thread own_;
};
