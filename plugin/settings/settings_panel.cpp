// The settings form. Two parallel tables describe its controls (what the user
// sees, and what kind of value each holds); a hint list adds the title,
// dividers, popup entries, button actions and enable rules. Values move
// between the record and the form only through settingsToPanel and
// settingsFromPanel, so the record changes only when the run asks for the
// form's values after the user confirmed it.
#include "plugin/settings/settings_panel.h"

#include "plugin/settings/clone_settings.h"
#include "plugin/shell/host_state.h"

#include <cstdint>
#include <cstring>
#include <vector>

LWXPanelID currentPanel = nullptr;

namespace {

// Controls in the order the form shows them.
const LWXPanelControl controlTable[] = {
    {ctlAbout, "About", "vButton"},
    {ctlNumberOfClones, "Number of Clones", "integer"},
    {ctlIndependentSizes, "Independent Sizes", "iBoolean"},
    {ctlSizeVariation, "Size Variations", "percent"},
    {ctlSizeVariationY, "Y", "percent"},
    {ctlSizeVariationZ, "Z", "percent"},
    {ctlSizeWeightMap, "Size WeightMap", "iPopChoice"},
    {ctlSizeWeightMapInfluence, "Size WeightMap Influence", "percent"},
    {ctlSizeDependsOnPolyArea, "Size depends on Poly Area", "iBoolean"},
    {ctlDependencePower, "Dependence Power", "percent"},
    {ctlDensityWeightMap, "Density WeightMap", "iPopChoice"},
    {ctlHeadingMin, "Random rotation H Min", "angle"},
    {ctlHeadingMax, "H Max", "angle"},
    {ctlPitchMin, "P Min", "angle"},
    {ctlPitchMax, "P Max", "angle"},
    {ctlBankMin, "B Min", "angle"},
    {ctlBankMax, "B Max", "angle"},
    {ctlZeroAngles, "Zero Angles", "vButton"},
    {ctlAlignWithNormals, "Aligh with normals", "iBoolean"},
    {ctlJitter, "Jitter Cloned points", "float"},
    {ctlSlopeAngleLimits, "Slope Angle Limits", "iBoolean"},
    {ctlMinSlopeAngle, "Min Slope Angle", "angle"},
    {ctlMaxSlopeAngle, "Max Slope Angle", "angle"},
    {ctlDistribution, "Distribution", "percent"},
    {ctlIterations, "Iterations", "integer"},
    {ctlRandomSeed, "Random Seed", "integer"},
    {ctlAutoMorphMaps, "Auto morph maps", "integer"},
    {ctlResetValues, "Reset Values", "vButton"},
    {0, nullptr, nullptr},
};

const LWXPanelDataDesc dataTable[] = {
    {ctlAbout, "About", "vButton"},
    {ctlNumberOfClones, "Number of Clones", "integer"},
    {ctlIndependentSizes, "Independent Sizes", "integer"},
    {ctlSizeVariation, "Size Variations", "float"},
    {ctlSizeVariationY, "Y", "float"},
    {ctlSizeVariationZ, "Z", "float"},
    {ctlSizeWeightMap, "Size WeightMap", "integer"},
    {ctlSizeWeightMapInfluence, "Size WeightMap Influence", "float"},
    {ctlSizeDependsOnPolyArea, "Size depends on Poly Area", "integer"},
    {ctlDependencePower, "Dependence Power", "float"},
    {ctlDensityWeightMap, "Density WeightMap", "integer"},
    {ctlHeadingMin, "Random rotation H Min", "float"},
    {ctlHeadingMax, "H Max", "float"},
    {ctlPitchMin, "P Min", "float"},
    {ctlPitchMax, "P Max", "float"},
    {ctlBankMin, "B Min", "float"},
    {ctlBankMax, "B Max", "float"},
    {ctlZeroAngles, "Zero Angles", "vButton"},
    {ctlAlignWithNormals, "Aligh with normals", "integer"},
    {ctlJitter, "Jitter Cloned points", "float"},
    {ctlSlopeAngleLimits, "Slope Angle Limits", "integer"},
    {ctlMinSlopeAngle, "Min Slope Angle", "float"},
    {ctlMaxSlopeAngle, "Max Slope Angle", "float"},
    {ctlDistribution, "Distribution", "float"},
    {ctlIterations, "Iterations", "integer"},
    {ctlRandomSeed, "Random Seed", "integer"},
    {ctlAutoMorphMaps, "Auto morph maps", "integer"},
    {ctlResetValues, "Reset Values", "vButton"},
    {0, nullptr, nullptr},
};

// Which record field each value control shows: an "integer" control a signed
// 32-bit field, a "float" control a double.
struct ValueControl {
    unsigned long id;
    int32_t CloneSettings::*integer;
    double CloneSettings::*real;
};

const ValueControl valueControls[] = {
    {ctlNumberOfClones, &CloneSettings::numberOfClones, nullptr},
    {ctlIndependentSizes, &CloneSettings::independentSizes, nullptr},
    {ctlSizeVariation, nullptr, &CloneSettings::sizeVariation},
    {ctlSizeVariationY, nullptr, &CloneSettings::sizeVariationY},
    {ctlSizeVariationZ, nullptr, &CloneSettings::sizeVariationZ},
    {ctlSizeWeightMap, &CloneSettings::sizeWeightMap, nullptr},
    {ctlSizeWeightMapInfluence, nullptr, &CloneSettings::sizeWeightMapInfluence},
    {ctlSizeDependsOnPolyArea, &CloneSettings::sizeDependsOnPolyArea, nullptr},
    {ctlDependencePower, nullptr, &CloneSettings::dependencePower},
    {ctlDensityWeightMap, &CloneSettings::densityWeightMap, nullptr},
    {ctlHeadingMin, nullptr, &CloneSettings::headingMin},
    {ctlHeadingMax, nullptr, &CloneSettings::headingMax},
    {ctlPitchMin, nullptr, &CloneSettings::pitchMin},
    {ctlPitchMax, nullptr, &CloneSettings::pitchMax},
    {ctlBankMin, nullptr, &CloneSettings::bankMin},
    {ctlBankMax, nullptr, &CloneSettings::bankMax},
    {ctlAlignWithNormals, &CloneSettings::alignWithNormals, nullptr},
    {ctlJitter, nullptr, &CloneSettings::jitter},
    {ctlSlopeAngleLimits, &CloneSettings::slopeAngleLimits, nullptr},
    {ctlMinSlopeAngle, nullptr, &CloneSettings::minSlopeAngle},
    {ctlMaxSlopeAngle, nullptr, &CloneSettings::maxSlopeAngle},
    {ctlDistribution, nullptr, &CloneSettings::distribution},
    {ctlIterations, &CloneSettings::iterations, nullptr},
    {ctlRandomSeed, &CloneSettings::randomSeed, nullptr},
    {ctlAutoMorphMaps, &CloneSettings::autoMorphMaps, nullptr},
};

const LWXPanelHint tagLabel = 0x3D000B03u;
const LWXPanelHint tagDivider = 0x3D021481u;
const LWXPanelHint tagPopupEntries = 0x3D014503u;
const LWXPanelHint tagButtonAction = 0x3D015F02u;
const LWXPanelHint tagEnableRule = 0x3D01F984u;

// The hint list outlives hint(): it stays alive while the panel exists.
std::vector<LWXPanelHint> panelHints;

LWXPanelHint word(const void *pointer) { return reinterpret_cast<LWXPanelHint>(pointer); }
LWXPanelHint word(LWXPanelBtnClickFunc *action) { return reinterpret_cast<LWXPanelHint>(action); }

void buildHintList(const char **weightMapChoices) {
    panelHints = {
        tagLabel, 0, word("Strewel 1.5"), 0,

        tagDivider, ctlAbout, 0,
        tagDivider, ctlDependencePower, 0,
        tagDivider, ctlDensityWeightMap, 0,
        tagDivider, ctlZeroAngles, 0,
        tagDivider, ctlAlignWithNormals, 0,
        tagDivider, ctlJitter, 0,
        tagDivider, ctlMaxSlopeAngle, 0,
        tagDivider, ctlRandomSeed, 0,

        tagPopupEntries, ctlDensityWeightMap, word(weightMapChoices), 0,
        tagPopupEntries, ctlSizeWeightMap, word(weightMapChoices), 0,

        tagButtonAction, ctlResetValues, word(onResetValues),
        tagButtonAction, ctlZeroAngles, word(onZeroAngles),
        tagButtonAction, ctlAbout, word(onAbout),

        tagEnableRule, ctlSlopeAngleLimits, word("Slope Angle is Disabled"), 0, 0,
            ctlMaxSlopeAngle, ctlMinSlopeAngle, 0,
        tagEnableRule, ctlIndependentSizes, word("Size axes are linked"), 0, 0,
            ctlSizeVariationY, ctlSizeVariationZ, 0,
        tagEnableRule, ctlSizeWeightMap, word("Choose any weightmap first"), 0, 0,
            ctlSizeWeightMapInfluence, 0,
        tagEnableRule, ctlSizeDependsOnPolyArea,
            word("Control is disabled. Select 'Size Depends on Poly Area' first"), 0, 0,
            ctlDependencePower, 0,

        0,
    };
}

void setDouble(unsigned long id, double value) {
    hostState.panels->formSet(currentPanel, id, &value);
}

} // namespace

int showSettingsPanel(const CloneSettings &settings, const char **weightMapChoices) {
    // Without a panel service there is no form to confirm: the same as a cancel.
    currentPanel = hostState.panels ? hostState.panels->create(LWXP_FORM, controlTable) : nullptr;
    if (!currentPanel) return 0;
    hostState.panels->describe(currentPanel, dataTable, nullptr, nullptr);
    buildHintList(weightMapChoices);
    hostState.panels->hint(currentPanel, 0, panelHints.data());
    settingsToPanel(settings);
    return hostState.panels->post(currentPanel);
}

void destroySettingsPanel() {
    if (currentPanel) hostState.panels->destroy(currentPanel);
    currentPanel = nullptr;
    panelHints.clear();
}

void settingsToPanel(const CloneSettings &settings) {
    for (const ValueControl &control : valueControls) {
        const void *field = control.integer ? static_cast<const void *>(&(settings.*control.integer))
                                            : static_cast<const void *>(&(settings.*control.real));
        hostState.panels->formSet(currentPanel, control.id, field);
    }
}

// A control the form cannot report (a null value) leaves its field as it was
// rather than being read through a null pointer.
void settingsFromPanel(CloneSettings &settings) {
    for (const ValueControl &control : valueControls) {
        const void *value = hostState.panels->formGet(currentPanel, control.id);
        if (!value) continue;
        if (control.integer)
            std::memcpy(&(settings.*control.integer), value, sizeof(int32_t));
        else
            std::memcpy(&(settings.*control.real), value, sizeof(double));
    }
}

void onResetValues(LWXPanelID, int) {
    CloneSettings defaults;
    settingsToPanel(defaults);
}

void onZeroAngles(LWXPanelID, int) {
    setDouble(ctlHeadingMin, 0.0);
    setDouble(ctlHeadingMax, 0.0);
    setDouble(ctlPitchMax, 0.0);
    setDouble(ctlPitchMin, 0.0);
    setDouble(ctlBankMax, 0.0);
    setDouble(ctlBankMin, 0.0);
}

void onAbout(LWXPanelID, int) {
    if (hostState.messages)
        hostState.messages->info("Strewel 1.5, by the Strewel authors",
                                 "Home page: https://strewel.example.org/");
}
