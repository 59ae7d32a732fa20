// Every real LightWave object in the shared test data: read, checked against its inventory,
// and written back.
#include "io/object_file.h"
#include "tests/io/io_test_util.h"
#include "tests/io/scene_compare.h"
#include "tests/support/scenes.h"
#include "tests/support/test_names.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace strewel {
namespace {

using testing::readBytes;
using testing::sceneDifference;
using testing::testdataPath;
using testing::topLevelChunks;

struct Sample {
    const char *file;
    const char *form;
    const char *layers; // "number:points/polygons" in file order
};

const Sample kSamples[] = {
    {"ConcavePolygon.lwo", "LWOB", "0:64/1"},
    {"Cube03-ParentedLayers-PivotPoints.lwo", "LWO3", "0:8/6 1:8/6 2:8/6"},
    {"Cube10-Morphs.lwo", "LWO3", "0:8/6"},
    {"Cube12-AbsoluteMorph.lwo", "LWO3", "0:8/6"},
    {"LinesPoints.lwo", "LWO3", "0:416/419 1:4451/4451"},
    {"ModoExport_vertNormals.lwo", "LWO2", "0:266/288"},
    {"Subdivision.lwo", "LWO2", "0:26/24"},
    {"UglyVertexColors.lwo", "LWO2", "0:1628/1735"},
    {"box6-hidden.lwo", "LWO2", "1:266/288 0:8/6"},
    {"box8.lwo", "LWO2", "0:8/6"},
    {"box_2vc_1unused.lwo", "LWO2", "0:218/195"},
    {"hierarchy.lwo", "LWO2", "3:8/6 4:266/288 2:8/6 1:8/6"},
    {"single_point.lwo", "LWO2", "0:1/0"},
    {"torch.lwo", "LWO2", "0:180/258"},
};

std::string formText(uint32_t form) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) s += char(form >> shift);
    return s;
}

std::string layerSummary(const Scene &scene) {
    std::string s;
    for (const Layer &l : scene.layers)
        s += (s.empty() ? "" : " ") + std::to_string(l.number) + ":" + std::to_string(l.points.size()) + "/" +
             std::to_string(l.polygons.size());
    return s;
}

// Each top-level chunk but BBOX as "ID size digest", so a failure reads as a short list.
std::vector<std::string> chunkDigests(const std::string &file) {
    std::vector<std::string> digests;
    for (const std::string &chunk : topLevelChunks(file))
        if (chunk.compare(0, 4, "BBOX") != 0)
            digests.push_back(chunk.substr(0, 4) + " " + std::to_string(chunk.size() - 4) + " " +
                              std::to_string(std::hash<std::string>()(chunk)));
    return digests;
}

class LwoSample : public ::testing::TestWithParam<Sample> {};

TEST_P(LwoSample, ReadsWhatTheInventoryLists) {
    Scene scene;
    std::string error;
    ASSERT_TRUE(readObject(testdataPath(std::string("lwo/") + GetParam().file), scene, error)) << error;
    EXPECT_EQ(formText(scene.sourceForm), GetParam().form);
    EXPECT_EQ(layerSummary(scene), GetParam().layers);
}

TEST_P(LwoSample, RoundTripsEveryInterpretedChunk) {
    std::string source = testdataPath(std::string("lwo/") + GetParam().file);
    std::string copy = testing::scratchDir(std::string("roundtrip-") + GetParam().file) + "/copy.lwo";
    Scene original, again;
    std::string error;
    ASSERT_TRUE(readObject(source, original, error)) << error;
    ASSERT_TRUE(writeObject(original, copy, error)) << error;
    ASSERT_TRUE(readObject(copy, again, error)) << error;
    EXPECT_EQ(formText(again.sourceForm), "LWO2");
    bool lwo2 = std::string(GetParam().form) == "LWO2";
    // Nested forms of newer objects and old-form surfaces are not written into an LWO2 file.
    EXPECT_EQ(sceneDifference(original, again, {lwo2, true}), "");

    // Chunk by chunk: an LWO2 object comes back as the same chunks; a newer one keeps every
    // geometry chunk and gains only plain surface definitions for the nested ones it loses.
    // The bounding box is recomputed from the points (one sample's stored box does not match them).
    std::vector<std::string> before = chunkDigests(readBytes(source)), after = chunkDigests(readBytes(copy));
    if (lwo2) {
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(before, after);
    } else if (std::string(GetParam().form) == "LWO3") {
        for (const std::string &chunk : before) {
            if (chunk.compare(0, 4, "FORM") == 0) continue;
            auto found = std::find(after.begin(), after.end(), chunk);
            EXPECT_NE(found, after.end()) << "lost chunk " << chunk.substr(0, 4);
            if (found != after.end()) after.erase(found);
        }
        for (const std::string &chunk : after) EXPECT_EQ(chunk.substr(0, 4), "SURF");
    }
}

INSTANTIATE_TEST_SUITE_P(SharedTestData, LwoSample, ::testing::ValuesIn(kSamples),
                         [](const ::testing::TestParamInfo<Sample> &info) {
                             std::string name = info.param.file;
                             return strewel::testing::testNameOf(name.substr(0, name.size() - 4));
                         });

// Details the inventory names: parents and pivots, a hidden layer, duplicate tag strings used by
// different tag types, sparse maps, maps with only corner values, detail of the old form.
TEST(LwoSampleDetails, LayersKeepParentsPivotsAndFlags) {
    Scene h, b;
    std::string error;
    ASSERT_TRUE(readObject(testdataPath("lwo/hierarchy.lwo"), h, error)) << error;
    const Layer *child = h.findLayer(3), *root = h.findLayer(4), *grandchild = h.findLayer(2);
    ASSERT_TRUE(child && root && grandchild);
    EXPECT_EQ(child->name, "ChildOfRoot0");
    EXPECT_TRUE(child->hasParent);
    EXPECT_EQ(child->parent, 4);
    EXPECT_FALSE(root->hasParent);
    EXPECT_EQ(grandchild->parent, 3);
    EXPECT_FLOAT_EQ(float(grandchild->pivot.x), 0.8f);
    EXPECT_FLOAT_EQ(float(grandchild->pivot.z), 1.35f);
    EXPECT_EQ(root->findVMap(0x57474854u /* WGHT */, "Weight0")->entryCount(), 266u);

    ASSERT_TRUE(readObject(testdataPath("lwo/box6-hidden.lwo"), b, error)) << error;
    EXPECT_EQ(b.layers[0].flags, 1);
    EXPECT_EQ(b.layers[1].flags, 0);
}

TEST(LwoSampleDetails, TagsMapsAndOldForms) {
    Scene torch, box, modo, concave;
    std::string error;
    ASSERT_TRUE(readObject(testdataPath("lwo/torch.lwo"), torch, error)) << error;
    ASSERT_EQ(torch.tags.size(), 5u); // duplicates kept: indexes are what count
    const Polygon &p = torch.layers[0].polygons[0];
    EXPECT_GE(p.part, 0);
    EXPECT_LE(p.part, 1);
    EXPECT_GE(p.surface, 2);

    ASSERT_TRUE(readObject(testdataPath("lwo/box_2vc_1unused.lwo"), box, error)) << error;
    const VMap *unused = box.layers[0].findVMap(0x52474241u /* RGBA */, "Vertex Color_Unused");
    ASSERT_TRUE(unused);
    EXPECT_EQ(unused->entryCount(), 218u);
    EXPECT_EQ(unused->polyEntries.size(), 93u);
    EXPECT_EQ(unused->pointParams.size(), 8u);

    ASSERT_TRUE(readObject(testdataPath("lwo/ModoExport_vertNormals.lwo"), modo, error)) << error;
    EXPECT_EQ(modo.layers[0].findVMap(0x4E4F524Du /* NORM */, "vert_normals")->polyEntries.size(), 838u);

    ASSERT_TRUE(readObject(testdataPath("lwo/ConcavePolygon.lwo"), concave, error)) << error;
    ASSERT_EQ(concave.tags, std::vector<std::string>{"test_Smoothing"});
    EXPECT_EQ(concave.layers[0].polygons[0].pointCount, 66u);
    EXPECT_EQ(concave.layers[0].polygons[0].surface, 0);
}

} // namespace
} // namespace strewel
