// RandomSource: the run's one seeded random sequence.
//
// Every instance draws from the same generator state, so a reseed through any
// instance governs the draws of all of them, and their draws interleave in one
// sequence.
#pragma once

#include <cstdint>

class RandomSource {
public:
    RandomSource();          // seeds the shared state from the clock
    virtual ~RandomSource(); // leaves the state as it is

    void reseed(int32_t seed);
    double unitValue();
    int32_t intRange(int32_t a, int32_t b);
    double realRange(double a, double b);
    // What intRange(a, b) would give as the `steps`-th raw step from now (1 = the next one),
    // without moving the sequence or counting a step. Only a guess at a later draw, for reading
    // memory ahead: the guess is right when the draws between take one step each.
    static int32_t peekIntRange(int32_t steps, int32_t a, int32_t b);
    // The unit value (as unitValue gives it) of the `steps`-th raw step from now, without moving
    // the sequence; with skip, a draw worked out ahead can be taken over exactly.
    static double peekUnit(int32_t steps);
    // Moves the sequence `steps` raw steps on, as that many draws would.
    static void skip(int32_t steps);
    // The raw output (0 to 32767) of the `steps`-th raw step from now, without moving the sequence.
    static int32_t peekOutput(int32_t steps);
    // What intRange(a, b) gives when its step has raw output `output`.
    static int32_t intOfOutput(int32_t output, int32_t a, int32_t b);
    // The generator's state: the sequence from here on is a function of it alone.
    static uint32_t stateNow();
    // realRange's arithmetic on a unit value that is already drawn; a == b is the caller's case.
    static double rangeOfUnit(double unit, double a, double b);

    // Number of raw steps taken so far on this thread; for checking draw accounting.
    static uint64_t drawCount();
};

// The long-lived instance, alive while the module is loaded (defined with the module state in
// plugin/shell/module_state.cpp).
extern RandomSource longLivedRandom;
