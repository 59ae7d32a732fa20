// The scene-wide list of vertex-map names that "Scene Objects 4" reports.
//
// A map is known by its type and name; layers may each hold a map of the same
// name, and the object sees one. Every (type, name) met is interned once for the
// life of the session, so the name pointers handed to a plug-in never move, and
// a pointer to the interned key doubles as the map handle of pointVSet.
#pragma once

#include "host/scene/scene.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace strewel {

struct VMapKey {
    uint32_t type = 0;
    std::string name;
};

class VMapNameIndex {
public:
    // The key for (type, name), made on first use; stable for the index's life. O(1).
    const VMapKey *intern(uint32_t type, const char *name);
    // The key for (type, name) when some layer of the scene holds that map now, else null.
    const VMapKey *findListed(const Scene &scene, uint32_t type, const char *name);

    // Distinct names of a type in order of first appearance, layers taken in number order.
    size_t count(const Scene &scene, uint32_t type);
    const VMapKey *at(const Scene &scene, uint32_t type, size_t index);
    // Whether some layer of the scene holds this map now.
    bool listed(const Scene &scene, const VMapKey *key);
    // Dimension of the first map of that type and name, in the listing's order.
    int dimension(const Scene &scene, const VMapKey *key);

    // Forget the cached listing (the scene changed in a way its size does not show).
    void invalidate() { fingerprint_.clear(); }

private:
    void refresh(const Scene &scene);
    const std::string &keyText(uint32_t type, const char *name);

    std::unordered_map<std::string, std::unique_ptr<VMapKey>> interned_;
    std::string scratch_;

    std::vector<size_t> fingerprint_; // scene address, then layer count and map count per layer
    std::unordered_map<uint32_t, std::vector<const VMapKey *>> listing_;
    std::unordered_map<const VMapKey *, int> dimensionOf_;
};

} // namespace strewel
