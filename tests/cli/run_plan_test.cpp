// The plan of a run: each output's format is read from its name once, in any case, and the
// program writes in the format the plan gives, the materials of an OBJ beside it.
#include "cli/run_plan.h"
#include "tests/cli/fixtures.h"
#include "tests/cli/run_program.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

#include <optional>

namespace strewel::testing {
namespace {

using cli::InstanceTableFormat;

struct FormatCase {
    const char *output;
    ObjectFormat format;
    const char *materials; // "" when the output brings none
};

const FormatCase kFormats[] = {
    {"out/meadow.lwo", ObjectFormat::LWO, ""},
    {"OUT.GLB", ObjectFormat::GLB, ""},
    {"v2/Scene.Obj", ObjectFormat::OBJ, "v2/Scene.mtl"},
    {"meadow.stl", ObjectFormat::Unknown, ""},
    {"v1.2/meadow", ObjectFormat::Unknown, ""}, // a dot in a folder's name is not an extension
    {"", ObjectFormat::Unknown, ""},            // the studio without OUTPUT
};

TEST(RunPlan, OutputFormatAndMaterialsFromTheName) {
    for (const FormatCase &c : kFormats) {
        SCOPED_TRACE(c.output);
        cli::RunPlan plan = cli::planOutputs(c.output, "");
        EXPECT_EQ(plan.outputFormat, c.format);
        EXPECT_EQ(plan.materials, c.materials);
    }
}

TEST(RunPlan, TableFormatFromTheName) {
    const std::pair<const char *, std::optional<InstanceTableFormat>> cases[] = {
        {"rocks.csv", InstanceTableFormat::Csv},
        {"ROCKS.CSV", InstanceTableFormat::Csv},
        {"rocks.Json", InstanceTableFormat::Json},
        {"rocks.txt", std::nullopt},
        {".csv", std::nullopt}, // a name that is only the extension
    };
    for (const auto &[table, format] : cases) {
        SCOPED_TRACE(table);
        EXPECT_EQ(cli::planOutputs("out.glb", table).tableFormat, format);
    }
}

// Through the program: names in upper or mixed case are written in the format they name.
TEST(RunPlan, ProgramWritesTheFormatTheNameGivesInAnyCase) {
    std::string dir = scratchDir("cli-plan-case");
    ProgramRun glb = runStrewel({cliFixtures().scene, "-o", dir + "/OUT.GLB", "--instances-table", dir + "/T.JSON",
                                 "--set", "Number of Clones=4"});
    ASSERT_EQ(glb.status, 0) << glb.err;
    EXPECT_EQ(readFile(dir + "/OUT.GLB").substr(0, 4), "glTF");
    EXPECT_EQ(readFile(dir + "/T.JSON").substr(0, 10), "{\"frame\":\"");

    ProgramRun obj = runStrewel({cliFixtures().scene, "-o", dir + "/Out.Obj", "--background", cliFixtures().rocks,
                                 "--set", "Number of Clones=4"});
    ASSERT_EQ(obj.status, 0) << obj.err;
    EXPECT_NE(readFile(dir + "/Out.Obj").find("\nmtllib Out.mtl\n"), std::string::npos);
    EXPECT_NE(readFile(dir + "/Out.mtl").find("\nnewmtl Granite\n"), std::string::npos);
}

} // namespace
} // namespace strewel::testing
