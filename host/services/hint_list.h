// Walking a panel hint list.
#pragma once

#include "host/api/services.h"

#include <cstddef>
#include <vector>

namespace strewel {

// One entry of a hint list: its tag, its fixed arguments and, for tags that carry one,
// the 0-ended list of further words (without the 0).
struct HintEntry {
    uint32_t tag = 0;
    std::vector<LWXPanelHint> args;
    std::vector<LWXPanelHint> list;
};

// Splits a hint list into entries. Every tag says how long it is (its argument count, and whether
// a 0-ended list follows), so a tag we do not know is stepped over like any other; the list ends
// at a single 0 word where a tag would stand.
std::vector<HintEntry> readHintList(const LWXPanelHint *hints);

} // namespace strewel
