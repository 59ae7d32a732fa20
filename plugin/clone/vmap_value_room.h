// How many floats one point's vertex-map value can need.
#pragma once

#include "host/api/services.h"

#include <cstddef>

// The largest number of floats per point among the maps of the five copied types, at least 3.
size_t vmapValueRoom(const LWObjectFuncs *objects);
