// instanceArrays: the transforms as the three float arrays an instancing node reads.
//
// The quaternion is normalised again after its narrowing to float, so that
// what the file holds is a unit quaternion to float precision, as readers
// (and the validator) expect, rather than a double unit quaternion rounded
// component by component.
#include "io/gltf/glb_instances.h"

#include <cmath>

namespace strewel::io {

InstanceArrays instanceArrays(const InstanceTrs *transforms, size_t count) {
    InstanceArrays out;
    out.translations.reserve(3 * count);
    out.rotations.reserve(4 * count);
    out.scales.reserve(3 * count);
    for (size_t i = 0; i < count; ++i) {
        const InstanceTrs &t = transforms[i];
        for (int k = 0; k < 3; ++k) out.translations.push_back(float(t.translation[k]));
        float q[4] = {float(t.rotation[0]), float(t.rotation[1]), float(t.rotation[2]), float(t.rotation[3])};
        float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        for (float c : q) out.rotations.push_back(c / length);
        for (int k = 0; k < 3; ++k) out.scales.push_back(float(t.scale[k]));
    }
    return out;
}

} // namespace strewel::io
