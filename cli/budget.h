// The budget: what a confirmed panel would add to the object, worked out before anything is
// built, so that a slip of the keyboard (500000 clones of a 40,000-point rock) is refused in
// a moment instead of filling the machine's memory.
#pragma once

#include "host/scene/scene.h"
#include "host/session/host_session.h"
#include "io/count_text.h"
#include "io/object_file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace strewel::cli {

// The background geometry one clone copies.
struct BackgroundSize {
    uint64_t points = 0;
    uint64_t polygons = 0;
    uint64_t corners = 0;      // polygon point references
    uint64_t vmapValues = 0;   // per-point vertex-map values (entries, each of its map's dimension)
    uint64_t vmapFloats = 0;
};

struct RunEstimate {
    int64_t clones = 0;
    uint64_t points = 0;
    uint64_t polygons = 0;
    double megabytes = 0; // what the new geometry takes in the host's memory
};

// `layers` are stored layer numbers.
BackgroundSize measureBackground(const Scene &scene, const std::vector<int> &layers);
RunEstimate estimateRun(const BackgroundSize &background, int64_t clones);

// The "Number of Clones" the form shows; false when the form has no such readable value.
bool clonesInForm(const PanelView &form, int64_t &clones);

// "500 clones x 8 points and 6 polygons: 4,000 points, 3,000 polygons, about 0.2 MB"
std::string describeEstimate(const RunEstimate &estimate, const BackgroundSize &background);

// Empty when the run fits under `maxPoints`; otherwise the reason to refuse it.
std::string budgetRefusal(const RunEstimate &estimate, const BackgroundSize &background, uint64_t maxPoints);

// A few points can carry many polygons, corners and map values, so the run is also held to what
// its new geometry would take in memory. The default leaves a machine of 24 GB room for the
// object it started from, the writer's encoding and everything else it runs.
constexpr uint64_t kDefaultMaxMegabytes = 8192;
// Empty when the run's estimated memory fits under `maxMegabytes`; otherwise why not.
std::string memoryRefusal(const RunEstimate &estimate, const BackgroundSize &background, uint64_t maxMegabytes);

// Placement's cost is its candidates: a clone draws at most Iterations + 1 of them, each tested
// against its neighbours. The default allows a million clones of a thousand tries (about a
// minute); a run beyond it (the largest Iterations with no room between clones) would not end
// in a lifetime.
constexpr uint64_t kDefaultMaxTries = 1000000000;

// The most candidates placement may draw for `clones` and `iterations` (0 for fewer than 1 clone).
uint64_t worstCaseTries(int64_t clones, int64_t iterations);

// The "Iterations" the form shows; false when it has no such readable value.
bool iterationsInForm(const PanelView &form, int64_t &iterations);

// "30 clones x (15 + 1) tries: at most 480 candidates"; "" when the form lacks either value.
// `evenPlacement`: the even placement's tries do not depend on "Iterations" (it ends by its own
// rule), so neither the worst case nor the limit applies to it.
std::string describeTries(const PanelView &form, bool evenPlacement = false);

// Empty when placement's worst case fits under `maxTries`; otherwise the reason to refuse it.
std::string triesRefusal(const PanelView &form, uint64_t maxTries, bool evenPlacement = false);

using io::withThousands;

} // namespace strewel::cli

namespace strewel::cli {

// Empty when the first foreground layer can take the run's points and point references;
// the scene indexes them with 32 bits, whatever --max-points allows.
std::string capacityRefusal(const RunEstimate &estimate, const BackgroundSize &background, const Layer &target);

// Empty when the output's format can index what the run gives the first foreground layer (an
// LWO layer holds at most 2^24 points and 2^24 polygons); otherwise the reason to refuse the
// run before it starts.
std::string formatRefusal(const RunEstimate &estimate, const Layer &target, ObjectFormat format);

} // namespace strewel::cli
