// A number for every background point a run meets: 0, 1, 2, ... in the order they are met.
#pragma once

#include "host/api/types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class PointNumbers {
public:
    // The point's number, given it now when it has none. May throw std::bad_alloc, leaving the
    // numbers as they were.
    uint32_t numberOf(LWPntID point);
    // The point's number, or false when it has none.
    bool find(LWPntID point, uint32_t &number) const;
    size_t count() const { return count_; }
    void release();

private:
    struct Slot {
        LWPntID key = nullptr;
        uint32_t number = 0;
        bool used = false;
    };
    std::vector<Slot> slots_; // a power of two in size, at most half full
    size_t count_ = 0;

    size_t home(LWPntID key) const;
    size_t slotOf(LWPntID key) const; // the key's slot, or the free slot where it would go
    void grow();
};
