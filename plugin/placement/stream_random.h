// StreamRandom: the even placement's generator, SplitMix64 (Steele, Lea and Flood, "Fast
// splittable pseudorandom number generators", 2014), with its published constants.
//
// The state is 64 bits and moves by a fixed odd step (the golden ratio's 64-bit fraction); the
// output is the state through a fixed bijective mix. Every step of the state gives a different
// output, all 2^64 states are one cycle, and the output passes the usual statistical batteries.
// A stream is started from a key, the seed and a number (a candidate's, a clone's) mixed by the
// same function, so any stream can be started on its own, in any order and on any thread, and
// what one stream draws never moves another. Its output order is part of the even placement's
// layout contract: changing a constant or the order of draws moves every clone.
#pragma once

#include <cstdint>

class StreamRandom {
public:
    // What a stream is for, so that a candidate and a clone of the same number never share one.
    enum class Purpose : uint64_t { Candidate = 1, Clone = 2 };

    StreamRandom() = default;
    StreamRandom(int32_t seed, Purpose purpose, uint64_t number) { start(seed, purpose, number); }

    void start(int32_t seed, Purpose purpose, uint64_t number) {
        uint64_t key = mix(uint64_t(uint32_t(seed)) * kGamma ^ uint64_t(purpose));
        state_ = mix(key + number * kGamma);
    }

    uint64_t next() {
        state_ += kGamma;
        return mix(state_);
    }
    // Uniform in [0, 1): the top 53 bits, every double of that grid equally likely.
    double unit() { return double(next() >> 11) * 0x1.0p-53; }
    // Uniform in [lo, hi] for lo < hi (either order taken), without the ends' half shares.
    double realRange(double a, double b) {
        if (a == b) return a;
        double lo = a < b ? a : b, hi = a < b ? b : a;
        return unit() * (hi - lo) + lo;
    }
    // Each integer from lo to hi equally likely, both included (either order taken).
    int32_t intRange(int32_t a, int32_t b) {
        if (a == b) return a;
        int64_t lo = a < b ? a : b, hi = a < b ? b : a;
        uint64_t span = uint64_t(hi - lo) + 1;
        // Multiply-shift on the top 32 bits: uniform over [0, span) to within span / 2^32, far
        // below anything a run could show for the spans a clone draws (a morph suffix count).
        uint64_t top = next() >> 32;
        uint64_t pick = span <= (uint64_t(1) << 32) ? (top * span) >> 32 : uint64_t(unit() * double(span));
        if (pick >= span) pick = span - 1;
        return int32_t(lo + int64_t(pick));
    }

    static uint64_t mix(uint64_t z) {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

private:
    static constexpr uint64_t kGamma = 0x9E3779B97F4A7C15ull;
    uint64_t state_ = 0;
};
