// The OBJ writer formats its bulk by ranges (and on two threads when writing a file), with a
// layer's polygons grouped by part and surface; every range starts from the groups, materials
// and smoothing groups that the polygons before it stated, and from their place among the seam's
// corner values. This compares its text with the
// literal form written here, one statement after another, on a layer whose parts, surfaces,
// smoothing groups, polygon kinds and corner values change all along, across many ranges.
#include "io/obj/obj.h"
#include "io/object_file.h"
#include "tests/io/io_test_util.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <random>

namespace strewel {
namespace {

using namespace testing;

constexpr uint32_t kTXUV = 0x54585556u, kSMGP = 0x534D4750u, kFACE = 0x46414345u, kCURV = 0x43555256u;

template <class T> std::string text(T value) {
    char buffer[64];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// The literal form: statement after statement, each number by std::to_chars. No normals (no
// surface here is smoothed); UV from the layer's first TXUV map.
std::string literalObj(const Scene &scene) {
    std::string out = "# Strewel object\n";
    size_t pointBase = 0, uvBase = 0;
    for (const Layer &l : scene.layers) {
        if (l.points.empty() && l.polygons.empty()) continue;
        out += "o " + (l.name.empty() ? "Layer_" + std::to_string(l.number + 1) : l.name) + "\n";
        for (const Position &p : l.points) out += "v " + text(p.x) + " " + text(p.y) + " " + text(-p.z) + "\n";
        const VMap *uv = nullptr;
        for (const VMap &m : l.vmaps)
            if (!uv && m.type == kTXUV) uv = &m;
        std::vector<long> uvOfPoint(l.points.size(), -1);
        if (uv) {
            for (size_t e = 0; e < uv->entryCount(); ++e) {
                out += "vt " + text(uv->entryValues(e)[0]) + " " + text(uv->entryValues(e)[1]) + "\n";
                uvOfPoint[uv->entryPoint(e)] = long(uvBase + e);
            }
            for (size_t e = 0; e < uv->polyEntries.size(); ++e)
                out += "vt " + text(uv->polyValues[2 * e]) + " " + text(uv->polyValues[2 * e + 1]) + "\n";
        }
        size_t cornerBase = uvBase + (uv ? uv->entryCount() : 0);
        uvBase = cornerBase + (uv ? uv->polyEntries.size() : 0);
        const PolyTagMap *groups = nullptr;
        for (const PolyTagMap &m : l.otherTags)
            if (m.type == kSMGP) groups = &m;
        // The polygons of no part first, then part by part as each is first met, and within a
        // part surface by surface as each is first met there; otherwise in the layer's order.
        std::vector<std::pair<int32_t, int32_t>> met;
        auto rankOf = [&](std::pair<int32_t, int32_t> key) {
            auto at = std::find(met.begin(), met.end(), key);
            if (at == met.end()) at = met.insert(met.end(), key);
            return long(at - met.begin());
        };
        std::vector<std::pair<std::pair<long, long>, uint32_t>> order;
        for (uint32_t i = 0; i < l.polygons.size(); ++i) {
            const Polygon &poly = l.polygons[i];
            long partRank = poly.part < 0 ? -1 : rankOf({poly.part, -2});
            order.push_back({{partRank, rankOf({poly.part, poly.surface})}, i});
        }
        std::stable_sort(order.begin(), order.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        int32_t part = -2, surface = -2, smoothing = -2;
        for (const auto &[rank, i] : order) {
            const Polygon &poly = l.polygons[i];
            if (poly.pointCount == 0) continue;
            bool surfaceChanges = poly.surface != surface && poly.surface >= 0;
            if (poly.part != part) {
                part = poly.part;
                if (part >= 0) out += "g " + scene.tags[size_t(part)] + "\n";
            }
            if (surfaceChanges) {
                surface = poly.surface;
                out += "usemtl " + scene.tags[size_t(surface)] + "\n";
            }
            int32_t group = groups && i < groups->valueOf.size() ? groups->valueOf[i] : -1;
            if (group != smoothing) {
                smoothing = group;
                out += "s " + (group < 0 ? std::string("off") : text(group)) + "\n";
            }
            char key = poly.type == kCURV || poly.pointCount == 2 ? 'l' : poly.pointCount == 1 ? 'p' : 'f';
            const uint32_t *pts = l.pointsOf(poly);
            std::vector<long> corner(poly.pointCount);
            bool withUv = uv && key == 'f';
            for (uint32_t k = 0; k < poly.pointCount; ++k) {
                corner[k] = uvOfPoint.empty() ? -1 : uvOfPoint[pts[k]];
                // The last corner value the map lists for this corner wins.
                if (uv)
                    for (size_t e = 0; e < uv->polyEntries.size(); ++e)
                        if (uv->polyEntries[e].poly == i && uv->polyEntries[e].point == pts[k]) corner[k] = long(cornerBase + e);
                withUv = withUv && corner[k] >= 0;
            }
            out += key;
            // z negated mirrors the object: a face's corners go the other way round.
            if (key == 'f') std::reverse(corner.begin(), corner.end());
            for (uint32_t n = 0; n < poly.pointCount; ++n) {
                uint32_t k = key == 'f' ? poly.pointCount - 1 - n : n;
                out += " " + text(pointBase + pts[k] + 1) + (withUv ? "/" + text(corner[n] + 1) : "");
            }
            out += "\n";
        }
        pointBase += l.points.size();
    }
    return out;
}

// Over 9,000 polygons in runs of a few (`stretch` times a few), each run another part, surface
// or smoothing group (or none), with empty polygons, lines, points and curves among them, and
// corner values on a random tenth of the faces, listed out of polygon order. Short runs make the
// writer list its order polygon by polygon, long ones keep it as runs.
Scene changingScene(unsigned stretch) {
    Scene scene;
    std::mt19937 random(14);
    Layer &ground = addQuadGrid(scene, 0, 100, 92, 0.25, "Grass");
    std::vector<int32_t> tags = {-1, scene.tagIndex("Grass"), scene.tagIndex("Path"), scene.tagIndex("Stone"),
                                 scene.tagIndex("Hill"), scene.tagIndex("Field")};
    ground.otherTags.push_back({kSMGP, {}});
    int32_t part = -1, surface = tags[1], group = -1;
    for (uint32_t i = 0; i < ground.polygons.size(); ++i) {
        if (random() % (5 * stretch) == 0) part = tags[random() % tags.size()];
        if (random() % (7 * stretch) == 0) surface = tags[random() % tags.size()];
        if (random() % 6 == 0) group = int32_t(random() % 4) - 1;
        ground.polygons[i].part = part;
        ground.polygons[i].surface = surface;
        ground.otherTags[0].valueOf.push_back(group);
        uint32_t shape = uint32_t(random() % 40);
        if (shape < 4) ground.polygons[i].pointCount = shape; // none, a point, a line, a triangle
        if (shape == 4) ground.polygons[i].type = kCURV;
    }
    ground.otherTags[0].valueOf.resize(ground.polygons.size() - 100); // the last ones have no value
    VMap &uv = ground.vmap(kTXUV, "uv", 2);
    for (uint32_t p = 0; p < ground.points.size(); ++p)
        if (p % 11 != 3) {
            float value[2] = {float(p % 101) * 0.01f, float(p / 101) * 0.01f};
            uv.set(p, value);
        }
    std::vector<uint32_t> seamed;
    for (uint32_t i = 0; i < ground.polygons.size(); ++i)
        if (random() % 10 == 0 && ground.polygons[i].pointCount > 0) seamed.push_back(i);
    std::shuffle(seamed.begin(), seamed.end(), random);
    for (uint32_t i : seamed) {
        const Polygon &poly = ground.polygons[i];
        uint32_t point = ground.pointsOf(poly)[random() % poly.pointCount];
        uv.polyEntries.push_back({point, i});
        uv.polyValues.insert(uv.polyValues.end(), {0.5f, float(i) * 1e-4f});
    }
    addCube(scene, 1, 0.5, "Rock");
    return scene;
}

TEST(ObjRanges, TextMatchesTheLiteralFormAcrossRanges) {
    for (unsigned stretch : {1u, 40u}) {
        SCOPED_TRACE(stretch);
        Scene scene = changingScene(stretch);
        std::string expected = literalObj(scene);
        std::string inMemory, error;
        ASSERT_TRUE(io::encodeObj(scene, inMemory, error)) << error;
        EXPECT_TRUE(inMemory == expected);
        // As a file, with the helper thread formatting every second range, and on one thread.
        std::string dir = scratchDir("obj-ranges");
        for (const char *threads : {"2", "1"}) {
            SCOPED_TRACE(threads);
            setenv("STREWEL_THREADS", threads, 1);
            std::string path = dir + "/ranges.obj";
            ASSERT_TRUE(io::writeObjFile(scene, path, error)) << error;
            std::string written = readBytes(path);
            // The file names its materials beside it; otherwise the same text.
            std::string mtllib = "mtllib ranges.mtl\n";
            ASSERT_EQ(written.compare(17, mtllib.size(), mtllib), 0);
            EXPECT_TRUE(written.substr(0, 17) + written.substr(17 + mtllib.size()) == expected);
        }
        unsetenv("STREWEL_THREADS");
    }
}

} // namespace
} // namespace strewel
