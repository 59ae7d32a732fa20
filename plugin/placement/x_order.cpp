// A stable sort of 64-bit keys by their digits, least significant first (a radix sort).
//
// A double's bits, with the sign bit set for a positive value and every bit flipped for a
// negative one, order as unsigned integers the way the values order. -0 is made +0 first, so the
// two get one key and keep their order, and every x that is not a number gets the largest key,
// above infinity's. Each pass is a counting sort by 16 bits, which keeps the order of equal
// digits, so after the four passes equal keys stand in the order given: the stable sort's
// answer. A pass whose digit is the same in every key moves nothing and is skipped. Four passes
// over 16-byte (key, index) pairs cost far less than a merge sort moving the whole placement
// records some twenty times over.
#include "plugin/placement/x_order.h"

#include <cmath>
#include <cstring>

namespace {

struct Keyed {
    uint64_t key;
    uint32_t index;
};

uint64_t orderKey(double x) {
    if (std::isnan(x)) return UINT64_MAX;
    if (x == 0.0) x = 0.0; // -0 as +0
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits >> 63) != 0 ? ~bits : bits | (uint64_t(1) << 63);
}

} // namespace

std::vector<uint32_t> xOrder(const std::vector<ClonePlacement> &placements) {
    const std::size_t n = placements.size();
    std::vector<Keyed> keyed(n), moved(n);
    for (std::size_t i = 0; i < n; ++i) keyed[i] = {orderKey(placements[i].position.x), uint32_t(i)};
    constexpr int kDigitBits = 16;
    constexpr std::size_t kBuckets = std::size_t(1) << kDigitBits;
    std::vector<std::size_t> start(kBuckets);
    for (int shift = 0; shift < 64; shift += kDigitBits) {
        std::fill(start.begin(), start.end(), 0);
        for (const Keyed &k : keyed) ++start[(k.key >> shift) & (kBuckets - 1)];
        if (n == 0 || start[(keyed[0].key >> shift) & (kBuckets - 1)] == n) continue;
        std::size_t at = 0;
        for (std::size_t &s : start) {
            std::size_t count = s;
            s = at;
            at += count;
        }
        for (const Keyed &k : keyed) moved[start[(k.key >> shift) & (kBuckets - 1)]++] = k;
        keyed.swap(moved);
    }
    std::vector<uint32_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = keyed[i].index;
    return order;
}
