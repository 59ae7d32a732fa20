// Where the clones stand: the placement list and the placement pass that fills it.
#pragma once

#include "plugin/geometry/vec3.h"

#include <cstdint>
#include <vector>

class CloneSettings;
struct TargetPolyTable;
struct WeightMapCatalog;

struct ClonePlacement {
    int32_t polyIndex = 0;
    Vec3 position;
    double alignHeading = 0.0;
    double alignBank = 0.0;
    double polyArea = 0.0;
};

// The placements in ascending x of their positions, equal x in the order they were placed.
// Clones are built walking it from the front.
struct PlacementList {
    std::vector<ClonePlacement> placements;
};

extern PlacementList placementList;
extern double meanPolyArea;

// What the last placement pass went through, for the run's summary. Reset by placeClones;
// acceptCandidate counts its rejections into it.
struct PlacementStats {
    double baseSpacing = 0.0;
    double smallestAcceptedSpacing = 0.0; // 0 until a clone is accepted at a distance
    int32_t takenUntested = 0;            // clones taken after their last try failed
    int64_t rejectedByDensity = 0;
    int64_t rejectedBySpacing = 0;
};

extern PlacementStats placementStats;

// Fills placementList with clones standing on the polygons of `targets` and sets meanPolyArea.
// An empty table places nothing (the run stops before placement then).
void placeClones(const TargetPolyTable &targets, const WeightMapCatalog &catalog, const CloneSettings &settings);
void releasePlacements();

// The steps of placeClones, for the tests and the benchmark.

// sqrt(total / numberOfClones) * distribution.
double baseSpacingFor(double totalArea, int32_t numberOfClones, double distribution);
// The spacing of a clone's try number `tries` (1 for the first) out of `iterations`.
double trySpacing(double baseSpacing, int64_t tries, int32_t iterations);

// Empties placementList and readies the neighbour test for about
// `expectedCount` placements at spacings near `typicalSpacing`, most of them
// in the box from `low` to `high`.
void beginPlacements(double typicalSpacing, const Vec3 &low, const Vec3 &high, int32_t expectedCount);
// Whether a candidate keeps its distance from the placements so far and passes
// the density test (which draws through longLivedRandom). Reads meanPolyArea
// when sizeDependsOnPolyArea is on.
bool acceptCandidate(const CloneSettings &settings, const Vec3 &p, double area, double weight, double spacing);
// Adds a placement at p to the end of the list and to the neighbour test, and gives it for the
// caller to fill in. Until finishPlacements the list holds the placements in the order they were added.
ClonePlacement &appendPlacement(const Vec3 &p);
// Puts the list in its final order: ascending x, equal x in the order of
// insertion, and placements whose x is not a number last, in the order of insertion.
void finishPlacements();
