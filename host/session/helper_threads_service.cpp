// The helper-thread service of the stand-in host: each thread lent is one of the program's helper
// threads (host/runtime/helper_threads.h), so STREWEL_THREADS=1 holds for the plug-in's helpers
// as for the host's own. A handle owns its thread until the command joins it.
#include "host/session/helper_threads_service.h"

#include "host/runtime/helper_threads.h"
#include "host/session/session_impl.h"

#include <new>
#include <thread>

struct st_StrewelHelperThread {
    std::thread thread;
};

namespace strewel {

namespace {

StrewelHelperThreadID lendThread(void (*body)(void *), void *data) {
    HostSession *s = currentSession();
    if (!body || !s || !s->lendHelperThreads) return nullptr;
    st_StrewelHelperThread *lent = new (std::nothrow) st_StrewelHelperThread;
    if (!lent) return nullptr;
    try {
        lent->thread = startHelperThread([body, data] { body(data); });
    } catch (...) {
        // No memory for the thread's state: no thread, as when the system gives none.
    }
    if (!lent->thread.joinable()) {
        delete lent;
        return nullptr;
    }
    s->helperThreadsLent.fetch_add(1, std::memory_order_relaxed);
    return lent;
}

void joinThread(StrewelHelperThreadID lent) {
    if (!lent) return;
    lent->thread.join();
    delete lent;
}

const StrewelHelperThreadsFuncs helperThreadsFuncs = {lendThread, joinThread};

} // namespace

const StrewelHelperThreadsFuncs *helperThreadsService() { return &helperThreadsFuncs; }

} // namespace strewel
