// The "Strewel Helper Threads" function table: the host's helper threads, lent to the command.
#pragma once

#include "host/api/helperthreads.h"

namespace strewel {

const StrewelHelperThreadsFuncs *helperThreadsService();

} // namespace strewel
