#include "cli/studio/assets.h"

namespace strewel::studio {

// A handful of entries: a walk is as fast as any index and needs no setup.
const Asset *findAsset(const std::string &name) {
    for (const Asset *a = assetsBegin(); a != assetsEnd(); ++a)
        if (name == a->name) return a;
    return nullptr;
}

} // namespace strewel::studio
