#include "plugin/settings/clone_settings.h"

// The rotation defaults are ten degrees worked out with 3.1415 for pi, so
// their bits are those of 3.1415 / 18, not of pi / 18. The quotient is taken
// once, here, and copied unchanged into the three maxima; the minima are its
// negation, which only flips the sign bit.
CloneSettings::CloneSettings() {
    const double tenDegrees = 3.1415 / 18.0;

    autoMorphMaps = 0;
    dependencePower = 0.5;
    sizeWeightMapInfluence = 0.5;
    sizeWeightMap = 0;
    maxSlopeAngle = 3.1415;
    minSlopeAngle = 0.0;
    slopeAngleLimits = 0;
    jitter = 0.0;
    distribution = 0.8;
    alignWithNormals = 1;
    bankMax = tenDegrees;
    bankMin = -tenDegrees;
    pitchMax = tenDegrees;
    pitchMin = -tenDegrees;
    headingMax = tenDegrees;
    headingMin = -tenDegrees;
    sizeVariation = 0.25;
    sizeVariationY = 0.25;
    sizeVariationZ = 0.25;
    independentSizes = 0;
    numberOfClones = 30;
    iterations = 15;
    sizeDependsOnPolyArea = 0;
    randomSeed = 25;
    densityWeightMap = 0;
}

CloneSettings::~CloneSettings() = default;
