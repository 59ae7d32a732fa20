// Written objects read by programs that are not ours: assimp for LightWave, OBJ and glb
// files, and the Khronos validator for glb files.
#include "io/gltf/glb.h"
#include "io/object_file.h"
#include "tests/io/glb_scene.h"
#include "tests/io/io_test_util.h"
#include "tests/io/obj_scene.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace strewel {
namespace {

using namespace testing;

// The number after "Field:" in assimp's report, or -1.
long assimpCount(const std::string &report, const std::string &field) {
    size_t at = report.find("\n" + field + ":");
    if (at == std::string::npos) return -1;
    size_t digit = report.find_first_of("0123456789", at + field.size() + 2);
    return digit == std::string::npos ? -1 : std::stol(report.substr(digit));
}

size_t cornerCount(const Scene &scene, bool facesOnly) {
    size_t n = 0;
    for (const Layer &l : scene.layers)
        for (const Polygon &p : l.polygons)
            if (!facesOnly || p.pointCount >= 3) n += p.pointCount;
    return n;
}

// assimp un-shares points, so its vertex count is the number of polygon corners.
TEST(OutsideReaders, AssimpReadsWrittenObjects) {
    if (!haveProgram("assimp")) GTEST_SKIP() << "assimp is not installed (Debian package assimp-utils)";
    std::string dir = scratchDir("assimp"), error;
    Scene hierarchy, grid, layers = objTestScene();
    ASSERT_TRUE(readObject(testdataPath("lwo/hierarchy.lwo"), hierarchy, error)) << error;
    addQuadGrid(grid, 0, 30, 20, 0.5, "Ground");
    addCube(grid, 1, 2.0, "Rock");

    struct Case {
        const Scene *scene;
        const char *file;
        long faces;
        long vertices;
    };
    const Case cases[] = {
        {&hierarchy, "hierarchy.lwo", 306, long(cornerCount(hierarchy, false))},
        {&grid, "grid.lwo", 606, long(cornerCount(grid, false))},
        {&grid, "grid.obj", 606, long(cornerCount(grid, false))},
        {&layers, "layers.obj", 17, long(cornerCount(layers, false))}, // objects, materials, normals
        {&grid, "grid.glb", 2 * 606, 3 * 2 * 606}, // triangles; assimp splits glb vertices per triangle
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = dir + "/" + c.file, report;
        ASSERT_TRUE(writeObject(*c.scene, path, error)) << error;
        ASSERT_EQ(runCommand("assimp info '" + path + "' -r", report), 0) << report;
        EXPECT_EQ(assimpCount(report, "Faces"), c.faces) << report;
        if (std::string(c.file).find(".glb") == std::string::npos) {
            EXPECT_EQ(assimpCount(report, "Vertices"), c.vertices) << report;
        }
        if (std::string(c.file).find(".obj") != std::string::npos) {
            // The import's log: no warning (a material the .mtl lacks, a bad index, ...) and no error.
            std::string log;
            ASSERT_EQ(runCommand("assimp dump '" + path + "' '" + path + ".assxml' -l", log), 0) << log;
            EXPECT_EQ(log.find("Warn"), std::string::npos) << log;
            EXPECT_EQ(log.find("Error"), std::string::npos) << log;
        }
        if (c.scene == &layers) {
            for (const char *material : {"'Stone'", "'Moss'", "'Bare'"}) EXPECT_NE(report.find(material), std::string::npos) << report;
        }
    }
}

// The validator comes from the npm registry, installed into the build tree from the lock file
// beside this test on first use.
std::string validatorDir(std::string &problem) {
    std::string dir = std::string(STREWEL_BINARY_DIR) + "/gltf-validator";
    if (std::filesystem::exists(dir + "/node_modules/gltf-validator/package.json")) return dir;
    std::filesystem::create_directories(dir);
    for (const char *f : {"package.json", "package-lock.json", "validate.js"})
        std::filesystem::copy_file(sourcePath(std::string("tests/io/validator/") + f), dir + "/" + f,
                                   std::filesystem::copy_options::overwrite_existing);
    std::string out;
    if (runCommand("cd '" + dir + "' && npm ci --no-audit --no-fund --loglevel=error", out) != 0) {
        problem = "npm ci failed: " + out;
        return "";
    }
    return dir;
}

TEST(OutsideReaders, KhronosValidatorAcceptsWrittenGlb) {
    if (!haveProgram("node")) GTEST_SKIP() << "node is not installed: the glTF validator cannot run";
    std::string problem, dir = validatorDir(problem);
    ASSERT_FALSE(dir.empty()) << problem;
    std::string out = scratchDir("validator"), error;
    Scene test = glbTestScene(), ugly, morphs, linesPoints, uvMaps;
    ASSERT_TRUE(readObject(testdataPath("lwo/UglyVertexColors.lwo"), ugly, error)) << error;
    ASSERT_TRUE(readObject(testdataPath("lwo/Cube10-Morphs.lwo"), morphs, error)) << error;
    ASSERT_TRUE(readObject(testdataPath("lwo/LinesPoints.lwo"), linesPoints, error)) << error;
    ASSERT_TRUE(readObject(testdataPath("lwo/box_2vc_1unused.lwo"), uvMaps, error)) << error;
    const std::pair<const Scene *, const char *> files[] = {{&test, "scene.glb"},
                                                            {&ugly, "ugly.glb"},
                                                            {&morphs, "morphs.glb"},
                                                            {&linesPoints, "lines-points.glb"},
                                                            {&uvMaps, "uv-maps.glb"}};
    for (const auto &[scene, name] : files) {
        SCOPED_TRACE(name);
        std::string path = out + "/" + name, report;
        ASSERT_TRUE(writeObject(*scene, path, error)) << error;
        EXPECT_EQ(runCommand("node '" + dir + "/validate.js' '" + path + "' '" + dir + "'", report), 0) << report;
    }
}

// Instances are an extension the validator does not check itself, but the rest of the file, with
// the instancing node's accessors, must still be valid.
TEST(OutsideReaders, KhronosValidatorAcceptsInstancedGlb) {
    if (!haveProgram("node")) GTEST_SKIP() << "node is not installed: the glTF validator cannot run";
    std::string problem, dir = validatorDir(problem);
    ASSERT_FALSE(dir.empty()) << problem;
    std::string path = scratchDir("validator-instances") + "/instances.glb", error, report;
    Scene scene = glbTestScene();
    addQuadGrid(scene, 7, 260, 260, 0.1, "Field"); // past one primitive of 16-bit indices
    Scene rocks;
    Layer &source = addCube(rocks, 0, 0.5, "Rock");
    std::vector<io::InstanceTrs> transforms(3);
    for (size_t i = 0; i < transforms.size(); ++i) {
        transforms[i].translation[0] = double(i);
        transforms[i].rotation[1] = std::sin(0.3 * double(i));
        transforms[i].rotation[3] = std::cos(0.3 * double(i));
        transforms[i].scale[2] = 0.5 + double(i);
    }
    io::GlbInstances instances;
    instances.source = &source;
    instances.transforms = transforms.data();
    instances.count = transforms.size();
    ASSERT_TRUE(io::writeGlbFile(scene, path, error, &instances)) << error;
    EXPECT_EQ(runCommand("node '" + dir + "/validate.js' '" + path + "' '" + dir + "'", report), 0) << report;
    EXPECT_NE(report.find("EXT_mesh_gpu_instancing"), std::string::npos) << report; // it saw the extension
}

} // namespace
} // namespace strewel
