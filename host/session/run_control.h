// The "Strewel Run Control" function table: it tells the command whether the current session has
// given its run up.
#pragma once

#include "host/api/runcontrol.h"

namespace strewel {

const StrewelRunControlFuncs *runControlService();

} // namespace strewel
