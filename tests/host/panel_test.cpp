// The form panel: built from its tables and hints, shown and edited in the panel's units,
// greyed by its enable rules, and driven by a session's script.
#include "tests/host/host_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace strewel {
namespace {

// Builds one form with ten controls through the panel function table, plays scripts of typed
// values and button presses against it, and checks the stored values, the views and the refusal
// texts. SetUp creates the form, describes its data, applies the hints and then sets starting
// values, in that order. A test hands its script to post, which returns 1 when the panel is
// confirmed and 0 when it is cancelled or refused. The session keeps panelAtPost from before the
// script, panelAtClose from after it, and panelError for the reasons. Ids start at 1 because an id
// of 0 ends the control and data tables.
enum : unsigned long { COUNT = 1, SHARE, TILT, LINKED, Y, Z, MAP, STRENGTH, ZERO, JITTER };

// Global because onZero is a plain function that receives just the panel and an id. SetUp fills it
// in before any button can be pressed.
const LWXPanelFuncs *gPanels = nullptr;
std::vector<std::pair<LWXPanelID, int>> gPresses;

// Changes another control from inside a button's callback, while post is still working through the
// script. It logs its arguments so that a test can check which panel and id it was given.
void onZero(LWXPanelID panel, int cid) {
    gPresses.push_back({panel, cid});
    double zero = 0.0;
    gPanels->formSet(panel, TILT, &zero);
}

// Comparing bits tells -0.0 from 0.0 and finds differences in the last place. Copying the bytes is
// the well-defined way to read a double as an integer.
uint64_t bitsOf(double d) {
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

double fromBits(uint64_t b) {
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
}

// A form like a command's settings panel, with every kind of control and hint.
struct PanelFixture : ::testing::Test {
    Scene scene;
    HostSession host{scene};
    LWXPanelID panel = nullptr;
    // Ends with a null, which marks the end of the popup's list. It is not const as an array, so
    // SetUp can swap an entry after the hint was given.
    const char *entries[4] = {"none", "2", "Dirt", nullptr};

    void SetUp() override {
        // The third column says how a value is shown and typed: percent, angle and float controls
        // all hold a real number but present it differently.
        static const LWXPanelControl controls[] = {
            {COUNT, "Count", "integer"},   {SHARE, "Share", "percent"},         {TILT, "Tilt", "angle"},
            {LINKED, "Linked", "iBoolean"}, {Y, "Y", "percent"},                 {Z, "Z", "percent"},
            {MAP, "Map", "iPopChoice"},     {STRENGTH, "Map Strength", "percent"}, {ZERO, "Zero", "vButton"},
            {JITTER, "Jitter", "float"},    {0, nullptr, nullptr}};
        // Tells how each value is stored, apart from how it is shown. Share is a percent control
        // over a float, so a stored 0.25 appears as 25.
        static const LWXPanelDataDesc data[] = {
            {COUNT, "Count", "integer"}, {SHARE, "Share", "float"},         {TILT, "Tilt", "float"},
            {LINKED, "Linked", "integer"}, {Y, "Y", "float"},               {Z, "Z", "float"},
            {MAP, "Map", "integer"},       {STRENGTH, "Map Strength", "float"}, {ZERO, "Zero", "vButton"},
            {JITTER, "Jitter", "float"},   {0, nullptr, nullptr}};
        // Hint lists mix tags, ids and pointers in one array, so pointers are cast to the array's
        // element type.
        auto word = [](auto p) { return reinterpret_cast<LWXPanelHint>(p); };
        // A flat list in which a tag is followed by its own arguments, so a reader that misjudges
        // one length loses its place for the rest. The unknown tags sit before most of the others
        // to show that they are stepped over correctly. The array is local, so the form must have
        // taken what it needs by the time SetUp returns.
        const LWXPanelHint hints[] = {XPTAG_LABEL, 0, word("Test Panel 2.0"), 0,
                                      XPTAG_DIVADD, COUNT, 0,
                                      0x3D00AA02u, 5, 6,          // unknown: two arguments
                                      0x3D00AA82u, 5, 6, 7, 8, 0, // unknown: two arguments and a list
                                      XPTAG_DIVADD, MAP, 0,
                                      XPTAG_STRLIST, MAP, word(entries), 0,
                                      XPTAG_BUTNOTIFY, ZERO, word(&onZero),
                                      XPTAG_ENABLEMSG, LINKED, word("Axes are linked"), 0, 0, Y, Z, 0,
                                      XPTAG_ENABLEMSG, MAP, word("Choose a map first"), 0, 0, STRENGTH, 0,
                                      XPTAG_LABEL, JITTER, word("Jitter Points"), 0,
                                      0};
        gPanels = static_cast<const LWXPanelFuncs *>(testing::service(host, LWXPANELFUNCS_GLOBAL));
        gPresses.clear();
        panel = gPanels->create(LWXP_FORM, controls);
        ASSERT_NE(panel, nullptr);
        gPanels->describe(panel, data, nullptr, nullptr);
        gPanels->hint(panel, 0, hints);
        entries[2] = "changed after the hint"; // the form keeps what it was given
        setInt(COUNT, 30);
        setReal(SHARE, 0.25);
        setReal(TILT, 3.1415 / 18);
        // Linked and Map both start at zero, so Y, Z and Map Strength are greyed until a script
        // changes that.
        setInt(LINKED, 0);
        setReal(Y, 0.25);
        setReal(Z, 0.5);
        setInt(MAP, 0);
        setReal(STRENGTH, 0.5);
        setReal(JITTER, 0.1);
    }
    void TearDown() override { gPanels->destroy(panel); }

    // Integer controls are passed an int32_t and the others a double. The pointer carries no type,
    // so the helper chosen has to match the control's data type.
    void setInt(unsigned long id, int32_t v) { gPanels->formSet(panel, id, &v); }
    void setReal(unsigned long id, double v) { gPanels->formSet(panel, id, &v); }
    // Follows the returned pointer at once, so it must not be used for the button or an unknown
    // id, for which formGet gives null.
    int32_t getInt(unsigned long id) { return *static_cast<int32_t *>(gPanels->formGet(panel, id)); }
    double getReal(unsigned long id) { return *static_cast<double *>(gPanels->formGet(panel, id)); }

    // Replaces the whole script on each call, while the control values carry over from one post to
    // the next.
    int post(std::vector<PanelAction> actions, bool cancel = false) {
        host.panelScript = {std::move(actions), cancel};
        return gPanels->post(panel);
    }
};

PanelAction set(const std::string &label, const std::string &value) { return {PanelAction::Kind::Set, label, value}; }
PanelAction press(const std::string &label) { return {PanelAction::Kind::Press, label, ""}; }

TEST_F(PanelFixture, TheFormFollowsItsTablesAndHints) {
    // An empty script confirms the form unchanged, which is enough to fill in the view taken at
    // post.
    ASSERT_EQ(post({}), 1);
    const PanelView &v = host.panelAtPost;
    EXPECT_EQ(v.title, "Test Panel 2.0");
    std::vector<std::string> labels, classes, types, divided;
    for (const PanelControlView &c : v.controls) {
        labels.push_back(c.label);
        classes.push_back(c.controlClass);
        types.push_back(c.dataType);
        if (c.dividerAfter) divided.push_back(c.label);
    }
    // The label hint has renamed the last control: its table entry says Jitter, but the form shows
    // Jitter Points.
    EXPECT_EQ(labels, (std::vector<std::string>{"Count", "Share", "Tilt", "Linked", "Y", "Z", "Map", "Map Strength",
                                                "Zero", "Jitter Points"}));
    EXPECT_EQ(classes[2], "angle");
    EXPECT_EQ(types[8], "vButton");
    EXPECT_EQ(divided, (std::vector<std::string>{"Count", "Map"}));
    // Labels are found in any case. The third entry still reads Dirt although SetUp changed the
    // caller's array after the hint.
    EXPECT_EQ(v.find("map")->popupEntries, (std::vector<std::string>{"none", "2", "Dirt"}));
    EXPECT_TRUE(v.find("Count")->popupEntries.empty());
    // A button holds no value, so it gets the same null as an id the form does not have.
    EXPECT_EQ(gPanels->formGet(panel, ZERO), nullptr);
    EXPECT_EQ(gPanels->formGet(panel, 999), nullptr);
}

TEST_F(PanelFixture, ValuesAreShownInThePanelsUnits) {
    setReal(JITTER, -0.5);
    ASSERT_EQ(post({}), 1);
    struct Shown {
        const char *label, *text;
    };
    // Share 0.25 times 100 is shown as 25. Tilt is stored in radians, and 3.1415 / 18 is 9.999705
    // degrees to seven significant digits. Map shows the text of entry 0 instead of its number,
    // and the button shows nothing.
    for (const Shown &s : {Shown{"Count", "30"}, Shown{"Share", "25"}, Shown{"Tilt", "9.999705"},
                           Shown{"Linked", "0"}, Shown{"Z", "50"}, Shown{"Map", "none"}, Shown{"Zero", ""},
                           Shown{"Jitter Points", "-0.5"}})
        EXPECT_EQ(host.panelAtPost.find(s.label)->valueText, s.text) << s.label;
    setReal(TILT, 3.1415);
    setInt(MAP, 2);
    ASSERT_EQ(post({}), 1);
    EXPECT_EQ(host.panelAtPost.find("Tilt")->valueText, "179.9947");
    EXPECT_EQ(host.panelAtPost.find("Map")->valueText, "Dirt");
}

TEST_F(PanelFixture, TypedValuesAreConvertedAndUntouchedOnesKeepTheirBits) {
    const double odd = fromBits(0x3FC656ED1CE64946); // not a value any typed text gives back
    setReal(SHARE, odd);
    // Negative zero equals zero in an ordinary comparison, so only the bit check below can tell
    // whether the sign survived.
    setReal(Z, -0.0);
    ASSERT_EQ(post({set("Tilt", "45"), set("Count", "-7"), set("Linked", "ON"), set("Y", "12.5"),
                    set("Map", "Dirt"), set("Jitter Points", "+1e-3")}),
              1);
    // The expected value is computed as one multiplication by pi / 180. Multiplying by pi first
    // and dividing afterwards could round differently and fail the bit comparison.
    EXPECT_EQ(bitsOf(getReal(TILT)), bitsOf(45.0 * (3.141592653589793 / 180.0)));
    EXPECT_EQ(bitsOf(getReal(Y)), bitsOf(12.5 / 100.0));
    EXPECT_EQ(getInt(COUNT), -7);
    EXPECT_EQ(getInt(LINKED), 1);
    EXPECT_EQ(getInt(MAP), 2);
    EXPECT_EQ(getReal(JITTER), 1e-3);
    // Share was shown but not typed into, so its stored value must not be rebuilt from the
    // shortened text on display.
    EXPECT_EQ(bitsOf(getReal(SHARE)), 0x3FC656ED1CE64946u);
    EXPECT_EQ(bitsOf(getReal(Z)), bitsOf(-0.0));
    EXPECT_EQ(host.panelAtClose.find("Tilt")->valueText, "45");
    EXPECT_EQ(host.panelAtPost.find("Tilt")->valueText, "9.999705");

    // A popup takes an entry's text first, then a 0-based index.
    ASSERT_EQ(post({set("Map", "2")}), 1);
    // The text 2 is the name of the entry at index 1, and a name wins over an index. The text 0
    // names no entry, so it is read as index 0.
    EXPECT_EQ(getInt(MAP), 1);
    ASSERT_EQ(post({set("Map", "0")}), 1);
    EXPECT_EQ(getInt(MAP), 0);
}

TEST_F(PanelFixture, EnableRulesGreyControlsWhileTheirControllerIsZero) {
    // Labels may be typed without capitals or inner spaces. Switching Linked on and choosing a map
    // entry lifts both rules, so the edits of Y and Map Strength are accepted.
    ASSERT_EQ(post({set("linked", "yes"), set("y", "30"), set("map", "1"), set("mapstrength", "75")}), 1);
    // Points into the view taken before the script ran, when Linked was still 0.
    const PanelControlView *y = host.panelAtPost.find("Y");
    EXPECT_FALSE(y->enabled);
    EXPECT_EQ(y->disabledText, "Axes are linked");
    EXPECT_FALSE(host.panelAtPost.find("Z")->enabled);
    EXPECT_EQ(host.panelAtPost.find("Map Strength")->disabledText, "Choose a map first");
    EXPECT_TRUE(host.panelAtPost.find("Count")->enabled);
    EXPECT_TRUE(host.panelAtClose.find("Z")->enabled);
    EXPECT_TRUE(host.panelAtClose.find("Map Strength")->enabled);
    EXPECT_EQ(getReal(Y), 0.3);
    EXPECT_EQ(getReal(STRENGTH), 0.75);

    // Linked was left on by the first script, so Z was open to edits when this one began.
    // Switching it off in the same script is what gets Z refused.
    ASSERT_EQ(post({set("Linked", "off"), set("Z", "10")}), 0);
    EXPECT_NE(host.panelError.find("\"Z\""), std::string::npos) << host.panelError;
    EXPECT_NE(host.panelError.find("Axes are linked"), std::string::npos) << host.panelError;
}

TEST_F(PanelFixture, ARefusedActionCancelsThePanelAndTheOthersStillApply) {
    struct Case {
        PanelAction action;
        std::vector<std::string> mentions;
    };
    // Each action comes with fragments its message must contain. 3000000000 is a whole number but
    // exceeds the int32_t limit of 2147483647, so it is refused for its range. Map index 3 is one
    // past the last entry.
    const Case cases[] = {
        {set("Colour", "red"), {"\"Colour\"", "\"red\""}},
        {press("Colour"), {"\"Colour\""}},
        {set("Y", "30"), {"\"Y\"", "\"30\"", "greyed", "Axes are linked"}},
        {set("Count", "3.5"), {"\"Count\"", "\"3.5\""}},
        {set("Count", "3000000000"), {"\"Count\"", "\"3000000000\"", "range"}},
        {set("Jitter Points", "abc"), {"\"Jitter Points\"", "\"abc\""}},
        {set("Share", "nan"), {"\"Share\"", "\"nan\""}},
        {set("Share", ""), {"\"Share\"", "\"\""}},
        {set("Map", "Mud"), {"\"Map\"", "\"Mud\"", "entries are \"none\", \"2\" and \"Dirt\""}},
        {set("Map", "3"), {"\"Map\"", "\"3\""}},
        {set("Linked", "maybe"), {"\"Linked\"", "\"maybe\""}},
        {press("Count"), {"\"Count\"", "not a button"}},
        {set("Zero", "1"), {"\"Zero\"", "button"}},
    };
    for (const Case &c : cases) {
        host.panelAtClose.title = "stale";
        // The refused action stands between two valid edits. Count ends at 6, so the script
        // carried on after the refusal even though the panel as a whole is cancelled.
        EXPECT_EQ(post({set("Count", "5"), c.action, set("Count", "6")}), 0) << c.action.label;
        for (const std::string &m : c.mentions)
            EXPECT_NE(host.panelError.find(m), std::string::npos) << host.panelError << " lacks " << m;
        EXPECT_EQ(getInt(COUNT), 6) << "the edits around a refused one are applied";
        // A refused panel leaves no closing view, unlike one that was cancelled by request.
        EXPECT_TRUE(host.panelAtClose.controls.empty());
        EXPECT_TRUE(gPresses.empty());
    }
    // A successful post clears the error left by the one before.
    ASSERT_EQ(post({}), 1);
    EXPECT_EQ(host.panelError, "");
}

// Values typed as people type them: the control's own unit after the number is dropped, another
// unit is refused naming the control's, and popup entries match in any case.
TEST_F(PanelFixture, TypedUnitsAndPopupEntriesAsPeopleWriteThem) {
    // One typed text with the value it must store. Which of the two expected numbers counts
    // depends on the id: Map uses the integer and the others the real.
    struct Accepted {
        PanelAction action;
        unsigned long id;
        double real;
        int32_t integer;
    };
    const double degree = 3.141592653589793 / 180.0;
    // The bytes C2 B0 are the degree sign in UTF-8. Spaces around the number and the unit are
    // ignored, so \" 12.5 % \" stores 12.5 / 100 = 0.125.
    const Accepted accepted[] = {
        {set("Share", "50%"), SHARE, 0.5, 0},          {set("Share", " 12.5 % "), SHARE, 0.125, 0},
        {set("Share", "40 percent"), SHARE, 0.4, 0},    {set("Tilt", "30\xC2\xB0"), TILT, 30 * degree, 0},
        {set("Tilt", "-15deg"), TILT, -15 * degree, 0}, {set("Tilt", "45 Degrees"), TILT, 45 * degree, 0},
        {set("Tilt", "1e1 deg"), TILT, 10 * degree, 0}, {set("Map", "dirt"), MAP, 0, 2},
        {set("Map", "NONE"), MAP, 0, 0},
    };
    for (const Accepted &a : accepted) {
        ASSERT_EQ(post({a.action}), 1) << a.action.value << ": " << host.panelError;
        if (a.id == MAP)
            EXPECT_EQ(getInt(a.id), a.integer) << a.action.value;
        else
            EXPECT_EQ(bitsOf(getReal(a.id)), bitsOf(a.real)) << a.action.value;
    }

    struct Refused {
        PanelAction action;
        const char *says;
    };
    // Whole messages are compared here. A known unit of the wrong kind is named in the refusal,
    // while an unknown word such as sheep only gets the answer that the text is not a number in
    // percent.
    const Refused refused[] = {
        {set("Share", "50\xC2\xB0"), "\"Share\" is in percent; \"50\xC2\xB0\" is in degrees"},
        {set("Tilt", "30%"), "\"Tilt\" is in degrees; \"30%\" is in percent"},
        {set("Tilt", "0.5 rad"), "\"Tilt\" is in degrees; \"0.5 rad\" is in radians"},
        {set("Jitter Points", "5%"), "\"Jitter Points\" takes a plain number, without a unit; \"5%\" is in percent"},
        {set("Share", "50 sheep"), "\"Share\" takes a number in percent; \"50 sheep\" is not one"},
        {set("Count", "5%"), "\"Count\" takes a whole number; \"5%\" is not one"},
    };
    for (const Refused &r : refused) {
        EXPECT_EQ(post({r.action}), 0) << r.action.value;
        EXPECT_EQ(host.panelError, r.says);
    }
}

// An unknown label is refused with the labels it most likely meant.
TEST_F(PanelFixture, UnknownLabelsSuggestTheClosestOnes) {
    struct Case {
        const char *typed;
        const char *says;
    };
    const Case cases[] = {
        {"Jiter Points", "did you mean \"Jitter Points\"?"},   // a letter dropped
        {"Cuont", "did you mean \"Count\"?"},                  // two letters swapped
        {"map strenght", "did you mean \"Map Strength\"?"},
        {"Strength", "did you mean \"Map Strength\"?"},        // one word of a longer label
        {"Map Weight", "did you mean \"Map\" or \"Map Strength\"?"},
    };
    // The value 1 is incidental: the label is not found, so the message is about the label.
    for (const Case &c : cases) {
        EXPECT_EQ(post({set(c.typed, "1")}), 0) << c.typed;
        EXPECT_NE(host.panelError.find(c.says), std::string::npos) << host.panelError;
    }
    EXPECT_EQ(post({set("Colour", "red")}), 0);
    EXPECT_EQ(host.panelError, "no control labelled \"Colour\" to set to \"red\"") << "nothing close: no guess";
}

// The order of edits does not matter: the enable rules are checked once, on the final values,
// and every refusal of the script is reported together.
TEST_F(PanelFixture, EnableRulesAreCheckedOnTheFinalValuesAndEveryRefusalIsReported) {
    // Y and Map Strength are typed before the controls that free them, and are accepted because
    // Linked and Map end up nonzero.
    ASSERT_EQ(post({set("Y", "30"), set("Map Strength", "75"), set("Linked", "on"), set("Map", "Dirt")}), 1)
        << host.panelError;
    EXPECT_EQ(getReal(Y), 0.3);
    EXPECT_EQ(getReal(STRENGTH), 0.75);

    // The first script left both controllers on, so they are put back to zero for the second.
    setInt(LINKED, 0);
    setInt(MAP, 0);
    // Linked is on at the moment Y is typed but off at the end, and the end is what counts, so Y
    // is refused.
    EXPECT_EQ(post({set("Linked", "on"), set("Y", "40"), set("Linked", "off"), set("Count", "lots"),
                    set("Map Strength", "10"), set("Shear", "5")}),
              0);
    // Unreadable values and unknown labels come first, in script order. The greyed controls
    // follow, because their rules are checked after the whole script has been read.
    EXPECT_EQ(host.panelError, "\"Count\" takes a whole number; \"lots\" is not one\n"
                               "no control labelled \"Shear\" to set to \"5\"; did you mean \"Share\"?\n"
                               "\"Y\" is greyed out until \"Linked\" is on (Axes are linked), so it cannot be set "
                               "to \"40\"\n"
                               "\"Map Strength\" is greyed out until \"Map\" is set to an entry other than "
                               "\"none\" (Choose a map first), so it cannot be set to \"10\"");

    // Where an action came from goes before its refusal.
    PanelAction fromPreset = set("Colour", "red");
    fromPreset.origin = "preset \"mine.json\", entry \"Colour\"";
    EXPECT_EQ(post({fromPreset}), 0);
    EXPECT_EQ(host.panelError, "preset \"mine.json\", entry \"Colour\": no control labelled \"Colour\" to set to \"red\"");
}

TEST_F(PanelFixture, PressingAButtonRunsItsActionWithThePanelAndItsId) {
    // The button's label is matched without regard to case or outer spaces. The press comes after
    // Tilt is typed, so the callback's zero replaces the 30, and the edit of Share after it still
    // applies.
    ASSERT_EQ(post({set("Tilt", "30"), press(" ZERO "), set("Share", "40")}), 1);
    ASSERT_EQ(gPresses.size(), 1u);
    EXPECT_EQ(gPresses[0].first, panel);
    EXPECT_EQ(gPresses[0].second, int(ZERO));
    EXPECT_EQ(getReal(TILT), 0.0);
    EXPECT_EQ(getReal(SHARE), 0.4);
    // The closing view shows what the callback stored and not what was typed.
    EXPECT_EQ(host.panelAtClose.find("Tilt")->valueText, "0");
}

TEST_F(PanelFixture, CancelAndRefusalToConfirm) {
    int asked = 0;
    // Asked for consent with the form as it would be confirmed. Returning false refuses the panel,
    // and the reason it fills in becomes the panel's error.
    host.beforeConfirm = [&](const PanelView &form, std::string &reason) {
        ++asked;
        if (form.find("Count")->valueText == "30") return true;
        reason = "too many clones for the budget";
        return false;
    };
    EXPECT_EQ(post({set("Count", "40")}, true), 0);
    EXPECT_EQ(asked, 0) << "a cancel needs no consent";
    EXPECT_EQ(host.panelError, "");
    // Cancelling still applies the script and takes a closing view, so the typed 40 shows there.
    EXPECT_EQ(host.panelAtClose.find("Count")->valueText, "40");

    EXPECT_EQ(post({set("Count", "50")}), 0);
    EXPECT_EQ(host.panelError, "too many clones for the budget");
    EXPECT_EQ(post({set("Count", "30")}), 1);
    // Asked once for 50, which was refused, and once for 30, which was accepted. The cancelled
    // post did not ask.
    EXPECT_EQ(asked, 2);
}

TEST_F(PanelFixture, StaleOrForeignHandlesAreIgnored) {
    EXPECT_EQ(gPanels->create(LWXP_VIEW, nullptr), nullptr);
    LWXPanelID other = gPanels->create(LWXP_FORM, nullptr); // a form with no controls at all
    ASSERT_NE(other, nullptr);
    // Posts the fixture's own panel while the second form exists, to see that the two do not
    // disturb each other.
    EXPECT_EQ(post({}), 1);
    gPanels->destroy(other);
    int32_t v = 3;
    // From here on the destroyed handle is used with each call in turn, including a second
    // destroy. The calls must do nothing, and those with a result give null or 0.
    gPanels->formSet(other, COUNT, &v);
    EXPECT_EQ(gPanels->formGet(other, COUNT), nullptr);
    EXPECT_EQ(gPanels->post(other), 0);
    gPanels->destroy(other);
    // A handle that create never returned has to be recognised as unknown without being followed
    // as a pointer.
    auto *garbage = reinterpret_cast<LWXPanelID>(uintptr_t(0x5150));
    EXPECT_EQ(gPanels->formGet(garbage, COUNT), nullptr);
    // The 3 sent through the stale handle must not have landed in the panel that is still open.
    EXPECT_EQ(getInt(COUNT), 30);
}

} // namespace
} // namespace strewel
