// The run's random sequence: a 32-bit linear congruential generator
// (multiplier 214013, increment 2531011) whose output is bits 16 to 30 of the
// new state. A run is repeatable only if this exact generator is used, so it
// is written out here rather than taken from the platform.
//
// There is one state per thread, shared by every RandomSource: placement
// reseeds through its own instance, and the per-clone draws made through the
// long-lived instance continue that same sequence.
#include "plugin/placement/random_source.h"

#include <ctime>

namespace {

// The state and the count of steps are one thread-local record: in the loaded module each
// separate thread-local variable costs a lookup call per access, and a step touches both.
struct Generator {
    uint32_t state = 0;
    uint64_t rawSteps = 0;
};

thread_local Generator generator;

uint32_t nextState(uint32_t state) { return state * 214013u + 2531011u; }

uint32_t outputOf(uint32_t state) { return (state >> 16) & 0x7FFFu; }

// One step of the generator: an integer from 0 to 32767.
uint32_t rawStep() {
    Generator &g = generator;
    g.state = nextState(g.state);
    ++g.rawSteps;
    return outputOf(g.state);
}

double unitOf(uint32_t raw) { return double(raw) / 32767.0; }

// Adding 0.5 and truncating rounds to the nearest integer for non-negative
// values, so the two end values get half the share of the inner ones. Every
// result that depends on the sequence relies on this uneven draw.
int32_t intFromUnit(double unit, int32_t a, int32_t b) {
    int32_t lo = a < b ? a : b;
    int32_t hi = a < b ? b : a;
    // The span is formed in 64 bits: the full int32 range would overflow 32.
    int64_t span = int64_t(hi) - int64_t(lo);
    double v = unit * double(span) + double(lo) + 0.5;
    return int32_t(v);
}

// k steps of the generator make one affine map, state * multiplier + increment (mod 2^32). The
// maps for the few step counts a guess looks ahead are made at compile time, so a guess costs one
// step however far ahead it looks.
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

constexpr JumpTable kJumps = makeJumpTable();

} // namespace

RandomSource::RandomSource() { generator.state = uint32_t(std::time(nullptr)); }

RandomSource::~RandomSource() = default;

void RandomSource::reseed(int32_t seed) { generator.state = uint32_t(seed); }

// Dividing by 32767 rather than 32768 makes both 0.0 and 1.0 reachable.
double RandomSource::unitValue() { return unitOf(rawStep()); }

int32_t RandomSource::intRange(int32_t a, int32_t b) {
    if (a == b) return a;
    return intFromUnit(unitValue(), a, b);
}

int32_t RandomSource::intOfOutput(int32_t output, int32_t a, int32_t b) {
    if (a == b) return a;
    return intFromUnit(unitOf(uint32_t(output)), a, b);
}

namespace {

uint32_t stateAfter(int32_t steps) {
    Jump jump = steps >= 0 && steps <= kJumpsAhead ? kJumps.table[steps] : jumpOf(steps);
    return generator.state * jump.multiplier + jump.increment;
}

} // namespace

int32_t RandomSource::peekIntRange(int32_t steps, int32_t a, int32_t b) { return intOfOutput(peekOutput(steps), a, b); }

int32_t RandomSource::peekOutput(int32_t steps) { return int32_t(outputOf(stateAfter(steps))); }

double RandomSource::peekUnit(int32_t steps) { return unitOf(outputOf(stateAfter(steps))); }

void RandomSource::skip(int32_t steps) {
    if (steps <= 0) return;
    generator.state = stateAfter(steps);
    generator.rawSteps += uint64_t(steps);
}

uint32_t RandomSource::stateNow() { return generator.state; }

double RandomSource::rangeOfUnit(double unit, double a, double b) {
    double lo = a < b ? a : b;
    double hi = a < b ? b : a;
    return unit * (hi - lo) + lo;
}

double RandomSource::realRange(double a, double b) {
    if (a == b) return a;
    return rangeOfUnit(unitValue(), a, b);
}

uint64_t RandomSource::drawCount() { return generator.rawSteps; }
