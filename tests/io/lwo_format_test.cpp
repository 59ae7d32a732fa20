// The LWO2 layout: what the writer puts where, and what the reader makes of every polygon
// type, index form and chunk order.
#include "io/object_file.h"
#include "tests/io/io_test_util.h"
#include "tests/io/scene_compare.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace strewel {
namespace {

using namespace testing;

// Four-character codes packed with the first letter in the highest byte: 'F' is 0x46, so FACE
// starts 0x46.
const uint32_t kFACE = 0x46414345, kCURV = 0x43555256, kPTCH = 0x50544348, kSUBD = 0x53554244, kMBAL = 0x4D42414C,
               kBONE = 0x424F4E45, kTXUV = 0x54585556, kWGHT = 0x57474854, kSMGP = 0x534D4750;

// Uses EXPECT because ASSERT needs a function returning void. After a failure the caller still
// gets a scene, possibly an empty one, and goes on.
Scene roundTrip(const Scene &scene, const std::string &name) {
    std::string path = scratchDir(name) + "/object.lwo", error;
    Scene again;
    EXPECT_TRUE(writeObject(scene, path, error)) << error;
    EXPECT_TRUE(readObject(path, again, error)) << error;
    return again;
}

// Takes two digits at a time, so blanks may stand between bytes but must not split one, and the
// number of digits must be even.
std::string hexBytes(const char *hex) {
    std::string bytes;
    for (const char *p = hex; *p;) {
        if (*p == ' ' || *p == '\n') {
            ++p;
            continue;
        }
        bytes += char(std::stoi(std::string(p, 2), nullptr, 16));
        p += 2;
    }
    return bytes;
}

// The one-triangle object of the format notes, byte for byte, except for the surface colour
// (the writer uses LightWave's own default grey).
TEST(LwoWriter, OneTriangleMatchesTheReferenceBytes) {
    const std::string reference = hexBytes(
        "464f524d 000000d0 4c574f32 54414753 00000008 44656661 756c7400 4c415952"
        "00000012 00000000 00000000 00000000 00000000 0000504e 54530000 00240000"
        "00000000 00000000 00000000 00003f80 00000000 00003f80 00000000 00000000"
        "00004242 4f580000 00180000 00000000 00000000 00003f80 00003f80 00000000"
        "0000504f 4c530000 000c4641 43450003 00000001 00025054 41470000 00085355"
        "52460000 00005355 52460000 002a4465 6661756c 74000000 434f4c52 000e3f4c"
        "cccd3f4c cccd3f4c cccd0000 44494646 00063f80 00000000");
    Scene scene;
    addPolygon(scene, 0, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, "Default");
    std::string path = scratchDir("triangle") + "/t.lwo", error;
    ASSERT_TRUE(writeObject(scene, path, error)) << error;
    std::string written = readBytes(path);
    ASSERT_EQ(written.size(), reference.size());
    // The length 8 is passed because the pattern holds zero bytes. Including the size field keeps
    // the search from stopping at the SURF tag type inside the PTAG chunk.
    size_t surf = reference.find("SURF\0\0\0\x2a", 0, 8);
    EXPECT_EQ(written.substr(0, surf), reference.substr(0, surf));
    // 8 bytes of header, 8 of name, 2 of empty source and 6 of COLR header make 24, so the
    // comparison ends just before the colour values.
    EXPECT_EQ(written.substr(surf, 24), reference.substr(surf, 24)); // header, name, source, COLR header
}

// Every polygon type, with flags and with the long curve count, in interleaved runs; polygon
// tags and corner values on polygons of several runs; long indexes past 0xFF00.
TEST(LwoWriter, PolygonTypesRunsAndLongIndexesRoundTrip) {
    Scene scene;
    Layer &l = scene.layer(5);
    l.name = "mixed";
    l.flags = 1;
    l.pivot = {1.5, -2, 0.25};
    // 70000 points take the indexes beyond what two bytes can hold. Whole-number coordinates of
    // this size, like the pivot above, survive storage as 32-bit floats exactly, so rounding
    // cannot show up as a difference.
    for (uint32_t i = 0; i < 70000; ++i) l.addPoint({double(i), double(i % 7), -double(i % 11)});
    int32_t rock = scene.tagIndex("Rock"), part = scene.tagIndex("Left side");
    struct Shape {
        uint32_t type;
        uint16_t flags;
        std::vector<uint32_t> points;
    };
    // 1500 points do not fit the ten count bits of an ordinary polygon, which end at 1023; a curve
    // lends four flag bits to its count. The highest index is 1499 * 40 = 59960, below 0xFF00, so
    // this shape tests the count and not the long index form.
    std::vector<uint32_t> longCurve;
    for (uint32_t i = 0; i < 1500; ++i) longCurve.push_back(i * 40);
    // 65279 (0xFEFF) is the last index with a two-byte form and 65280 (0xFF00) the first that
    // needs four, so the first face mixes both. Faces sit at positions 0, 1, 4 and 9 with other
    // types between them, so file order is lost if the writer groups polygons by type. Later lines
    // refer to these positions.
    const Shape shapes[] = {
        {kFACE, 0, {0, 65279, 65280}},  {kFACE, 0, {69999, 1, 2, 3}}, {kCURV, 3, longCurve},
        {kPTCH, 0, {10, 11, 12, 13}},   {kFACE, 0, {5}},              {kSUBD, 0, {20, 21, 22}},
        {kMBAL, 0, {30}},               {kBONE, 0, {31, 32}},         {0x58595A57u /* XYZW */, 0x21, {40, 41, 42}},
        {kFACE, 0, {66000, 66001, 66002}},
    };
    for (const Shape &s : shapes) {
        Polygon poly;
        poly.type = s.type;
        poly.flags = s.flags;
        poly.pointCount = uint32_t(s.points.size());
        // -1 means no tag. The patch goes without a surface and only faces get a part, so the tags
        // written must skip polygons inside and between runs.
        poly.surface = s.type == kPTCH ? -1 : rock;
        poly.part = s.type == kFACE ? part : -1;
        l.addPolygon(poly, s.points.data());
    }
    // The column needs one value per polygon, so it is sized only after all the shapes are in.
    // Polygon 3 gets a small value and polygon 9 gets 65535, the largest a two-byte tag field can
    // hold; the others stay at -1.
    l.otherTags.push_back({kSMGP, std::vector<int32_t>(l.polygons.size(), -1)});
    l.otherTags[0].valueOf[3] = 7;
    l.otherTags[0].valueOf[9] = 65535;
    VMap &uv = l.vmap(kTXUV, "UV", 2);
    float a[2] = {0.25f, 0.5f}, b[2] = {1, 0};
    uv.set(65280, a);
    uv.set(0, b);
    uv.pointParams = {0, 0, 0, 1, 0, 0, 0, 6};
    // Each entry is a point and a polygon that uses it: 65280 in shape 0, 10 in shape 3 and 66001
    // in shape 9. The map has dimension 2, so polyValues holds two floats per entry, in the same
    // order.
    uv.polyEntries = {{65280, 0}, {10, 3}, {66001, 9}};
    uv.polyValues = {0.75f, 0.5f, 0, 0, -1, 2};
    VMap &pick = l.vmap(0x5049434Bu /* PICK */, "chosen", 0);
    // A map of dimension 0 has no values to point at; being listed is all it records about a
    // point.
    pick.set(69999, nullptr);

    // The read-back object also carries the surface definitions the writer added.
    Scene again = roundTrip(scene, "polygon-types");
    EXPECT_EQ(sceneDifference(scene, again, {false, true}), "");
    EXPECT_EQ(again.layers[0].polygons[2].pointCount, 1500u);
    EXPECT_EQ(again.layers[0].polygons[2].flags, 3);
}

// PNTS, POLS and TAGS may come more than once: later indexes are relative to the latest one.
TEST(LwoReader, IndexesAreRelativeToTheLatestPointsPolygonsAndTags) {
    auto point = [](float x) { return f4(x) + f4(0) + f4(0); };
    // The second PNTS starts at point 3, the second TAGS at tag 1 and the second POLS at polygon
    // 1. Its polygons are therefore a two-point one using 3 and 4 and a one-point one using 4.
    // PTAG gives polygons 1 and 2 tag 1, VMAP sets point 4, and VMAD's point 0 and polygon 1
    // become 3 and 2.
    std::string bytes = form(
        "LWO2", chunk("TAGS", s0("A")) + chunk("LAYR", be2(0) + be2(0) + point(0) + s0("")) +
                    chunk("PNTS", point(1) + point(2) + point(3)) +
                    chunk("POLS", "FACE" + be2(3) + be2(0) + be2(1) + be2(2)) +
                    chunk("PNTS", point(4) + point(5)) + chunk("TAGS", s0("B")) +
                    chunk("POLS", "FACE" + be2(2) + be2(0) + be2(1) + be2(1) + be2(1)) +
                    chunk("PTAG", "SURF" + be2(0) + be2(0) + be2(1) + be2(0)) +
                    chunk("VMAP", "WGHT" + be2(1) + s0("w") + be2(1) + f4(0.5f)) +
                    chunk("VMAD", "WGHT" + be2(1) + s0("w") + be2(0) + be2(1) + f4(0.25f)));
    std::string path = scratchDir("relative") + "/r.lwo", error;
    writeBytes(path, bytes);
    Scene scene;
    ASSERT_TRUE(readObject(path, scene, error)) << error;
    const Layer &l = scene.layers[0];
    ASSERT_EQ(l.polygons.size(), 3u);
    EXPECT_EQ(std::vector<uint32_t>(l.pointsOf(l.polygons[1]), l.pointsOf(l.polygons[1]) + 2),
              (std::vector<uint32_t>{3, 4}));
    // The first polygon stays untagged because PTAG's polygon 0 counts from the latest POLS chunk.
    EXPECT_EQ(l.polygons[0].surface, -1);
    EXPECT_EQ(scene.tags[size_t(l.polygons[1].surface)], "B");
    EXPECT_EQ(scene.tags[size_t(l.polygons[2].surface)], "B");
    const VMap *w = l.findVMap(kWGHT, "w");
    ASSERT_NE(w->get(4), nullptr);
    EXPECT_EQ(*w->get(4), 0.5f);
    EXPECT_EQ(w->polyEntries[0].point, 3u);
    EXPECT_EQ(w->polyEntries[0].poly, 2u);
}

// A polygon and a map added to a read object land in their layer, with a surface definition.
TEST(LwoWriter, AddedGeometryLandsInItsLayer) {
    Scene scene;
    std::string error;
    ASSERT_TRUE(readObject(testdataPath("lwo/hierarchy.lwo"), scene, error)) << error;
    // Keeps the object as read, so that the carried chunks can be counted against it at the end.
    Scene before = scene;
    Layer &grandchild = *scene.findLayer(2);
    uint32_t first = grandchild.addPoint({9, 9, 9});
    grandchild.addPoint({9, 10, 9});
    grandchild.addPoint({10, 9, 9});
    // Points are appended, so the two added after `first` have the next two indexes.
    uint32_t pts[3] = {first, first + 1, first + 2};
    Polygon poly;
    poly.type = kFACE;
    poly.pointCount = 3;
    poly.surface = scene.tagIndex("Fresh paint");
    grandchild.addPolygon(poly, pts);
    float weight = 0.75f;
    grandchild.vmap(kWGHT, "Added", 1).set(first, &weight);

    Scene again = roundTrip(scene, "added");
    EXPECT_EQ(sceneDifference(scene, again, {false, true}), "");
    for (const Layer &l : again.layers)
        if (l.number != 2) {
            EXPECT_EQ(l.findVMap(kWGHT, "Added"), nullptr);
        }
    bool defined = false;
    // A SURF chunk begins with its zero-terminated name, so reading the data as a C string yields
    // just the name. The id is tested first, so other chunks' data is not read this way.
    for (const Scene::CarriedChunk &c : again.carried)
        defined = defined || (c.chunk.id == 0x53555246u && std::string((const char *)c.chunk.data.data()) == "Fresh paint");
    EXPECT_TRUE(defined);
    // Exactly one more chunk: the new surface gains a definition, and those that were already
    // defined do not get a second one.
    EXPECT_EQ(again.carried.size(), before.carried.size() + 1);
}

// Scenes the format cannot hold are refused, and the file already there is left as it was.
TEST(LwoWriter, RefusesWhatTheFormatCannotHoldAndKeepsTheOldFile) {
    // Each case damages a valid cube scene through `spoil`, a plain function pointer, so the
    // lambdas cannot capture anything.
    struct Case {
        const char *name;
        void (*spoil)(Scene &);
        const char *message;
    };
    const Case cases[] = {
        {"long face",
         [](Scene &s) {
             // One point more than the 1023 a face's count field can hold.
             std::vector<Position> ring(1024);
             for (size_t i = 0; i < ring.size(); ++i) ring[i] = {std::cos(i * 0.01), std::sin(i * 0.01), 0};
             addPolygon(s, 0, ring);
         },
         "has 1024 points, more than 1023"},
        {"nan point", [](Scene &s) { s.layers[0].points[2].y = NAN; }, "point 2 is not a finite position"},
        {"same layer number", [](Scene &s) { s.layers.push_back(s.layers[0]); }, "two layers have this number"},
        {"missing point", [](Scene &s) { s.layers[0].polyPoints[0] = 99; }, "uses a point that does not exist"},
        {"infinite weight",
         [](Scene &s) {
             float inf = INFINITY;
             s.layers[0].vmap(kWGHT, "w", 1).set(0, &inf);
         },
         "map 'w': value is not a finite number"},
    };
    std::string dir = scratchDir("refused");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir + "/object.lwo", error;
        // Written afresh for every case, so a file damaged by one case cannot affect the next.
        writeBytes(path, "old contents");
        Scene scene;
        // The cube comes first because the spoilers index into layer 0, its points and its polygon
        // corners.
        addCube(scene, 0, 1.0);
        c.spoil(scene);
        EXPECT_FALSE(writeObject(scene, path, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_EQ(readBytes(path), "old contents");
    }
    // All cases share this directory, so one count after the loop catches a leftover from any of
    // them. Only object.lwo should remain.
    size_t files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u) << "a temporary file was left behind";
}

TEST(LwoWriter, ReplacesAnExistingFileWhole) {
    std::string path = scratchDir("replace") + "/object.lwo", error;
    // Far longer than a cube's file, so overwriting in place without truncating would leave a tail
    // of old bytes.
    writeBytes(path, std::string(100000, 'x'));
    Scene scene, again;
    addCube(scene, 0, 1.0);
    ASSERT_TRUE(writeObject(scene, path, error)) << error;
    ASSERT_TRUE(readObject(path, again, error)) << error;
    EXPECT_EQ(sceneDifference(scene, again, {false, true}), "");
}

} // namespace
} // namespace strewel
