/*
 * Builds small scenes in memory, writes them as object files for the program to run on, and reads
 * result files back to count what they hold. The files are made together on the first call to
 * cliFixtures and then shared through one static object, so tests must treat them as read-only.
 * Problems with reading or writing are recorded as test failures and do not stop the process.
 * Layers are stored from 0, while the counting helper takes the numbers users see, from 1.
 */
#include "tests/cli/fixtures.h"

#include "host/api/types.h"
#include "io/object_file.h"
#include "tests/cli/run_program.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

#include <regex>

namespace strewel::testing {

RawChunk graniteSurface() {
    // SURF "Granite", source "", COLR 0.9 0.1 0.1 with no envelope.
    RawChunk chunk;
    chunk.id = 0x53555246u;
    const uint8_t bytes[] = {'G', 'r', 'a', 'n', 'i', 't', 'e', 0, 0, 0, 'C', 'O', 'L', 'R', 0, 14,
                             0x3F, 0x66, 0x66, 0x66, 0x3D, 0xCC, 0xCC, 0xCD, 0x3D, 0xCC, 0xCC, 0xCD, 0, 0};
    chunk.data.assign(bytes, bytes + sizeof bytes);
    return chunk;
}

namespace {

void write(const Scene &scene, const std::string &path) {
    std::string error;
    if (!writeObject(scene, path, error)) ADD_FAILURE() << "cannot write fixture " << path << ": " << error;
}

CliFixtures makeFixtures() {
    CliFixtures f;
    f.dir = scratchDir("cli-fixtures");

    Scene scene;
    Layer &ground = addQuadGrid(scene, 0, 10, 10, 1.0, "Ground");
    int32_t cliff = scene.tagIndex("Cliff");
    // Starts at polygon 0 and takes every seventh, so 15 of the 100 squares become "Cliff" and
    // both surfaces are present for selection tests.
    for (size_t i = 0; i < ground.polygons.size(); i += 7) ground.polygons[i].surface = cliff;
    VMap &wet = ground.vmap(LWVMAP_WGHT, "wet", 1);
    // The weights repeat from 0.0 to 1.0 in steps of 0.1: point 10 gets 1.0 and point 11 starts
    // again at 0.0.
    for (uint32_t p = 0; p < ground.points.size(); ++p) {
        float value = float(p % 11) / 10.0f;
        wet.set(p, &value);
    }
    addCube(scene, 1, 0.2, "Rock");
    f.scene = f.dir + "/scene.lwo";
    write(scene, f.scene);

    Scene pointsOnly;
    Layer &loose = pointsOnly.layer(0);
    // Points without a polygon give the layer geometry but nothing to clone on, which the program
    // must report as an error.
    for (int i = 0; i < 5; ++i) loose.addPoint({double(i), 0.0, 0.0});
    addCube(pointsOnly, 1, 0.2, "Rock");
    f.pointsOnly = f.dir + "/points-only.lwo";
    write(pointsOnly, f.pointsOnly);

    Scene rocks;
    addCube(rocks, 0, 0.1, "Granite");
    addPolygon(rocks, 1, {{0, 0, 0}, {0, 0.3, 0}, {0.3, 0, 0}}, "Slate");
    rocks.carried.push_back({graniteSurface(), 1});
    f.rocks = f.dir + "/rocks.lwo";
    write(rocks, f.rocks);

    f.notAnObject = f.dir + "/not-an-object.lwo";
    writeFile(f.notAnObject, "this is not an object file\n");
    return f;
}

} // namespace

const CliFixtures &cliFixtures() {
    // A local static is initialised once, on the first call, so a test that never asks for
    // fixtures writes none.
    static const CliFixtures fixtures = makeFixtures();
    return fixtures;
}

// An unreadable file records a failure and gives zero counts. A layer that is absent also gives
// zeros but records nothing, so a caller expecting zero cannot tell it from an empty layer.
LayerCounts layerCounts(const std::string &file, int userLayer) {
    Scene scene;
    std::string error;
    LayerCounts counts;
    if (!readObject(file, scene, error)) {
        ADD_FAILURE() << "cannot read " << file << ": " << error;
        return counts;
    }
    if (const Layer *layer = scene.findLayer(userLayer - 1)) {
        counts.points = layer->points.size();
        counts.polygons = layer->polygons.size();
    }
    return counts;
}

// Counts the layers as read, including those without geometry.
size_t layerCount(const std::string &file) {
    Scene scene;
    std::string error;
    if (!readObject(file, scene, error)) ADD_FAILURE() << "cannot read " << file << ": " << error;
    return scene.layers.size();
}

// The line of a control in --show-panel's output.
std::string panelLine(const std::string &panel, const std::string &label) {
    // The label becomes part of the pattern, so characters special to regular expressions act as
    // such. The two spaces after it stop a label from matching a longer one that begins the same
    // way, and the second group leaves out the preceding new line.
    std::regex line("(^|\n)(  " + label + "  [^\n]*)");
    std::smatch match;
    return std::regex_search(panel, match, line) ? match[2].str() : std::string();
}

} // namespace strewel::testing
