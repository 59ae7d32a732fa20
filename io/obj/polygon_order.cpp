// PolygonOrder::of: a stable sort of the polygons by group, without a key a polygon.
//
// A group is a (part, surface) pair. The first pass numbers the groups as they
// are first met, looking a polygon's group up only where it differs from the
// one before (consecutive polygons seldom differ), and from that each group's
// rank: no part before every part, parts as first met, surfaces as first met
// within their part. The second pass makes each rank's runs of consecutive
// polygons and sees whether the ranks already rise along the layer, in which
// case the order is the layer's own and nothing is kept. Runs take 16 bytes
// each; where they would outweigh a list of the polygons (surfaces alternating
// polygon by polygon), the list is made instead by counting each rank's
// polygons and placing them, two more passes. Either way no array as long as
// the layer is held but the answer.
#include "io/obj/polygon_order.h"

#include <algorithm>
#include <map>
#include <utility>

namespace strewel::io {

namespace {

using Key = std::pair<int32_t, int32_t>; // part, surface; -1 for none

Key keyOf(const Scene &scene, const Polygon &poly) {
    bool named = poly.part >= 0 && size_t(poly.part) < scene.tags.size() && !scene.tags[size_t(poly.part)].empty();
    bool surface = poly.surface >= 0 && size_t(poly.surface) < scene.tags.size();
    return {named ? poly.part : -1, surface ? poly.surface : -1};
}

// A polygon's group, looked up where it differs from the one asked for before.
class Groups {
public:
    Groups(const Scene &scene, const Layer &l) : scene_(scene), l_(l) {}

    uint32_t of(size_t i) {
        Key key = keyOf(scene_, l_.polygons[i]);
        if (key == last_ && haveLast_) return lastGroup_;
        auto found = numbers_.emplace(key, uint32_t(keys_.size()));
        if (found.second) keys_.push_back(key);
        last_ = key;
        haveLast_ = true;
        lastGroup_ = found.first->second;
        return lastGroup_;
    }
    const std::vector<Key> &keys() const { return keys_; }

private:
    const Scene &scene_;
    const Layer &l_;
    std::map<Key, uint32_t> numbers_;
    std::vector<Key> keys_; // by number
    Key last_{-1, -1};
    bool haveLast_ = false;
    uint32_t lastGroup_ = 0;
};

} // namespace

PolygonOrder PolygonOrder::of(const Scene &scene, const Layer &l) {
    PolygonOrder order;
    size_t n = l.polygons.size();
    Groups groups(scene, l);
    for (size_t i = 0; i < n; ++i) groups.of(i);
    const std::vector<Key> &keys = groups.keys();

    std::vector<uint32_t> byRank(keys.size());
    for (uint32_t g = 0; g < keys.size(); ++g) byRank[g] = g;
    std::map<int32_t, uint32_t> partMet; // a part's first group
    for (uint32_t g = 0; g < keys.size(); ++g) partMet.emplace(keys[g].first, g);
    std::stable_sort(byRank.begin(), byRank.end(), [&](uint32_t a, uint32_t b) {
        bool noneA = keys[a].first < 0, noneB = keys[b].first < 0;
        if (noneA != noneB) return noneA;
        return partMet[keys[a].first] < partMet[keys[b].first];
    });
    std::vector<uint32_t> rank(keys.size());
    for (uint32_t r = 0; r < byRank.size(); ++r) rank[byRank[r]] = r;

    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> runs(keys.size());
    size_t runCount = 0;
    bool rising = true, listed = false;
    uint32_t before = 0;
    for (size_t i = 0; i < n; ++i) {
        uint32_t r = rank[groups.of(i)];
        rising = rising && (i == 0 || before <= r);
        before = r;
        if (listed) continue;
        if (!runs[r].empty() && runs[r].back().second == i) {
            runs[r].back().second = uint32_t(i + 1);
            continue;
        }
        runs[r].push_back({uint32_t(i), uint32_t(i + 1)});
        // A run takes four times a listed polygon's room.
        if (++runCount > n / 4 + 16) {
            listed = true;
            std::vector<std::vector<std::pair<uint32_t, uint32_t>>>().swap(runs);
        }
    }
    if (rising) return order;
    if (!listed) {
        order.runs_.reserve(runCount);
        size_t place = 0;
        for (const auto &rankRuns : runs)
            for (const auto &[first, end] : rankRuns) {
                order.runs_.push_back({first, end, place});
                place += end - first;
            }
        return order;
    }
    std::vector<size_t> start(keys.size() + 1, 0);
    for (size_t i = 0; i < n; ++i) ++start[rank[groups.of(i)] + 1];
    for (size_t r = 0; r < keys.size(); ++r) start[r + 1] += start[r];
    order.list_.resize(n);
    for (size_t i = 0; i < n; ++i) order.list_[start[rank[groups.of(i)]]++] = uint32_t(i);
    return order;
}

uint32_t PolygonOrder::at(size_t at, size_t &hint) const {
    if (!list_.empty()) return list_[at];
    if (runs_.empty()) return uint32_t(at);
    if (hint >= runs_.size() || at < runs_[hint].place)
        hint = size_t(std::upper_bound(runs_.begin(), runs_.end(), at,
                                       [](size_t place, const Run &run) { return place < run.place; }) -
                      runs_.begin()) -
               1;
    while (at >= runs_[hint].place + (runs_[hint].end - runs_[hint].first)) ++hint;
    return runs_[hint].first + uint32_t(at - runs_[hint].place);
}

} // namespace strewel::io
