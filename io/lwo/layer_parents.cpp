// Each layer follows its links up for at most as many steps as there are layers: it is in a ring
// exactly when it meets itself on the way.
#include "io/lwo/layer_parents.h"

#include <map>

namespace strewel::io {

std::set<int> layersInParentRings(const Scene &scene) {
    std::map<int, int> parentOf;
    for (const Layer &l : scene.layers)
        if (l.hasParent && l.parent >= 0) parentOf[l.number] = l.parent;
    std::set<int> ringed;
    for (const auto &[number, first] : parentOf) {
        int at = first;
        for (size_t step = 0; step < parentOf.size() && at != number; ++step) {
            auto up = parentOf.find(at);
            if (up == parentOf.end()) break;
            at = up->second;
        }
        if (at == number) ringed.insert(number);
    }
    return ringed;
}

} // namespace strewel::io
