#include "host/services/vmap_names.h"

#include <algorithm>

namespace strewel {

const std::string &VMapNameIndex::keyText(uint32_t type, const char *name) {
    // The four type bytes then the name: one string per key without a pair hash of our own.
    // The buffer is reused so that a lookup allocates nothing once it has grown.
    scratch_.assign(reinterpret_cast<const char *>(&type), sizeof type);
    scratch_.append(name);
    return scratch_;
}

const VMapKey *VMapNameIndex::intern(uint32_t type, const char *name) {
    auto found = interned_.find(keyText(type, name));
    if (found != interned_.end()) return found->second.get();
    auto key = std::make_unique<VMapKey>();
    key->type = type;
    key->name = name;
    const VMapKey *result = key.get();
    interned_.emplace(scratch_, std::move(key));
    return result;
}

const VMapKey *VMapNameIndex::findListed(const Scene &scene, uint32_t type, const char *name) {
    refresh(scene); // interns every map of the scene, so an unknown key is not one of them
    auto found = interned_.find(keyText(type, name));
    if (found == interned_.end()) return nullptr;
    return dimensionOf_.count(found->second.get()) ? found->second.get() : nullptr;
}

// The listing is rebuilt only when the scene's shape changed: which scene, how many layers and
// how many maps each holds. An edit only ever adds maps, so that catches every change it makes.
void VMapNameIndex::refresh(const Scene &scene) {
    // Compared in place: this runs on every map query, and must not allocate when nothing changed.
    size_t n = scene.layers.size();
    bool same = fingerprint_.size() == n + 2 && fingerprint_[0] == reinterpret_cast<size_t>(&scene) &&
                fingerprint_[1] == n;
    for (size_t i = 0; same && i < n; ++i) same = fingerprint_[i + 2] == scene.layers[i].vmaps.size();
    if (same) return;
    fingerprint_.assign({reinterpret_cast<size_t>(&scene), n});
    for (const Layer &l : scene.layers) fingerprint_.push_back(l.vmaps.size());

    listing_.clear();
    dimensionOf_.clear();
    std::vector<const Layer *> byNumber;
    for (const Layer &l : scene.layers) byNumber.push_back(&l);
    std::stable_sort(byNumber.begin(), byNumber.end(),
                     [](const Layer *a, const Layer *b) { return a->number < b->number; });
    for (const Layer *l : byNumber)
        for (const VMap &map : l->vmaps) {
            const VMapKey *key = intern(map.type, map.name.c_str());
            // A name can stand in several layers with different dimensions; report the widest,
            // since a command sizes its read buffer from it and pointVGet copies a whole value.
            auto placed = dimensionOf_.emplace(key, map.dimension);
            if (placed.second)
                listing_[map.type].push_back(key);
            else
                placed.first->second = std::max(placed.first->second, map.dimension);
        }
}

size_t VMapNameIndex::count(const Scene &scene, uint32_t type) {
    refresh(scene);
    auto found = listing_.find(type);
    return found == listing_.end() ? 0 : found->second.size();
}

const VMapKey *VMapNameIndex::at(const Scene &scene, uint32_t type, size_t index) {
    refresh(scene);
    auto found = listing_.find(type);
    if (found == listing_.end() || index >= found->second.size()) return nullptr;
    return found->second[index];
}

bool VMapNameIndex::listed(const Scene &scene, const VMapKey *key) {
    refresh(scene);
    return dimensionOf_.count(key) != 0;
}

int VMapNameIndex::dimension(const Scene &scene, const VMapKey *key) {
    refresh(scene);
    auto found = dimensionOf_.find(key);
    return found == dimensionOf_.end() ? 0 : found->second;
}

} // namespace strewel
