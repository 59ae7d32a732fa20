// The point map against the plain list it replaces: entries appended at the
// tail, a lookup walking from the head to the first matching key. Looked up by
// id, and by the corner numbers of scanned polygons, whatever order the scans
// come in.
#include "plugin/clone/point_clone_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

LWPntID pointId(uintptr_t n) { return reinterpret_cast<LWPntID>(n); }

// The reference: a singly linked list searched from its head.
struct ListPointMap {
    struct Entry {
        LWPntID backgroundPoint;
        LWPntID clonePoint;
        Entry *next;
    };
    Entry *head = nullptr;
    Entry *tail = nullptr;

    ~ListPointMap() { clear(); }
    const Entry *lookup(LWPntID b) const {
        for (const Entry *e = head; e; e = e->next)
            if (e->backgroundPoint == b) return e;
        return nullptr;
    }
    void append(LWPntID b, LWPntID c) {
        Entry *e = new Entry{b, c, nullptr};
        if (tail) tail->next = e;
        else head = e;
        tail = e;
    }
    void clear() {
        while (head) {
            Entry *next = head->next;
            delete head;
            head = next;
        }
        tail = nullptr;
    }
};

TEST(PointCloneMap, AnswersEveryLookupAsTheListWalkDoes) {
    // Clones of meshes with heavily shared points: many repeated lookups of few keys, keys
    // spread like heap addresses, the null clone point a host may give, and clearing per clone.
    std::mt19937 gen(7);
    PointCloneMap map;
    ListPointMap reference;
    for (int clone = 0; clone < 4; ++clone) {
        for (int step = 0; step < 5000; ++step) {
            LWPntID b = pointId(0x10000 + 48 * (gen() % 1500));
            LWPntID fromMap = pointId(0xdead);
            bool found = map.find(b, fromMap);
            const ListPointMap::Entry *entry = reference.lookup(b);
            ASSERT_EQ(found, entry != nullptr);
            if (entry) {
                EXPECT_EQ(fromMap, entry->clonePoint);
                continue;
            }
            LWPntID built = (gen() % 50 == 0) ? nullptr : pointId(0x900000 + 16 * step + clone);
            map.add(b, built);
            reference.append(b, built);
        }
        size_t listLength = 0;
        for (const ListPointMap::Entry *e = reference.head; e; e = e->next) ++listLength;
        EXPECT_EQ(map.size(), listLength);
        map.clear();
        reference.clear();
        LWPntID unused;
        EXPECT_FALSE(map.find(pointId(0x10000), unused));
        EXPECT_EQ(map.size(), 0u);
    }
}

// Clones built polygon by polygon from scans of one background, as clonePolygon does: each
// corner's clone point is looked up by its number, and built (appended to the list) when missing.
// The scans repeat (numbers from the scan learnt), grow longer, list a point twice, drop
// polygons, then come in another order and from another background; each answer must be the
// list walk's, and each clone must hold as many points as the list.
TEST(PointCloneMap, CornerNumbersAnswerAsTheListWalkWhateverTheScans) {
    using Polygon = std::vector<LWPntID>;
    std::mt19937 gen(11);
    std::vector<Polygon> background;
    for (uintptr_t row = 0; row < 6; ++row)
        for (uintptr_t col = 0; col < 6; ++col) {
            uintptr_t a = 0x4000 + 64 * (row * 7 + col);
            background.push_back({pointId(a), pointId(a + 64), pointId(a + 64 * 8), pointId(a + 64 * 7)});
        }
    background.push_back({pointId(0x4000), pointId(0x4040), pointId(0x4000)}); // a point twice
    background.push_back({});                                                  // no corners
    std::vector<Polygon> shortScan(background.begin(), background.begin() + 20);
    std::vector<Polygon> shuffled = background;
    std::shuffle(shuffled.begin(), shuffled.end(), gen);
    std::vector<Polygon> other;
    for (uintptr_t i = 0; i < 30; ++i) other.push_back({pointId(0x90000 + 8 * i), pointId(0x4000 + 64 * (i % 9))});
    const std::vector<const std::vector<Polygon> *> scans = {&shortScan, &background, &background, &shortScan,
                                                             &background, &shuffled,  &background, &other};

    PointCloneMap map;
    ListPointMap reference;
    uintptr_t built = 0;
    for (size_t clone = 0; clone < scans.size(); ++clone) {
        SCOPED_TRACE(clone);
        for (const Polygon &corners : *scans[clone]) {
            EDPolygonInfo info{};
            info.numPnts = int(corners.size());
            info.points = corners.data();
            const uint32_t *numbers = map.cornerNumbers(info);
            for (size_t k = 0; k < corners.size(); ++k) {
                LWPntID fromMap = pointId(0xdead);
                bool found = map.findNumber(numbers[k], fromMap);
                const ListPointMap::Entry *entry = reference.lookup(corners[k]);
                ASSERT_EQ(found, entry != nullptr) << "corner " << k;
                LWPntID byId = pointId(0xbeef);
                ASSERT_EQ(map.find(corners[k], byId), found);
                if (entry) {
                    EXPECT_EQ(fromMap, entry->clonePoint);
                    EXPECT_EQ(byId, entry->clonePoint);
                    continue;
                }
                LWPntID point = (++built % 17 == 0) ? nullptr : pointId(0x800000 + 16 * built);
                map.addNumber(numbers[k], point);
                reference.append(corners[k], point);
            }
        }
        size_t listLength = 0;
        for (const ListPointMap::Entry *e = reference.head; e; e = e->next) ++listLength;
        EXPECT_EQ(map.size(), listLength);
        map.clear();
        reference.clear();
    }
    map.release();
    EXPECT_EQ(map.size(), 0u);
}

} // namespace
