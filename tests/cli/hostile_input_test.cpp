// Objects and settings made to break a run: each is refused with a message that names the
// problem, or runs correctly; never a wrong result with exit 0.
#include "tests/cli/fixtures.h"
#include "tests/cli/run_program.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

#include "io/object_file.h"

#include <cstring>
#include <filesystem>

namespace strewel::testing {
namespace {

// A square of side 2 * `half` in the XZ plane, as OBJ text.
std::string squareObj(const std::string &half) {
    return "v -" + half + " 0 -" + half + "\nv " + half + " 0 -" + half + "\nv " + half + " 0 " + half + "\nv -" +
           half + " 0 " + half + "\nf 1 2 3 4\n";
}

// Coordinates whose squares of areas overflow a double are refused, in the foreground and in a
// background file alike; the largest the formats store still runs.
TEST(HugeCoordinates, AreRefusedBeyondTheRangeARunWorksWith) {
    std::string dir = scratchDir("cli-huge-coordinates");
    struct Case {
        std::string ground, background; // halves of the squares' sides; "" takes the rocks fixture
        int status;
        std::string errHas;
    };
    for (const Case &c : std::vector<Case>{
             {"1e77", "", 3, "ground.obj\": layer 1: point 1 has a coordinate of 1e+77, beyond the 3.4e+38"},
             {"1e39", "", 3, "point 1 has a coordinate of 1e+39"},
             {"1", "1e200", 3, "back.obj\": layer 1: point 1 has a coordinate of 1e+200"},
             {"3.4e38", "", 0, "placed 30 of 30 clones"},
             {"3.4e38", "3e38", 0, "placed 30 of 30 clones"},
         }) {
        writeFile(dir + "/ground.obj", squareObj(c.ground));
        std::string background = cliFixtures().rocks;
        if (!c.background.empty()) {
            background = dir + "/back.obj";
            writeFile(background, squareObj(c.background));
        }
        std::string out = dir + "/out.obj";
        std::filesystem::remove(out);
        ProgramRun run = runStrewel({dir + "/ground.obj", "--background", background, "-o", out, "--force"}, dir);
        EXPECT_EQ(run.status, c.status) << c.ground << " " << c.background << ": " << run.err;
        EXPECT_NE(run.err.find(c.errHas), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("inf "), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("nan "), std::string::npos) << run.err;
        EXPECT_EQ(fileExists(out), c.status == 0) << run.err;
    }
}

// Control bytes from the input or the command line reach the terminal escaped, never as they are.
TEST(ControlBytes, AreEscapedInMessages) {
    std::string dir = scratchDir("cli-control-bytes");
    const char object[] = "v 0 0 0\nv 1 0 0\nv 0 1 \0x\x1b[31m\nf 1 2 3\n";
    writeFile(dir + "/nul.obj", std::string(object, sizeof object - 1));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string errHas;
    };
    for (const Case &c : std::vector<Case>{
             {{dir + "/nul.obj", "-o", dir + "/out.obj"}, 3, "'\\x00x\\x1b[31m' is not a number"},
             {{cliFixtures().scene, "-o", dir + "/out.lwo", "--set", "Clones\x07\x1b[2J=3"}, 2, "Clones\\x07\\x1b[2J"},
             {{cliFixtures().scene, "-o", dir + "/out.lwo", "--select", "surface:\x1b]0;title\x07"}, 2,
              "picks no foreground polygon"},
         }) {
        ProgramRun run = runStrewel(c.args, dir);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.errHas), std::string::npos) << run.err;
        for (char byte : run.err)
            EXPECT_TRUE(byte == '\n' || (static_cast<unsigned char>(byte) >= 0x20 && byte != 0x7F))
                << "a raw control byte " << int(byte) << " in: " << run.err;
    }
}

// Big-endian fields and chunks, for objects our writer would never write.
std::string be(uint32_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += char((value >> (8 * i)) & 0xFF);
    return out;
}
std::string lwoChunk(const std::string &id, std::string data) {
    if (data.size() % 2) data += '\0';
    return id + be(uint32_t(data.size()), 4) + data;
}
std::string lwoFloat(float f) {
    uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    return be(bits, 4);
}
// A layer of one triangle of side `size`, its parent link `parent` (a stored number).
std::string triangleLayer(int number, int parent, float size) {
    std::string layr = be(uint32_t(number), 2) + be(0, 2) + lwoFloat(0) + lwoFloat(0) + lwoFloat(0) + std::string(2, '\0') +
                       be(uint32_t(parent) & 0xFFFF, 2);
    std::string pnts;
    for (float p : {0.0f, 0.0f, 0.0f, size, 0.0f, 0.0f, 0.0f, 0.0f, size}) pnts += lwoFloat(p);
    std::string pols = "FACE" + be(3, 2) + be(0, 2) + be(1, 2) + be(2, 2);
    return lwoChunk("LAYR", layr) + lwoChunk("PNTS", pnts) + lwoChunk("POLS", pols);
}

// A layer that is its own parent, or one of a ring of parents, is written without its link (and
// the program says so); the other links stay. Other tools refuse a file with such a ring.
TEST(LayerParents, RingsAreBrokenWhenWrittenAndSaidToBe) {
    std::string dir = scratchDir("cli-layer-parents");
    struct Case {
        std::vector<int> parents; // of stored layers 0, 1, 2, 3 (-1: none)
        std::vector<int> written; // read back from the result
        std::string note;
    };
    for (const Case &c : std::vector<Case>{
             {{0, -1, -1, -1}, {-1, -1, -1, -1}, "parent links of 1 layer (1) not written"},
             {{-1, 2, 1, 1}, {-1, -1, -1, 1}, "parent links of 2 layers (2, 3) not written"},
             {{-1, 2, 3, 1}, {-1, -1, -1, -1}, "parent links of 3 layers (2, 3, 4) not written"},
             {{-1, 0, 1, 9}, {-1, 0, 1, -1}, ""}, // a chain, and a parent that is not there
         }) {
        std::string body;
        for (int layer = 0; layer < 4; ++layer) body += triangleLayer(layer, c.parents[size_t(layer)], layer ? 0.1f : 10.0f);
        std::string file = "LWO2" + body;
        writeFile(dir + "/in.lwo", "FORM" + be(uint32_t(file.size()), 4) + file);
        std::string out = dir + "/out.lwo";
        ProgramRun run = runStrewel({dir + "/in.lwo", "-o", out, "--force"}, dir);
        ASSERT_EQ(run.status, 0) << run.err;
        if (c.note.empty()) {
            EXPECT_EQ(run.err.find("parent links"), std::string::npos) << run.err;
        } else {
            EXPECT_NE(run.err.find("note: a layer cannot be its own ancestor: the " + c.note), std::string::npos)
                << run.err;
        }
        Scene written;
        std::string error;
        ASSERT_TRUE(readObject(out, written, error)) << error;
        for (int layer = 0; layer < 4; ++layer)
            EXPECT_EQ(written.findLayer(layer)->parent, c.written[size_t(layer)]) << "layer " << layer + 1 << ": " << run.err;
    }
}

// A surface may be named "" (an LWO's tag strings allow it); --select surface: picks it as any
// other name, and only it.
TEST(SelectRules, ASurfaceNamedEmptyCanBeSelected) {
    std::string dir = scratchDir("cli-select-empty-name");
    // Layer 1: a triangle of surface "" near the origin and one of "Grass" 100 away; layer 2: a rock.
    std::string tags = lwoChunk("TAGS", std::string("\0\0Grass\0", 8));
    std::string layr = be(0, 2) + be(0, 2) + lwoFloat(0) + lwoFloat(0) + lwoFloat(0) + std::string(2, '\0');
    std::string pnts;
    for (float x : {0.0f, 100.0f})
        for (float p : {x, 0.0f, 0.0f, x + 10, 0.0f, 0.0f, x, 0.0f, 10.0f}) pnts += lwoFloat(p);
    std::string pols = "FACE" + be(3, 2) + be(0, 2) + be(1, 2) + be(2, 2) + be(3, 2) + be(3, 2) + be(4, 2) + be(5, 2);
    std::string ptag = "SURF" + be(0, 2) + be(0, 2) + be(1, 2) + be(1, 2);
    std::string file = "LWO2" + tags + lwoChunk("LAYR", layr) + lwoChunk("PNTS", pnts) + lwoChunk("POLS", pols) +
                       lwoChunk("PTAG", ptag) + triangleLayer(1, -1, 0.1f);
    writeFile(dir + "/in.lwo", "FORM" + be(uint32_t(file.size()), 4) + file);
    struct Case {
        std::string rule;
        bool nearOrigin; // where every clone stands
    };
    for (const Case &c : std::vector<Case>{{"surface:", true}, {"surface:Grass", false}}) {
        std::string out = dir + "/out.lwo";
        ProgramRun run = runStrewel({dir + "/in.lwo", "-o", out, "--force", "--select", c.rule}, dir);
        ASSERT_EQ(run.status, 0) << c.rule << ": " << run.err;
        Scene written;
        std::string error;
        ASSERT_TRUE(readObject(out, written, error)) << error;
        const Layer &ground = *written.findLayer(0);
        ASSERT_GT(ground.points.size(), 6u);
        for (size_t p = 6; p < ground.points.size(); ++p)
            EXPECT_EQ(ground.points[p].x < 50, c.nearOrigin) << c.rule << ": point " << p;
    }
}

} // namespace
} // namespace strewel::testing
