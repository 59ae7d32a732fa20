// The run's random sequence: a 32-bit linear congruential generator
// (multiplier 214013, increment 2531011) whose output is bits 16 to 30 of the
// new state. A run is repeatable only if this exact generator is used, so it
// is written out here rather than taken from the platform.
//
// There is one state per thread, shared by every RandomSource: placement
// reseeds through its own instance, and the per-clone draws made through the
// long-lived instance continue that same sequence.
#include "plugin/placement/random_source.h"

#include "plugin/placement/stream_random.h"

#include <ctime>

namespace {

// The state and the count of steps are one thread-local record: in the loaded module each
// separate thread-local variable costs a lookup call per access, and a step touches both.
struct Generator {
    uint32_t state = 0;
    uint64_t rawSteps = 0;
    StreamRandom *stream = nullptr; // set: draws come from it instead
};

thread_local Generator generator;

// One step of the generator: an integer from 0 to 32767.
uint32_t rawStep() {
    Generator &g = generator;
    g.state = RandomSource::stateAfter(g.state, 1);
    ++g.rawSteps;
    return uint32_t(RandomSource::outputOf(g.state));
}

} // namespace

RandomSource::RandomSource() { generator.state = uint32_t(std::time(nullptr)); }

RandomSource::~RandomSource() = default;

void RandomSource::reseed(int32_t seed) { generator.state = uint32_t(seed); }

double RandomSource::unitValue() {
    if (StreamRandom *stream = generator.stream) return stream->unit();
    return unitOfOutput(int32_t(rawStep()));
}

int32_t RandomSource::intRange(int32_t a, int32_t b) {
    if (a == b) return a;
    if (StreamRandom *stream = generator.stream) return stream->intRange(a, b);
    return intFromUnit(unitValue(), a, b);
}

void RandomSource::drawFrom(StreamRandom *stream) { generator.stream = stream; }

void RandomSource::skip(int32_t steps) {
    if (steps <= 0) return;
    Generator &g = generator;
    g.state = stateAfter(g.state, steps);
    g.rawSteps += uint64_t(steps);
}

uint32_t RandomSource::stateNow() { return generator.state; }

double RandomSource::realRange(double a, double b) {
    if (a == b) return a;
    if (StreamRandom *stream = generator.stream) return stream->realRange(a, b);
    return rangeOfUnit(unitValue(), a, b);
}

uint64_t RandomSource::drawCount() { return generator.rawSteps; }
