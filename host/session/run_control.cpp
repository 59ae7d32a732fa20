// The session's abandon request, as the command asks for it: the same flag that already makes
// every operation of the edit do nothing, read without a lock.
#include "host/session/run_control.h"

#include "host/session/session_impl.h"

namespace strewel {

namespace {

int runAbandoned() {
    HostSession::Impl *impl = currentImpl();
    return impl && impl->abandon.load() ? 1 : 0;
}

const StrewelRunControlFuncs runControlFuncs = {runAbandoned};

} // namespace

const StrewelRunControlFuncs *runControlService() { return &runControlFuncs; }

} // namespace strewel
