// The function tables the global-service lookup hands out.
#pragma once

#include "host/api/services.h"

namespace strewel {

const LWMessageFuncs *messageService();
const LWObjectFuncs *objectService();
const LWDynaMonitorFuncs *monitorService();
const LWXPanelFuncs *panelService();

} // namespace strewel
