// morphTargetName: where a clone's morph offsets are written.
//
// With automatic morph maps each clone draws a number, and its offsets go to a
// map named after the source morph with that number appended (Bend -> Bend3),
// which the host creates on the first write. The number is written in plain
// decimal: no separator, no leading zeros, a minus sign when negative.
#include "plugin/clone/morph_target_name.h"

std::string morphTargetName(const char *mapName, int32_t morphSuffix) {
    std::string name = mapName ? mapName : "";
    if (morphSuffix != 0) name += std::to_string(morphSuffix);
    return name;
}
