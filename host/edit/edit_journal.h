// What an open mesh edit must undo when it is abandoned.
//
// An edit only ever appends: points, polygons and their point runs, tag strings,
// vertex maps and map entries all grow at the end of their arrays. So the state
// before the edit is described by the lengths those arrays had, plus the old
// values of map entries the edit overwrote. Undoing is cutting every array back
// to its recorded length and putting the overwritten values back, newest first.
// Recording costs O(1) per change and only layers the edit touches are visited.
#pragma once

#include "host/scene/scene.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace strewel {

class EditJournal {
public:
    explicit EditJournal(const Scene &scene);

    // Call before the first change to a layer (cheap when already recorded: every addition calls it).
    void touchLayer(const Scene &scene, size_t layer) {
        if (layer >= layerCount_ || markOfLayer_[layer] >= 0) return; // new layers vanish whole
        markLayer(scene, layer);
    }
    // Call before writing a point's value into a map that already existed in a touched layer.
    void beforeValueWrite(const Scene &scene, size_t layer, size_t map, uint32_t point);
    // Puts the scene back exactly as it was when the journal was made.
    void rollback(Scene &scene);

private:
    void markLayer(const Scene &scene, size_t layer);

    struct LayerMark {
        size_t layer = 0;
        size_t points = 0, polygons = 0, polyPoints = 0, vmaps = 0, otherTags = 0;
        std::vector<size_t> tagValues;  // valueOf length of each PolyTagMap
        std::vector<size_t> mapEntries; // entry count of each VMap
    };
    struct OldValue {
        size_t layer = 0, map = 0;
        uint32_t point = 0;
        size_t firstFloat = 0; // into savedFloats_
    };

    size_t layerCount_ = 0;
    size_t tagCount_ = 0;
    std::vector<int32_t> markOfLayer_; // index into marks_ per layer, -1 when untouched
    std::vector<LayerMark> marks_;
    std::vector<OldValue> oldValues_;
    std::vector<float> savedFloats_;
};

} // namespace strewel
