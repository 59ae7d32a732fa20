// strewel controls: the explanation of every panel control stays the panel's own controls, in the
// panel's order, with the defaults and the greying the panel really shows, and the README carries
// the same table.
#include "tests/cli/fixtures.h"
#include "tests/cli/run_program.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

namespace strewel::testing {
namespace {

struct ShownControl {
    std::string label, value, greyedText;
};

// The controls of --show-panel's listing: "  LABEL   VALUE   (entries: ...)   greyed: TEXT".
std::vector<ShownControl> shownControls(const std::string &panel) {
    std::vector<ShownControl> controls;
    std::istringstream lines(panel);
    std::string line;
    std::getline(lines, line); // the title
    while (std::getline(lines, line)) {
        if (line.rfind("  ", 0) != 0 || line.find("----") != std::string::npos) continue;
        size_t gap = line.find("  ", 2);
        ShownControl c;
        c.label = line.substr(2, gap - 2);
        std::string rest = line.substr(line.find_first_not_of(' ', gap));
        size_t greyed = rest.find("   greyed: ");
        if (greyed != std::string::npos) c.greyedText = rest.substr(greyed + 11);
        c.value = rest.substr(0, std::min(rest.find("   "), rest.size()));
        controls.push_back(c);
    }
    return controls;
}

TEST(Controls, DescribeThePanelsOwnControlsDefaultsAndGreying) {
    ProgramRun panel = runStrewel({cliFixtures().scene, "--show-panel"});
    ASSERT_EQ(panel.status, 0) << panel.err;
    std::vector<ShownControl> shown = shownControls(panel.out);
    ProgramRun run = runStrewel({"controls", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    nlohmann::json reference = nlohmann::json::parse(run.out);
    ASSERT_EQ(reference.size(), shown.size()) << panel.out;
    for (size_t i = 0; i < shown.size(); ++i) {
        const nlohmann::json &c = reference[i];
        SCOPED_TRACE(shown[i].label);
        EXPECT_EQ(c["label"], shown[i].label);
        EXPECT_FALSE(c["effect"].get<std::string>().empty());
        if (c["kind"] == "button") {
            EXPECT_EQ(shown[i].value, "[button]");
            continue;
        }
        std::string value = shown[i].value;
        if (c["kind"] == "on/off") value = value == "1" ? "on" : "off";
        EXPECT_EQ(c["defaultValue"], value);
        EXPECT_FALSE(c["range"].get<std::string>().empty());
        // A control greyed at the defaults names what greys it and the panel's text for it.
        EXPECT_EQ(c["greyedBy"].get<std::string>().empty(), shown[i].greyedText.empty());
        if (!shown[i].greyedText.empty()) {
            EXPECT_NE(c["greyedWhen"].get<std::string>().find("\"" + shown[i].greyedText + "\""), std::string::npos)
                << c["greyedWhen"];
        }
    }

    ProgramRun text = runStrewel({"controls"});
    ASSERT_EQ(text.status, 0) << text.err;
    std::istringstream lines(text.out);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
    EXPECT_NE(text.out.find("\nAligh with normals (on/off; default on)\n"), std::string::npos) << text.out;
}

TEST(Controls, ReadmeCarriesTheSameTable) {
    ProgramRun run = runStrewel({"controls", "--markdown"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string readme = readFile(std::string(STREWEL_SOURCE_DIR) + "/README.md");
    EXPECT_NE(readme.find(run.out), std::string::npos)
        << "README.md's table of controls differs from `strewel controls --markdown`:\n" << run.out;
}

} // namespace
} // namespace strewel::testing
