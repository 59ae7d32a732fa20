// Which placement the run uses: the command's own, unless the host's placement service asks for
// the even one.
#pragma once

#include <cstdint>

class CloneSettings;
class StreamRandom;
struct WeightMapCatalog;

bool evenPlacementAsked();

// Places the clones by the chosen placement (and tells the host's service what an even one
// achieved).
void placeChosen(const WeightMapCatalog &catalog, const CloneSettings &settings);

// While one lives, clone `index`'s draws (parameters and jitter) come from the clone's own
// stream when the placement is even; with the command's own placement it changes nothing, and the
// draws go on in the run's one sequence.
class CloneDraws {
public:
    CloneDraws(const CloneSettings &settings, int32_t index);
    ~CloneDraws();
    CloneDraws(const CloneDraws &) = delete;
    CloneDraws &operator=(const CloneDraws &) = delete;

    // The clone's own stream as it stands (its later draws, the jitter, go on from here), or null
    // when the draws are the run's one sequence.
    const StreamRandom *stream() const;

private:
    bool own_ = false;
};

// Back to the run's one sequence, on any path out of the build.
void endCloneDraws();
