// The settings form as the host builds it from the plug-in's tables and hints,
// its buttons, and how confirmed values carry from run to run.
#include "tests/plugin/shell/plugin_run.h"

#include <map>

namespace strewel::testing {
namespace {

// Each test gets a freshly loaded module and a new scene, and each call of runWith adds a session
// over that same pair. Runs within one test therefore share the module's settings and any change
// made to the scene, which is what lets a test compare one panel with the next.
class SettingsPanel : public ::testing::Test {
protected:
    void SetUp() override {
        module = loadPlugin();
        // A fatal failure in SetUp keeps the test body from running, so the tests dereference the
        // module without checking it again.
        ASSERT_TRUE(module);
        groundAndRock(scene);
    }

    // One run whose panel applies `actions` and then is confirmed or cancelled.
    HostSession &runWith(std::vector<PanelAction> actions, bool cancel) {
        // Sessions are held by pointer so that growing the vector does not move them. A PanelView
        // reference taken from one run stays valid through later runs, as the reset test needs
        // when it keeps the defaults while a second run is made.
        sessions.push_back(std::make_unique<HostSession>(scene));
        HostSession &session = *sessions.back();
        session.panelScript.actions = std::move(actions);
        session.panelScript.cancel = cancel;
        session.run(*module);
        // This is an EXPECT because the fatal ASSERT macros can only be used in functions that
        // return void, and this one returns the session.
        EXPECT_TRUE(session.panelError.empty()) << session.panelError;
        return session;
    }

    // Members are destroyed in reverse order: the sessions go first, then the scene they were
    // built over, and the module last. Keep this order when adding members.
    std::unique_ptr<PluginModule> module;
    Scene scene;
    std::vector<std::unique_ptr<HostSession>> sessions;
};

TEST_F(SettingsPanel, FormFollowsTheControlTableAndHints) {
    const PanelView &form = runWith({}, true).panelAtPost;
    EXPECT_EQ(form.title, "Strewel 1.5");

    // Rows stand in form order, not in id order: 0x8006 comes third, between 0x8002 and 0x8003.
    // Moving a control in the form therefore fails here even if its id and label are unchanged.
    const struct {
        unsigned long id;
        const char *label;
        const char *controlClass;
        const char *dataType;
        bool dividerAfter;
    } expected[] = {
        {0x8001, "About", "vButton", "vButton", true},
        {0x8002, "Number of Clones", "integer", "integer", false},
        {0x8006, "Independent Sizes", "iBoolean", "integer", false},
        {0x8003, "Size Variations", "percent", "float", false},
        {0x8004, "Y", "percent", "float", false},
        {0x8005, "Z", "percent", "float", false},
        {0x8018, "Size WeightMap", "iPopChoice", "integer", false},
        {0x8019, "Size WeightMap Influence", "percent", "float", false},
        {0x8007, "Size depends on Poly Area", "iBoolean", "integer", false},
        {0x800C, "Dependence Power", "percent", "float", true},
        {0x8012, "Density WeightMap", "iPopChoice", "integer", true},
        {0x8008, "Random rotation H Min", "angle", "float", false},
        {0x8009, "H Max", "angle", "float", false},
        {0x800A, "P Min", "angle", "float", false},
        {0x800B, "P Max", "angle", "float", false},
        {0x800D, "B Min", "angle", "float", false},
        {0x800E, "B Max", "angle", "float", false},
        {0x801B, "Zero Angles", "vButton", "vButton", true},
        {0x8011, "Aligh with normals", "iBoolean", "integer", true},
        {0x8014, "Jitter Cloned points", "float", "float", true},
        {0x8017, "Slope Angle Limits", "iBoolean", "integer", false},
        {0x8015, "Min Slope Angle", "angle", "float", false},
        {0x8016, "Max Slope Angle", "angle", "float", true},
        {0x800F, "Distribution", "percent", "float", false},
        {0x8010, "Iterations", "integer", "integer", false},
        {0x8013, "Random Seed", "integer", "integer", true},
        {0x801C, "Auto morph maps", "integer", "integer", false},
        {0x801A, "Reset Values", "vButton", "vButton", false},
    };
    // The sizes must agree before the loop, which uses the row number of the expected table to
    // index the form's controls.
    ASSERT_EQ(form.controls.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const PanelControlView &control = form.controls[i];
        // The id and label checks report the row number, because the label itself is still in
        // question; the later checks can name the control.
        EXPECT_EQ(control.id, expected[i].id) << i;
        EXPECT_EQ(control.label, expected[i].label) << i;
        EXPECT_EQ(control.controlClass, expected[i].controlClass) << control.label;
        EXPECT_EQ(control.dataType, expected[i].dataType) << control.label;
        EXPECT_EQ(control.dividerAfter, expected[i].dividerAfter) << control.label;
    }
}

// With the defaults every rule's controlling value is 0, so every controlled control is
// greyed with its rule's text; the rest are enabled.
TEST_F(SettingsPanel, EnableRulesGreyOutControlsWithTheirTexts) {
    const PanelView &form = runWith({}, true).panelAtPost;
    const std::string slopeOff = "Slope Angle is Disabled", linked = "Size axes are linked",
                      noMap = "Choose any weightmap first",
                      noArea = "Control is disabled. Select 'Size Depends on Poly Area' first";
    // Keyed by label. A control that is not listed here must be enabled, so a new enable rule that
    // is off by default needs its own entry.
    const std::map<std::string, std::string> greyed = {
        {"Y", linked},
        {"Z", linked},
        {"Size WeightMap Influence", noMap},
        {"Dependence Power", noArea},
        {"Min Slope Angle", slopeOff},
        {"Max Slope Angle", slopeOff},
    };
    for (const PanelControlView &control : form.controls) {
        auto rule = greyed.find(control.label);
        if (rule == greyed.end()) {
            EXPECT_TRUE(control.enabled) << control.label;
        } else {
            EXPECT_FALSE(control.enabled) << control.label;
            EXPECT_EQ(control.disabledText, rule->second) << control.label;
        }
    }
}

TEST_F(SettingsPanel, SwitchingAControlOnEnablesWhatItControls) {
    // Each switch frees its own group: the slope limits free the two slope angles, independent
    // sizes free Y and Z, and the area switch frees Dependence Power. The view at close is read
    // because the edits come after the panel is posted.
    const PanelView &form = runWith({setControl("Slope Angle Limits", "1"), setControl("Independent Sizes", "1"),
                                     setControl("Size depends on Poly Area", "1")},
                                    true)
                                .panelAtClose;
    for (const char *label : {"Min Slope Angle", "Max Slope Angle", "Y", "Z", "Dependence Power"})
        EXPECT_TRUE(form.find(label)->enabled) << label;
    // No weight map was chosen, so this control must stay grey; the three switches must not enable
    // more than their own groups.
    EXPECT_FALSE(form.find("Size WeightMap Influence")->enabled);
}

TEST_F(SettingsPanel, WeightMapsFillBothPopupsAndEnableTheInfluence) {
    Layer &ground = scene.layer(0);
    const float one = 1.0f;
    // Each map is filled in the statement that adds it, so no reference to a map is held while
    // another is added, which may move the first.
    ground.vmap(0x57474854u /* WGHT */, "Moss", 1).set(0, &one);
    ground.vmap(0x57474854u, "Wet", 1).set(1, &one);

    const PanelView &form = runWith({setControl("Size WeightMap", "Wet")}, true).panelAtClose;
    // Both popups must offer this same list, with the "none" entry first, although only the size
    // popup is set in this run.
    const std::vector<std::string> entries = {"none", "Moss", "Wet"};
    EXPECT_EQ(form.find("Size WeightMap")->popupEntries, entries);
    EXPECT_EQ(form.find("Density WeightMap")->popupEntries, entries);
    EXPECT_TRUE(form.find("Size WeightMap Influence")->enabled);
}

TEST_F(SettingsPanel, ZeroAnglesZeroesTheSixRotationBoundsOnly) {
    // The clone count is changed first to tell this button from Reset Values: a full reset would
    // also undo the 7.
    const PanelView &form = runWith({setControl("Number of Clones", "7"), press("Zero Angles")}, true).panelAtClose;
    for (const char *label : {"Random rotation H Min", "H Max", "P Min", "P Max", "B Min", "B Max"})
        EXPECT_EQ(shownNumber(form, label), 0.0) << label;
    EXPECT_EQ(shownNumber(form, "Number of Clones"), 7);
    // This is an angle control too, but not a rotation bound, so it must keep its nonzero default.
    EXPECT_NEAR(shownNumber(form, "Max Slope Angle"), 179.9947, 1e-3);
}

TEST_F(SettingsPanel, ResetValuesPutsEveryControlBackToItsDefault) {
    // The map gives the density popup an entry besides "none", so that the script has something to
    // change it to.
    scene.layer(0).vmap(0x57474854u, "Moss", 1);
    // No run has been confirmed in this module yet, so the first panel shows the defaults. Taking
    // them from the form keeps a second list of default values out of the test.
    const PanelView &defaults = runWith({}, true).panelAtPost;
    // The button is pressed last, after the edits it must undo. Slope Angle Limits is switched on
    // before Max Slope Angle, which is grey while the switch is off.
    const PanelView &form = runWith({setControl("Number of Clones", "3"), setControl("Distribution", "40"),
                                     setControl("Density WeightMap", "1"), setControl("Slope Angle Limits", "1"),
                                     setControl("Max Slope Angle", "45"), press("Reset Values")},
                                    true)
                                .panelAtClose;
    ASSERT_EQ(form.controls.size(), defaults.controls.size());
    // Every control is compared, not just the five that were edited, so a reset that disturbs
    // another value fails as well.
    for (size_t i = 0; i < form.controls.size(); ++i)
        EXPECT_EQ(form.controls[i].valueText, defaults.controls[i].valueText) << form.controls[i].label;
}

TEST_F(SettingsPanel, AboutShowsTwoLinesOfCredits) {
    // The panel is cancelled after the press, so the single message expected below has to come
    // from the button and not from building clones.
    HostSession &session = runWith({press("About")}, true);
    ASSERT_EQ(session.messages.size(), 1u);
    const HostMessage &about = session.messages[0];
    EXPECT_EQ(about.kind, HostMessage::Kind::Info);
    EXPECT_NE(about.line1.find("the Strewel authors"), std::string::npos);
    EXPECT_TRUE(about.hasLine2);
    EXPECT_NE(about.line2.find("Home page"), std::string::npos);
}

TEST_F(SettingsPanel, AboutWithoutMessageServiceDoesNothing) {
    // The session is set up by hand because the message service has to be withdrawn before the run
    // starts, and runWith runs at once.
    HostSession session(scene);
    session.offerMessages = false;
    session.panelScript.actions = {press("About")};
    session.panelScript.cancel = true;
    EXPECT_EQ(session.run(*module), 0);
    EXPECT_TRUE(session.panelError.empty()) << session.panelError;
    EXPECT_TRUE(session.messages.empty());
}

// Confirmed values open the next panel; a cancelled panel, whatever it showed, changes nothing.
TEST_F(SettingsPanel, ConfirmedValuesCarryToTheNextRunAndCancelledOnesDoNot) {
    runWith({setControl("Number of Clones", "2"), setControl("Random Seed", "99"), setControl("Size Variations", "10")},
            false);
    // If this cancelled run leaked, the last panel would show seed 5 or the reset defaults instead
    // of 99 and 2.
    runWith({setControl("Random Seed", "5"), press("Reset Values")}, true);
    // A leak from this run would show as an H Max of 0 in the last panel.
    runWith({press("Zero Angles")}, true);
    const PanelView &form = runWith({}, true).panelAtPost;
    EXPECT_EQ(shownNumber(form, "Number of Clones"), 2);
    EXPECT_EQ(shownNumber(form, "Random Seed"), 99);
    EXPECT_NEAR(shownNumber(form, "Size Variations"), 10, 1e-9);
    // No run confirmed a change to H Max, so its default is expected, within the rounding of the
    // shown number.
    EXPECT_NEAR(shownNumber(form, "H Max"), 9.9997, 1e-4);
}

} // namespace
} // namespace strewel::testing
