// A run that wrote its output but did something the user may not expect says so, one line
// each: clones on polygons of fewer than 3 points (they stand at the world origin), and maps the
// clones could not carry because the foreground's map of that name holds another number of values.
#include "host/api/types.h"
#include "io/object_file.h"
#include "tests/cli/fixtures.h"
#include "tests/cli/run_program.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

#include <functional>

namespace strewel::testing {
namespace {

size_t countOf(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::string written(const Scene &scene, const std::string &path) {
    std::string error;
    EXPECT_TRUE(writeObject(scene, path, error)) << error;
    return path;
}

TEST(RunWarnings, EachSurpriseIsOneLineOfTheSummary) {
    struct Case {
        const char *name;
        std::function<void(Scene &)> foreground; // added to a 4 x 4 ground in layer 1
        std::function<void(Scene &)> background; // layer 2
        std::vector<std::string> args;
        const char *warning; // "" for none
    };
    const float one = 1.0f, uv3[3] = {0.1f, 0.2f, 0.3f}, uv2[2] = {0.5f, 0.5f};
    const Case cases[] = {
        {"ordinary", [](Scene &) {}, [](Scene &s) { addCube(s, 1, 0.1); }, {}, ""},
        {"two-point polygon",
         [](Scene &s) { addPolygon(s, 0, {{1, 0, 1}, {2, 0, 2}}, "Edge"); },
         [](Scene &s) { addCube(s, 1, 0.1); },
         {"--select", "surface:Edge"},
         "30 clones stand on polygons of fewer than 3 points, so at the world origin"},
        {"map of another dimension",
         [&](Scene &s) { s.findLayer(0)->vmap(LWVMAP_TXUV, "paint", 3).set(0, uv3); },
         [&](Scene &s) {
             Layer &rock = addCube(s, 1, 0.1);
             for (uint32_t p = 0; p < 8; ++p) rock.vmap(LWVMAP_TXUV, "paint", 2).set(p, uv2);
             rock.vmap(LWVMAP_WGHT, "fine", 1).set(0, &one);
         },
         {},
         "1 vertex map not copied to the clones, for a different number of values per point: \"paint\" (TXUV) "
         "has 3 in the foreground, 2 in the background"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = scratchDir(std::string("cli-warnings-") + c.name);
        Scene scene;
        addQuadGrid(scene, 0, 4, 4, 1.0);
        c.foreground(scene);
        c.background(scene);
        std::vector<std::string> args = {written(scene, dir + "/in.lwo"), "-o", dir + "/out.lwo"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProgramRun run = runStrewel(args);
        ASSERT_EQ(run.status, 0) << run.err;
        if (std::string(c.warning).empty()) {
            EXPECT_EQ(run.err.find("warning:"), std::string::npos) << run.err;
            continue;
        }
        EXPECT_EQ(countOf(run.err, "warning:"), 1u) << run.err;
        EXPECT_NE(run.err.find(std::string("strewel: warning: ") + c.warning + "\n"), std::string::npos) << run.err;
    }
}

} // namespace
} // namespace strewel::testing
