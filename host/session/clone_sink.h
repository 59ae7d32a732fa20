// The "Strewel Clone Sink" function table: it stores what the command reports in the current session.
#pragma once

#include "host/api/clonesink.h"

namespace strewel {

const StrewelCloneSinkFuncs *cloneSinkService();

} // namespace strewel
