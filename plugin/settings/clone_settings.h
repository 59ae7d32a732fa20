// CloneSettings: every value of the settings panel, kept while the module is loaded.
#pragma once

#include <cstdint>

class CloneSettings {
public:
    CloneSettings();
    virtual ~CloneSettings();

    int32_t autoMorphMaps;
    double dependencePower;
    double sizeWeightMapInfluence;
    int32_t sizeWeightMap;
    double maxSlopeAngle;
    double minSlopeAngle;
    int32_t slopeAngleLimits;
    double jitter;
    double distribution;
    int32_t alignWithNormals;
    double bankMax;
    double bankMin;
    double pitchMax;
    double pitchMin;
    double headingMax;
    double headingMin;
    double sizeVariation;
    double sizeVariationY;
    double sizeVariationZ;
    int32_t independentSizes;
    int32_t numberOfClones;
    int32_t iterations;
    int32_t sizeDependsOnPolyArea;
    int32_t randomSeed;
    int32_t densityWeightMap;
};

// The process-wide record (defined with the module state in plugin/shell/module_state.cpp).
extern CloneSettings cloneSettings;
