// The even placement: clones spread by area over every target polygon, the count asked exactly
// (or, with an absolute distance, as many as fit), a spacing kept, each candidate and clone drawn
// from its own stream.
#pragma once

#include "host/api/placement.h"

#include <cstdint>

class CloneSettings;
struct TargetPolyTable;
struct WeightMapCatalog;

// Fills placementList (in the order the clones were placed) and meanPolyArea. `minDistance`
// above 0 is an absolute distance no two clones come closer than; 0 takes the spacing from the
// count and Distribution. `summary` gets what the placement achieved. Up to `threads` threads in
// all draw candidates (candidate_source.h); the result is the same for any number.
void placeEvenly(const TargetPolyTable &targets, const WeightMapCatalog &catalog, const CloneSettings &settings,
                 double minDistance, StrewelPlacementSummary &summary, int threads = 1);

// How many clones per unit of area a polygon of density weight `weight` receives, relative to
// weight 0: the square of the factor by which the command's own density test narrows (weight
// above 1 %) or widens (below -1 %) the spacing, and none at -80 % or below, where that test
// rejects every candidate.
double densityFactorOf(double weight);
