// The hashed point map against the plain list it replaces: entries appended at
// the tail, a lookup walking from the head to the first matching key.
#include "plugin/clone/point_clone_map.h"

#include <gtest/gtest.h>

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

} // namespace
