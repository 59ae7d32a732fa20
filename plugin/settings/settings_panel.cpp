// The settings form. One table of rows describes its controls (what the user
// sees, what kind of value each holds, which record field it shows, and its
// hints); the panel's tables and hint list are made from it, with the title and
// the enable rules, which tie several controls together. Values move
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

// One control of the form: what the user sees (label, class), the kind of value the form keeps
// for it (type), the record field it shows (an "integer" type a signed 32-bit field, a "float"
// type a double, a button none), and its hints: a divider after it, the weight maps as popup
// entries, a button action. The panel's control table, data table and hint list are all made
// from these rows, so a control is described in one place.
struct ControlRow {
    unsigned long id;
    const char *label;
    const char *controlClass;
    const char *dataType;
    int32_t CloneSettings::*integer;
    double CloneSettings::*real;
    bool dividerAfter;
    bool weightMapPopup;
    LWXPanelBtnClickFunc *action;
};

using S = CloneSettings;

// In the order the form shows them.
const ControlRow controlRows[] = {
    {ctlAbout, "About", "vButton", "vButton", nullptr, nullptr, true, false, onAbout},
    {ctlNumberOfClones, "Number of Clones", "integer", "integer", &S::numberOfClones, nullptr, false, false, nullptr},
    {ctlIndependentSizes, "Independent Sizes", "iBoolean", "integer", &S::independentSizes, nullptr, false, false, nullptr},
    {ctlSizeVariation, "Size Variations", "percent", "float", nullptr, &S::sizeVariation, false, false, nullptr},
    {ctlSizeVariationY, "Y", "percent", "float", nullptr, &S::sizeVariationY, false, false, nullptr},
    {ctlSizeVariationZ, "Z", "percent", "float", nullptr, &S::sizeVariationZ, false, false, nullptr},
    {ctlSizeWeightMap, "Size WeightMap", "iPopChoice", "integer", &S::sizeWeightMap, nullptr, false, true, nullptr},
    {ctlSizeWeightMapInfluence, "Size WeightMap Influence", "percent", "float", nullptr, &S::sizeWeightMapInfluence,
     false, false, nullptr},
    {ctlSizeDependsOnPolyArea, "Size depends on Poly Area", "iBoolean", "integer", &S::sizeDependsOnPolyArea, nullptr,
     false, false, nullptr},
    {ctlDependencePower, "Dependence Power", "percent", "float", nullptr, &S::dependencePower, true, false, nullptr},
    {ctlDensityWeightMap, "Density WeightMap", "iPopChoice", "integer", &S::densityWeightMap, nullptr, true, true,
     nullptr},
    {ctlHeadingMin, "Random rotation H Min", "angle", "float", nullptr, &S::headingMin, false, false, nullptr},
    {ctlHeadingMax, "H Max", "angle", "float", nullptr, &S::headingMax, false, false, nullptr},
    {ctlPitchMin, "P Min", "angle", "float", nullptr, &S::pitchMin, false, false, nullptr},
    {ctlPitchMax, "P Max", "angle", "float", nullptr, &S::pitchMax, false, false, nullptr},
    {ctlBankMin, "B Min", "angle", "float", nullptr, &S::bankMin, false, false, nullptr},
    {ctlBankMax, "B Max", "angle", "float", nullptr, &S::bankMax, false, false, nullptr},
    {ctlZeroAngles, "Zero Angles", "vButton", "vButton", nullptr, nullptr, true, false, onZeroAngles},
    {ctlAlignWithNormals, "Aligh with normals", "iBoolean", "integer", &S::alignWithNormals, nullptr, true, false,
     nullptr},
    {ctlJitter, "Jitter Cloned points", "float", "float", nullptr, &S::jitter, true, false, nullptr},
    {ctlSlopeAngleLimits, "Slope Angle Limits", "iBoolean", "integer", &S::slopeAngleLimits, nullptr, false, false,
     nullptr},
    {ctlMinSlopeAngle, "Min Slope Angle", "angle", "float", nullptr, &S::minSlopeAngle, false, false, nullptr},
    {ctlMaxSlopeAngle, "Max Slope Angle", "angle", "float", nullptr, &S::maxSlopeAngle, true, false, nullptr},
    {ctlDistribution, "Distribution", "percent", "float", nullptr, &S::distribution, false, false, nullptr},
    {ctlIterations, "Iterations", "integer", "integer", &S::iterations, nullptr, false, false, nullptr},
    {ctlRandomSeed, "Random Seed", "integer", "integer", &S::randomSeed, nullptr, true, false, nullptr},
    {ctlAutoMorphMaps, "Auto morph maps", "integer", "integer", &S::autoMorphMaps, nullptr, false, false, nullptr},
    {ctlResetValues, "Reset Values", "vButton", "vButton", nullptr, nullptr, false, false, onResetValues},
};

// The control and data tables the panel service reads, each ended by a zero row.
struct PanelTables {
    std::vector<LWXPanelControl> controls;
    std::vector<LWXPanelDataDesc> data;
};

const PanelTables &panelTables() {
    static const PanelTables tables = [] {
        PanelTables t;
        for (const ControlRow &row : controlRows) {
            t.controls.push_back({row.id, row.label, row.controlClass});
            t.data.push_back({row.id, row.label, row.dataType});
        }
        t.controls.push_back({0, nullptr, nullptr});
        t.data.push_back({0, nullptr, nullptr});
        return t;
    }();
    return tables;
}

// The hint list outlives hint(): it stays alive while the panel exists.
std::vector<LWXPanelHint> panelHints;

LWXPanelHint word(const void *pointer) { return reinterpret_cast<LWXPanelHint>(pointer); }
LWXPanelHint word(LWXPanelBtnClickFunc *action) { return reinterpret_cast<LWXPanelHint>(action); }

void buildHintList(const char **weightMapChoices) {
    panelHints = {XPTAG_LABEL, 0, word("Strewel 1.5"), 0};
    for (const ControlRow &row : controlRows) {
        if (row.dividerAfter) panelHints.insert(panelHints.end(), {XPTAG_DIVADD, row.id, 0});
        if (row.weightMapPopup) panelHints.insert(panelHints.end(), {XPTAG_STRLIST, row.id, word(weightMapChoices), 0});
        if (row.action) panelHints.insert(panelHints.end(), {XPTAG_BUTNOTIFY, row.id, word(row.action)});
    }
    // Each rule: the controller, the text shown while it holds 0, then the controls it greys.
    panelHints.insert(panelHints.end(), {
        XPTAG_ENABLEMSG, ctlSlopeAngleLimits, word("Slope Angle is Disabled"), 0, 0,
            ctlMaxSlopeAngle, ctlMinSlopeAngle, 0,
        XPTAG_ENABLEMSG, ctlIndependentSizes, word("Size axes are linked"), 0, 0,
            ctlSizeVariationY, ctlSizeVariationZ, 0,
        XPTAG_ENABLEMSG, ctlSizeWeightMap, word("Choose any weightmap first"), 0, 0,
            ctlSizeWeightMapInfluence, 0,
        XPTAG_ENABLEMSG, ctlSizeDependsOnPolyArea,
            word("Control is disabled. Select 'Size Depends on Poly Area' first"), 0, 0,
            ctlDependencePower, 0,
        0,
    });
}

void setDouble(unsigned long id, double value) {
    hostState.panels->formSet(currentPanel, id, &value);
}

} // namespace

int showSettingsPanel(const CloneSettings &settings, const char **weightMapChoices) {
    // Without a panel service there is no form to confirm: the same as a cancel.
    currentPanel = hostState.panels ? hostState.panels->create(LWXP_FORM, panelTables().controls.data()) : nullptr;
    if (!currentPanel) return 0;
    hostState.panels->describe(currentPanel, panelTables().data.data(), nullptr, nullptr);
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
    for (const ControlRow &control : controlRows) {
        if (!control.integer && !control.real) continue; // a button holds no value
        const void *field = control.integer ? static_cast<const void *>(&(settings.*control.integer))
                                            : static_cast<const void *>(&(settings.*control.real));
        hostState.panels->formSet(currentPanel, control.id, field);
    }
}

// A control the form cannot report (a null value) leaves its field as it was
// rather than being read through a null pointer.
void settingsFromPanel(CloneSettings &settings) {
    for (const ControlRow &control : controlRows) {
        if (!control.integer && !control.real) continue;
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
