/*
 * Takes a layer's array lengths once, before its first change, and copies out older map values
 * just before they are overwritten. Both kinds of record depend on the layer's mark, so it must be
 * taken before anything is appended; a later mark would count additions as old content. rollback
 * then uses the marks and saved values together and empties them.
 */
#include "host/edit/edit_journal.h"

namespace strewel {

EditJournal::EditJournal(const Scene &scene)
    : layerCount_(scene.layers.size()), tagCount_(scene.tags.size()), markOfLayer_(scene.layers.size(), -1) {}

void EditJournal::markLayer(const Scene &scene, size_t layer) {
    const Layer &l = scene.layers[layer];
    LayerMark mark;
    mark.layer = layer;
    mark.points = l.points.size();
    mark.polygons = l.polygons.size();
    mark.polyPoints = l.polyPoints.size();
    mark.vmaps = l.vmaps.size();
    mark.otherTags = l.otherTags.size();
    for (const PolyTagMap &tags : l.otherTags) mark.tagValues.push_back(tags.valueOf.size());
    for (const VMap &map : l.vmaps) mark.mapEntries.push_back(map.entryCount());
    // Taken before the push, so this is the new mark's own index: 0 for the first layer touched.
    markOfLayer_[layer] = int32_t(marks_.size());
    marks_.push_back(std::move(mark));
}

void EditJournal::beforeValueWrite(const Scene &scene, size_t layer, size_t map, uint32_t point) {
    if (layer >= layerCount_) return;
    // Guarantees that markOfLayer_ holds a valid index for the lookup below.
    touchLayer(scene, layer);
    const LayerMark &mark = marks_[size_t(markOfLayer_[layer])];
    if (map >= mark.vmaps) return; // a map made by this edit goes away whole
    const VMap &vmap = scene.layers[layer].vmaps[map];
    int32_t entry = vmap.entryIndex(point);
    // Entries added by this edit are cut off by truncation; only older ones need their value kept.
    if (entry < 0 || size_t(entry) >= mark.mapEntries[map]) return;
    const float *old = vmap.get(point);
    // Repeated writes to one point are each saved: writing 2, then 3 over 1 saves 1 and 2, and the
    // backward undo ends on 1.
    oldValues_.push_back({layer, map, point, savedFloats_.size()});
    savedFloats_.insert(savedFloats_.end(), old, old + vmap.dimension);
}

void EditJournal::rollback(Scene &scene) {
    for (size_t i = oldValues_.size(); i-- > 0;) {
        const OldValue &old = oldValues_[i];
        scene.layers[old.layer].vmaps[old.map].set(old.point, &savedFloats_[old.firstFloat]);
    }
    for (const LayerMark &mark : marks_) {
        Layer &l = scene.layers[mark.layer];
        l.vmaps.resize(mark.vmaps);
        // The maps were just cut to the marked count, so m stays within mapEntries.
        for (size_t m = 0; m < l.vmaps.size(); ++m) l.vmaps[m].truncateEntries(mark.mapEntries[m]);
        l.otherTags.resize(mark.otherTags);
        for (size_t t = 0; t < l.otherTags.size(); ++t) l.otherTags[t].valueOf.resize(mark.tagValues[t]);
        l.polygons.resize(mark.polygons);
        l.polyPoints.resize(mark.polyPoints);
        l.points.resize(mark.points);
    }
    scene.layers.resize(layerCount_);
    scene.tags.resize(tagCount_);
    oldValues_.clear();
    savedFloats_.clear();
    marks_.clear();
}

} // namespace strewel
