// The order of the finished placement list.
#pragma once

#include "plugin/placement/clone_placement.h"

#include <cstdint>
#include <vector>

// Indexes of `placements` in ascending x of their positions; equal x (0 and -0 alike) in the
// order given; x that are not numbers last, in the order given. What a stable sort by x with
// "not a number" above everything gives.
std::vector<uint32_t> xOrder(const std::vector<ClonePlacement> &placements);
