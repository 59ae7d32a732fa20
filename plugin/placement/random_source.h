// RandomSource: the run's one seeded random sequence.
//
// Every instance draws from the same generator state, so a reseed through any
// instance governs the draws of all of them, and their draws interleave in one
// sequence.
#pragma once

#include <cstdint>

class StreamRandom;

// k steps of the generator make one affine map, state * multiplier + increment (mod 2^32). The
// maps for the few step counts a guess looks ahead are made at compile time, so a guess costs one
// step however far ahead it looks.
namespace generator_jumps {

struct Jump {
    uint32_t multiplier = 1, increment = 0;
};

constexpr Jump jumpOf(int32_t steps) {
    Jump jump;
    for (int32_t k = 0; k < steps; ++k) {
        jump.multiplier *= 214013u;
        jump.increment = jump.increment * 214013u + 2531011u;
    }
    return jump;
}

constexpr int32_t kJumpsAhead = 16;

struct JumpTable {
    Jump table[kJumpsAhead + 1];
};

constexpr JumpTable makeJumpTable() {
    JumpTable jumps;
    for (int32_t k = 0; k <= kJumpsAhead; ++k) jumps.table[k] = jumpOf(k);
    return jumps;
}

inline constexpr JumpTable kJumps = makeJumpTable();

} // namespace generator_jumps

class RandomSource {
public:
    RandomSource();          // seeds the shared state from the clock
    virtual ~RandomSource(); // leaves the state as it is

    void reseed(int32_t seed);
    double unitValue();
    int32_t intRange(int32_t a, int32_t b);
    double realRange(double a, double b);
    // Moves the sequence `steps` raw steps on, as that many draws would.
    static void skip(int32_t steps);
    // What intRange(a, b) gives when its step has raw output `output`.
    static int32_t intOfOutput(int32_t output, int32_t a, int32_t b);
    // The generator's state: the sequence from here on is a function of it alone.
    static uint32_t stateNow();
    // realRange's arithmetic on a unit value that is already drawn; a == b is the caller's case.
    static double rangeOfUnit(double unit, double a, double b);

    // While a stream is set on this thread, unitValue, realRange and intRange draw from it and the
    // run's sequence stands still; null goes back to the sequence. The even placement's clones
    // draw their parameters and jitter from streams of their own this way.
    static void drawFrom(StreamRandom *stream);

    // Number of raw steps taken so far on this thread; for checking draw accounting.
    static uint64_t drawCount();

    // The generator's arithmetic on a state the caller holds. The state lives in thread-local
    // storage, and in a loaded module every access to it is a lookup call: a loop that works out
    // coming steps reads the state once (stateNow) and works from these, which touch no state.
    // The state `steps` raw steps after `state` (steps >= 0).
    static uint32_t stateAfter(uint32_t state, int32_t steps) {
        using namespace generator_jumps;
        Jump jump = steps >= 0 && steps <= kJumpsAhead ? kJumps.table[steps] : jumpOf(steps);
        return state * jump.multiplier + jump.increment;
    }
    // A state's raw output, 0 to 32767: bits 16 to 30.
    static int32_t outputOf(uint32_t state) { return int32_t((state >> 16) & 0x7FFFu); }
    // Dividing by 32767 rather than 32768 makes both 0.0 and 1.0 reachable.
    static double unitOfOutput(int32_t output) { return double(output) / 32767.0; }
    // Adding 0.5 and truncating rounds to the nearest integer for non-negative values, so the two
    // end values get half the share of the inner ones. Every result that depends on the sequence
    // relies on this uneven draw.
    static int32_t intFromUnit(double unit, int32_t a, int32_t b) {
        int32_t lo = a < b ? a : b;
        int32_t hi = a < b ? b : a;
        // The span is formed in 64 bits: the full int32 range would overflow 32.
        int64_t span = int64_t(hi) - int64_t(lo);
        double v = unit * double(span) + double(lo) + 0.5;
        return int32_t(v);
    }
};

inline int32_t RandomSource::intOfOutput(int32_t output, int32_t a, int32_t b) {
    if (a == b) return a;
    return intFromUnit(unitOfOutput(output), a, b);
}

inline double RandomSource::rangeOfUnit(double unit, double a, double b) {
    double lo = a < b ? a : b;
    double hi = a < b ? b : a;
    return unit * (hi - lo) + lo;
}

// The long-lived instance, alive while the module is loaded (defined with the module state in
// plugin/shell/module_state.cpp).
extern RandomSource longLivedRandom;
