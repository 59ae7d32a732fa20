// The modal settings form: shows a CloneSettings record, lets the user edit it,
// and gives the values back only when the run asks for them.
#pragma once

#include "host/api/services.h"

class CloneSettings;

// Control ids of the form.
enum SettingsControlId : unsigned long {
    ctlAbout = 0x8001,
    ctlNumberOfClones = 0x8002,
    ctlSizeVariation = 0x8003,
    ctlSizeVariationY = 0x8004,
    ctlSizeVariationZ = 0x8005,
    ctlIndependentSizes = 0x8006,
    ctlSizeDependsOnPolyArea = 0x8007,
    ctlHeadingMin = 0x8008,
    ctlHeadingMax = 0x8009,
    ctlPitchMin = 0x800A,
    ctlPitchMax = 0x800B,
    ctlDependencePower = 0x800C,
    ctlBankMin = 0x800D,
    ctlBankMax = 0x800E,
    ctlDistribution = 0x800F,
    ctlIterations = 0x8010,
    ctlAlignWithNormals = 0x8011,
    ctlDensityWeightMap = 0x8012,
    ctlRandomSeed = 0x8013,
    ctlJitter = 0x8014,
    ctlMinSlopeAngle = 0x8015,
    ctlMaxSlopeAngle = 0x8016,
    ctlSlopeAngleLimits = 0x8017,
    ctlSizeWeightMap = 0x8018,
    ctlSizeWeightMapInfluence = 0x8019,
    ctlResetValues = 0x801A,
    ctlZeroAngles = 0x801B,
    ctlAutoMorphMaps = 0x801C,
};

// The panel of the current run's panel step, or null.
extern LWXPanelID currentPanel;

// Makes, fills and posts the form. Gives post's result (non-zero: confirmed), or 0 when no
// panel could be made. `weightMapChoices` ("none", the map names, a null end) must stay
// valid until the panel is destroyed.
int showSettingsPanel(const CloneSettings &settings, const char **weightMapChoices);
// Destroys the current panel, if there is one.
void destroySettingsPanel();

// Moves every value control's value from the record into the form, and back.
void settingsToPanel(const CloneSettings &settings);
void settingsFromPanel(CloneSettings &settings);

// Button actions; they ignore their arguments and work on the current panel.
void onResetValues(LWXPanelID panel, int controlId);
void onZeroAngles(LWXPanelID panel, int controlId);
void onAbout(LWXPanelID panel, int controlId);
