// Looks at coming draws of the run's sequence without moving it: the tests' way of checking that a
// draw worked out ahead from the generator's state (as placement works its tries out) is the
// draw itself.
#pragma once

#include "plugin/geometry/random_point_on_poly.h"
#include "plugin/geometry/target_poly.h"
#include "plugin/placement/random_source.h"

#include <cstdint>

namespace strewel::testing {

// What intRange(a, b) would give as the `steps`-th raw step from now (1 = the next one), without
// moving the sequence or counting a step.
inline int32_t peekIntRange(int32_t steps, int32_t a, int32_t b) {
    return RandomSource::intOfOutput(RandomSource::outputOf(RandomSource::stateAfter(RandomSource::stateNow(), steps)),
                                     a, b);
}

// The unit value (as unitValue gives it) of the `steps`-th raw step from now, without moving the
// sequence.
inline double peekUnit(int32_t steps) {
    return RandomSource::unitOfOutput(RandomSource::outputOf(RandomSource::stateAfter(RandomSource::stateNow(), steps)));
}

// The point randomPointOnPoly would give if its draws began after the sequence's next
// `stepsBefore` steps, and how many steps it would take, without moving the sequence. False, with
// nothing worked out, when the polygon's draw data is not made yet (the first draw on it makes it).
inline bool peekPointOnPoly(const TargetPoly &poly, int32_t stepsBefore, Vec3 &point, int32_t &steps) {
    if (poly.vertices == nullptr || poly.vertexCount <= 2) {
        point = Vec3();
        steps = 0;
        return true;
    }
    if (poly.drawCache == nullptr) return false;
    peekPointOnCache(*poly.drawCache, RandomSource::stateNow(), stepsBefore, point, steps);
    return true;
}

} // namespace strewel::testing
