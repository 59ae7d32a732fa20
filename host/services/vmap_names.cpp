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
    constexpr size_t kRemembered = sizeof found_ / sizeof found_[0];
    for (const Found &memo : found_)
        if (memo.generation == generation_ && memo.name == name && memo.type == type && sameText(memo.text, name))
            return memo.key;
    auto found = interned_.find(keyText(type, name));
    const VMapKey *key = found != interned_.end() && listed_.count(found->second.get()) ? found->second.get() : nullptr;
    found_[nextFound_++ % kRemembered] = Found{generation_, type, name, name, key};
    return key;
}

// A map takes its name's place in the listing when it stands before the name's first map so
// far; each type's list is kept in order of those places, so where a name goes is a binary
// search, and adding one map costs no walk over the others.
void VMapNameIndex::list(const VMap &map, const Place &place) {
    const VMapKey *key = intern(map.type, map.name.c_str());
    std::vector<const VMapKey *> &names = listing_[map.type];
    auto before = [&](const VMapKey *listedKey, const Place &p) { return listed_.at(listedKey).first < p; };
    auto found = listed_.find(key);
    if (found != listed_.end()) {
        // A name can stand in several layers with different dimensions; report the widest,
        // since a command sizes its read buffer from it and pointVGet copies a whole value.
        found->second.dimension = std::max(found->second.dimension, map.dimension);
        if (!(place < found->second.first)) return;
        names.erase(std::lower_bound(names.begin(), names.end(), found->second.first, before));
        found->second.first = place;
    } else {
        listed_.emplace(key, Listed{map.dimension, place});
    }
    names.insert(std::lower_bound(names.begin(), names.end(), place, before), key);
}

// Whether the scene changed since the last refresh only by maps added at the end of its layers,
// which is all an edit does until it is undone.
bool VMapNameIndex::onlyAppended(const Scene &scene) const {
    size_t n = scene.layers.size();
    if (fingerprint_.size() != 2 * n + 2 || fingerprint_[0] != reinterpret_cast<size_t>(&scene) || fingerprint_[1] != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (fingerprint_[2 * i + 2] != size_t(scene.layers[i].number) ||
            scene.layers[i].vmaps.size() < fingerprint_[2 * i + 3])
            return false;
    return true;
}

// The listing follows the scene's shape: which scene, how many layers and how many maps each
// holds. Maps added at the ends of layers are listed one by one; any other change lists the
// scene again from scratch.
void VMapNameIndex::relist(const Scene &scene) {
    size_t n = scene.layers.size();
    ++generation_;

    if (onlyAppended(scene)) {
        for (size_t i = 0; i < n; ++i) {
            const Layer &l = scene.layers[i];
            for (size_t m = fingerprint_[2 * i + 3]; m < l.vmaps.size(); ++m) list(l.vmaps[m], Place{l.number, i, m});
            fingerprint_[2 * i + 3] = l.vmaps.size();
        }
        return;
    }

    ++fullListings_;
    fingerprint_.assign({reinterpret_cast<size_t>(&scene), n});
    for (const Layer &l : scene.layers) {
        fingerprint_.push_back(size_t(l.number));
        fingerprint_.push_back(l.vmaps.size());
    }
    listing_.clear();
    listed_.clear();
    // Walked in the listing's own order, so every name is appended at its list's end.
    std::vector<size_t> byNumber;
    for (size_t i = 0; i < n; ++i) byNumber.push_back(i);
    std::stable_sort(byNumber.begin(), byNumber.end(),
                     [&](size_t a, size_t b) { return scene.layers[a].number < scene.layers[b].number; });
    for (size_t i : byNumber) {
        const Layer &l = scene.layers[i];
        for (size_t m = 0; m < l.vmaps.size(); ++m) list(l.vmaps[m], Place{l.number, i, m});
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
    return listed_.count(key) != 0;
}

int VMapNameIndex::dimension(const Scene &scene, const VMapKey *key) {
    refresh(scene);
    auto found = listed_.find(key);
    return found == listed_.end() ? 0 : found->second.dimension;
}

} // namespace strewel
