// Written objects read by programs that are not ours: assimp for LightWave, OBJ and glb
// files, the Khronos validator for glb files, and three.js's loaders (under node) for glb and OBJ.
#include "io/gltf/glb.h"
#include "io/object_file.h"
#include "tests/io/glb_scene.h"
#include "tests/io/io_test_util.h"
#include "tests/io/obj_scene.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <set>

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

// npm's `package` in `dir`, installed there from the lock file in the source folder `from` on
// first use (the files named are copied beside it first); false with `problem` set when npm fails.
bool npmInstalled(const std::string &dir, const std::string &package, const std::string &from,
                  std::initializer_list<const char *> files, const std::string &options, std::string &problem) {
    if (std::filesystem::exists(dir + "/node_modules/" + package + "/package.json")) return true;
    std::filesystem::create_directories(dir);
    for (const char *f : files)
        std::filesystem::copy_file(sourcePath(from + f), dir + "/" + f, std::filesystem::copy_options::overwrite_existing);
    std::string out;
    if (runCommand("cd '" + dir + "' && npm ci " + options + " --no-audit --no-fund --loglevel=error", out) == 0) return true;
    problem = "npm ci failed: " + out;
    return false;
}

// The "Minimum point" and "Maximum point" lines of assimp's report.
std::string assimpBounds(const std::string &report) {
    std::string bounds;
    for (const char *field : {"\nMinimum point", "\nMaximum point"}) {
        size_t at = report.find(field);
        if (at != std::string::npos) bounds += report.substr(at + 1, report.find('\n', at + 1) - at - 1) + "\n";
    }
    return bounds;
}

// Instances of a rock in rows of `columns`, `step` apart on the ground: enough of them make
// several batches. `transforms` holds them for as long as the returned instances are used.
io::GlbInstances gridOfInstances(const Layer &source, size_t count, size_t columns, double step,
                                 std::vector<io::InstanceTrs> &transforms) {
    transforms.assign(count, io::InstanceTrs());
    for (size_t i = 0; i < count; ++i) {
        transforms[i].translation[0] = double(i % columns) * step;
        transforms[i].translation[2] = double(i / columns) * step;
    }
    io::GlbInstances instances;
    instances.source = &source;
    instances.transforms = transforms.data();
    instances.count = transforms.size();
    return instances;
}

// One frame for every output: assimp's LightWave import negates z, and reads our .obj and our .glb
// of the same object into the same place (a grid that spans z from 0 to 10, so a mirror shows).
// An instanced glb, whose required extension assimp 5.2 ignores, still tells in its nodes' names
// how many instances each one draws, and a layer hierarchy comes as nested nodes.
TEST(OutsideReaders, AssimpSeesEveryOutputInOneFrame) {
    if (!haveProgram("assimp")) GTEST_SKIP() << "assimp is not installed (Debian package assimp-utils)";
    std::string dir = scratchDir("assimp-frame"), error, report;
    Scene grid;
    addQuadGrid(grid, 0, 30, 20, 0.5, "Ground");
    addCube(grid, 1, 2.0, "Rock");
    std::string lwoBounds;
    for (const char *name : {"grid.lwo", "grid.obj", "grid.glb"}) {
        SCOPED_TRACE(name);
        std::string path = dir + "/" + name;
        ASSERT_TRUE(writeObject(grid, path, error)) << error;
        ASSERT_EQ(runCommand("assimp info '" + path + "' -r", report), 0) << report;
        std::string bounds = assimpBounds(report);
        ASSERT_FALSE(bounds.empty()) << report;
        if (lwoBounds.empty()) lwoBounds = bounds;
        EXPECT_EQ(bounds, lwoBounds);
    }

    Scene hierarchy;
    ASSERT_TRUE(readObject(testdataPath("lwo/hierarchy.lwo"), hierarchy, error)) << error;
    ASSERT_TRUE(writeObject(hierarchy, dir + "/hierarchy.glb", error)) << error;
    ASSERT_EQ(runCommand("assimp info '" + dir + "/hierarchy.glb'", report), 0) << report;
    // How far into its line of assimp's node tree a name stands: deeper nodes stand further in.
    auto depth = [&](const std::string &name) {
        size_t at = report.find(name + " (mesh");
        if (at == std::string::npos) return std::string::npos;
        return at - (report.rfind('\n', at) + 1);
    };
    EXPECT_EQ(depth("RootOfHierarchy"), 0u) << report;
    EXPECT_GT(depth("ChildOfRoot0"), depth("RootOfHierarchy")) << report;
    EXPECT_EQ(depth("ChildOfRoot1"), depth("ChildOfRoot0")) << report;
    EXPECT_GT(depth("GrandChildOfRoot0"), depth("ChildOfRoot0")) << report;
    EXPECT_NE(depth("GrandChildOfRoot0"), std::string::npos) << report;

    Scene rocks;
    Layer &source = addCube(rocks, 0, 0.5, "Rock");
    std::vector<io::InstanceTrs> transforms;
    io::GlbInstances instances = gridOfInstances(source, 5000, 100, 1.0, transforms);
    ASSERT_TRUE(io::writeGlbFile(grid, dir + "/instances.glb", error, &instances)) << error;
    ASSERT_EQ(runCommand("assimp info '" + dir + "/instances.glb'", report), 0) << report;
    EXPECT_NE(report.find("Clones 1 (2,500 instances)"), std::string::npos) << report;
    EXPECT_NE(report.find("Clones 2 (2,500 instances)"), std::string::npos) << report;
}

// three.js for the loaders: the studio's copy in the build tree where the build made it, else
// installed from the studio's lock file into the build tree on first use.
std::string threeModules(std::string &problem) {
    std::string studio = std::string(STREWEL_BINARY_DIR) + "/studio-web/node_modules";
    if (std::filesystem::exists(studio + "/three/package.json")) return studio;
    std::string dir = std::string(STREWEL_BINARY_DIR) + "/three-reader";
    if (!npmInstalled(dir, "three", "cli/studio/web/", {"package.json", "package-lock.json"}, "--omit=dev --ignore-scripts",
                      problem))
        return "";
    return dir + "/node_modules";
}

// What three.js made of a file (load_glb.mjs), or a null document when it could not load it.
nlohmann::json threeLoads(const std::string &path, const std::string &modules) {
    std::string out;
    int status = runCommand("node '" + sourcePath("tests/io/three/load_glb.mjs") + "' '" + path + "' '" + modules + "'", out);
    EXPECT_EQ(status, 0) << out;
    nlohmann::json result = nlohmann::json::parse(out.substr(out.find('{')), nullptr, false);
    EXPECT_FALSE(result.is_discarded()) << out;
    return result;
}

// three.js as a web page loads our files: the layers' nodes at their pivots, the surfaces'
// colours, every instance of an instanced glb (in several instanced meshes), and an OBJ's
// objects named as the layers, none unnamed.
TEST(OutsideReaders, ThreeJsLoadsWrittenObjects) {
    if (!haveProgram("node")) GTEST_SKIP() << "node is not installed: three.js cannot run";
    std::string problem, modules = threeModules(problem);
    ASSERT_FALSE(modules.empty()) << problem;
    std::string dir = scratchDir("three"), error;
    auto meshNamed = [](const nlohmann::json &loaded, const std::string &name) {
        for (const nlohmann::json &mesh : loaded["meshes"])
            if (mesh["name"] == name) return mesh;
        ADD_FAILURE() << "no mesh " << name << " in " << loaded.dump();
        return nlohmann::json::object();
    };

    Scene cubes;
    ASSERT_TRUE(readObject(testdataPath("lwo/Cube03-ParentedLayers-PivotPoints.lwo"), cubes, error)) << error;
    ASSERT_TRUE(writeObject(cubes, dir + "/cubes.glb", error)) << error;
    nlohmann::json loaded = threeLoads(dir + "/cubes.glb", modules);
    nlohmann::json top = meshNamed(loaded, "Cube_3");
    EXPECT_EQ(top["parent"], "Cube_2");
    EXPECT_NEAR(top["world"][1].get<double>(), 1.76, 1e-6);

    Scene layers = objTestScene();
    ASSERT_TRUE(writeObject(layers, dir + "/layers.glb", error)) << error;
    loaded = threeLoads(dir + "/layers.glb", modules);
    nlohmann::json boulder = meshNamed(loaded, "Boulder");
    const double stone[3] = {0.0508761, 0.2140411, 1.0};
    for (size_t c = 0; c < 3; ++c) EXPECT_NEAR(boulder["colour"][c].get<double>(), stone[c], 1e-6);

    ASSERT_TRUE(writeObject(layers, dir + "/layers.obj", error)) << error;
    loaded = threeLoads(dir + "/layers.obj", modules);
    std::set<std::string> names;
    for (const nlohmann::json &mesh : loaded["meshes"]) names.insert(mesh["name"].get<std::string>());
    EXPECT_EQ(names, (std::set<std::string>{"Boulder", "Layer_2", "Layer_3"}));

    Scene ground, rocks;
    addQuadGrid(ground, 0, 4, 4, 1.0, "Ground");
    Layer &source = addCube(rocks, 0, 0.5, "Rock");
    std::vector<io::InstanceTrs> transforms;
    io::GlbInstances instances = gridOfInstances(source, 10000, 125, 0.5, transforms);
    ASSERT_TRUE(io::writeGlbFile(ground, dir + "/instances.glb", error, &instances)) << error;
    loaded = threeLoads(dir + "/instances.glb", modules);
    EXPECT_EQ(loaded["instances"], 10000);
    size_t batches = 0;
    for (const nlohmann::json &mesh : loaded["meshes"]) batches += mesh["kind"] == "instanced";
    EXPECT_GE(batches, 3u);
}

// The validator comes from the npm registry, installed into the build tree from the lock file
// beside this test on first use.
std::string validatorDir(std::string &problem) {
    std::string dir = std::string(STREWEL_BINARY_DIR) + "/gltf-validator";
    if (!npmInstalled(dir, "gltf-validator", "tests/io/validator/", {"package.json", "package-lock.json", "validate.js"},
                      "", problem))
        return "";
    return dir;
}

TEST(OutsideReaders, KhronosValidatorAcceptsWrittenGlb) {
    if (!haveProgram("node")) GTEST_SKIP() << "node is not installed: the glTF validator cannot run";
    std::string problem, dir = validatorDir(problem);
    ASSERT_FALSE(dir.empty()) << problem;
    std::string out = scratchDir("validator"), error;
    Scene test = glbTestScene(), ugly, morphs, linesPoints, uvMaps, hierarchy, pivots;
    ASSERT_TRUE(readObject(testdataPath("lwo/hierarchy.lwo"), hierarchy, error)) << error;
    ASSERT_TRUE(readObject(testdataPath("lwo/Cube03-ParentedLayers-PivotPoints.lwo"), pivots, error)) << error;
    ASSERT_TRUE(readObject(testdataPath("lwo/UglyVertexColors.lwo"), ugly, error)) << error;
    ASSERT_TRUE(readObject(testdataPath("lwo/Cube10-Morphs.lwo"), morphs, error)) << error;
    ASSERT_TRUE(readObject(testdataPath("lwo/LinesPoints.lwo"), linesPoints, error)) << error;
    ASSERT_TRUE(readObject(testdataPath("lwo/box_2vc_1unused.lwo"), uvMaps, error)) << error;
    const std::pair<const Scene *, const char *> files[] = {{&test, "scene.glb"},
                                                            {&ugly, "ugly.glb"},
                                                            {&morphs, "morphs.glb"},
                                                            {&linesPoints, "lines-points.glb"},
                                                            {&uvMaps, "uv-maps.glb"},
                                                            {&hierarchy, "hierarchy.glb"},
                                                            {&pivots, "pivots.glb"}};
    for (const auto &[scene, name] : files) {
        SCOPED_TRACE(name);
        std::string path = out + "/" + name, report;
        ASSERT_TRUE(writeObject(*scene, path, error)) << error;
        EXPECT_EQ(runCommand("node '" + dir + "/validate.js' '" + path + "' '" + dir + "'", report), 0) << report;
        EXPECT_NE(report.find("\"numWarnings\": 0"), std::string::npos) << report;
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
    std::vector<io::InstanceTrs> transforms;
    io::GlbInstances instances = gridOfInstances(source, 9000, 90, 1.0, transforms); // three batches and more
    for (size_t i = 0; i < transforms.size(); ++i) {
        transforms[i].rotation[1] = std::sin(0.3 * double(i));
        transforms[i].rotation[3] = std::cos(0.3 * double(i));
        transforms[i].scale[2] = 0.5 + double(i);
    }
    ASSERT_TRUE(io::writeGlbFile(scene, path, error, &instances)) << error;
    EXPECT_EQ(runCommand("node '" + dir + "/validate.js' '" + path + "' '" + dir + "'", report), 0) << report;
    EXPECT_NE(report.find("EXT_mesh_gpu_instancing"), std::string::npos) << report; // it saw the extension
    EXPECT_NE(report.find("\"numWarnings\": 0"), std::string::npos) << report;
}

} // namespace
} // namespace strewel
