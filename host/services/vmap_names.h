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
    void invalidate() {
        fingerprint_.clear();
        ++generation_;
    }

    // How many times the listing was made from scratch: maps an edit adds are listed one by one.
    size_t fullListings() const { return fullListings_; }

private:
    // Where a map stands in the listing's walk: layers by number (then scene order), maps in
    // layer order. A name is listed at the first place it stands.
    struct Place {
        int number = 0;
        size_t layer = 0, map = 0;
        bool operator<(const Place &o) const {
            if (number != o.number) return number < o.number;
            return layer != o.layer ? layer < o.layer : map < o.map;
        }
    };
    struct Listed {
        int dimension = 0;
        Place first;
    };

    // Brings the listing up to the scene: most calls find it unchanged, a check made in line.
    void refresh(const Scene &scene) {
        if (!unchanged(scene)) relist(scene);
    }
    // Compared in place: this runs on every map query, and must not allocate when nothing changed.
    bool unchanged(const Scene &scene) const {
        size_t n = scene.layers.size();
        bool same = fingerprint_.size() == 2 * n + 2 && fingerprint_[0] == reinterpret_cast<size_t>(&scene) &&
                    fingerprint_[1] == n;
        for (size_t i = 0; same && i < n; ++i)
            same = fingerprint_[2 * i + 2] == size_t(scene.layers[i].number) &&
                   fingerprint_[2 * i + 3] == scene.layers[i].vmaps.size();
        return same;
    }
    void relist(const Scene &scene);
    bool onlyAppended(const Scene &scene) const;
    void list(const VMap &map, const Place &place);
    const std::string &keyText(uint32_t type, const char *name);

    std::unordered_map<std::string, std::unique_ptr<VMapKey>> interned_;
    std::string scratch_;

    // findListed's recent answers. A command copying maps asks for the same few names for every
    // point it builds, each time with the same name pointer; an answer is reused only for the same
    // type and name text, and only while the listing it came from stands (the generation counts
    // every change to it), so it is the answer the lookup would give.
    struct Found {
        size_t generation = 0;
        uint32_t type = 0;
        const char *name = nullptr;
        std::string text;
        const VMapKey *key = nullptr;
    };
    // Searched in full (a command copies a handful of maps; sixteen pointers compare in a few
    // cycles), each new answer in place of the oldest.
    Found found_[16];
    // Whether `name` spells `text`: a few characters compared in line, stopping at the first that
    // differs (a name may be shorter than the text, and nothing past its end is read).
    static bool sameText(const std::string &text, const char *name) {
        for (size_t i = 0; i <= text.size(); ++i)
            if (text.c_str()[i] != name[i]) return false;
        return true;
    }
    size_t nextFound_ = 0;
    size_t generation_ = 1;

    // Scene address and layer count, then each layer's number and map count.
    std::vector<size_t> fingerprint_;
    std::unordered_map<uint32_t, std::vector<const VMapKey *>> listing_; // per type, by first place
    std::unordered_map<const VMapKey *, Listed> listed_;
    size_t fullListings_ = 0;
};

} // namespace strewel
