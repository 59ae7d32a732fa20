// The name of the map a clone's morph offsets go to.
#pragma once

#include <cstdint>
#include <string>

// The source name, followed by the suffix unless it is 0.
std::string morphTargetName(const char *mapName, int32_t morphSuffix);
