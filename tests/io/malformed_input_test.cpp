// Damaged and hostile files: each is refused with a message naming the file, the chunk or
// line and the byte offset, and nothing is read.
#include "io/object_file.h"
#include "tests/io/io_test_util.h"
#include "tests/support/scenes.h"
#include "tests/support/test_names.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace strewel {
namespace {

using namespace testing;

// Tables of broken LightWave, OBJ and glTF inputs are built in memory as rows, and one
// parameterised test writes a row's bytes to a scratch file, reads it and compares the error with
// the row. Offsets are exact byte positions, so a builder that changes the length of what it
// returns shifts the offsets in the rows built on it. The plain tests at the end go through the
// same reader, and most through the writer too: they cover the memory budget, kept regression
// inputs, bad paths and names, and detection of the format by content.
struct Malformed {
    const char *name;
    // Keeps its leading dot: the test appends it to the file name, and caseName skips the dot with
    // `extension + 1`.
    const char *extension;
    std::string bytes;
    std::string where;   // "chunk 'POLS'", "line 2", or "" for the file as a whole
    // Counted from the start of the file, not of the chunk or line that `where` names.
    size_t offset;
    // A fragment to be found somewhere in the error, so a row can stop before details it does not
    // want to pin.
    std::string message;
};

// Twelve bytes, one position. Varying x alone is enough to tell points apart.
std::string point(float x) { return f4(x) + f4(0) + f4(0); }
// Number, flags, pivot and an empty name make 18 data bytes, so the whole chunk takes 26. Offsets
// such as 46 and 82 below count on that size.
std::string layr(unsigned number) { return chunk("LAYR", be2(number) + be2(0) + point(0) + s0("")); }
// 70 bytes: the 26-byte layer, then 8 of chunk header and 36 of positions. What follows it
// directly in a FORM therefore starts at 12 + 70 = 82.
std::string threePoints() { return layr(0) + chunk("PNTS", point(0) + point(1) + point(2)); }
// Uses points 0 to 2, so it has to come after threePoints(). It gives the tag and corner cases one
// valid polygon to refer to.
std::string triangle() { return chunk("POLS", "FACE" + be2(3) + be2(0) + be2(1) + be2(2)); }

// Offset of `what` in `bytes` plus `plus`: the tables name offsets by the field they point at.
size_t at(const std::string &bytes, const std::string &what, size_t plus) { return bytes.find(what) + plus; }

// Rows come in two kinds. The early ones give literal offsets, counted from the 12-byte FORM
// header and 8-byte chunk headers; the later ones locate a chunk with at() and add the distance to
// the bad field. at() takes the first match, so the text searched for must not occur earlier in
// the file.
std::vector<Malformed> lwoCases() {
    std::vector<Malformed> cases;
    auto add = [&](const char *name, std::string bytes, std::string where, size_t offset, std::string message) {
        cases.push_back({name, ".lwo", std::move(bytes), std::move(where), offset, std::move(message)});
    };
    add("empty file", "", "", 0, "empty file, not an IFF FORM file");
    add("not IFF", "hello, world", "", 0, "not an IFF FORM file");
    add("other form", "FORM" + be4(4) + "LWO5", "FORM header", 8, "unsupported LightWave form type 'LWO5'");
    // 12 bytes of FORM header, 8 of chunk header and 12 of position give 32. Cut to 24, the file
    // contradicts the FORM's size field, which is why the offset is 4.
    std::string whole = form("LWO2", chunk("PNTS", point(1)));
    add("truncated file", whole.substr(0, 24), "FORM header", 4, "truncated file: the FORM needs 32 bytes, the file has 24");
    add("chunk longer than its parent", "FORM" + be4(24) + "LWO2" + "PNTS" + be4(1000) + point(1), "chunk 'PNTS'", 12,
        "size 1000 runs past the end of the FORM (12 bytes left)");
    // The outer size of 24 is right for what follows it; the inner FORM's huge size is the sole
    // error. A reader adding that size to a position in signed 32-bit arithmetic could overflow
    // here.
    add("nested form that never ends", "FORM" + be4(24) + "LWO3" + "FORM" + be4(0x7FFFFFF0) + "SURF" + be4(0) + be4(0),
        "chunk 'FORM'", 12, "runs past the end of the FORM");
    add("odd point chunk", form("LWO2", chunk("PNTS", point(1) + "x")), "chunk 'PNTS'", 20,
        "size 13 is not a multiple of 12");
    // Four bytes remain where a chunk header needs eight, so there is an id but no size to read.
    add("chunk header cut short", form("LWO2", threePoints() + "ABCD"), "chunk header", 82,
        "chunk header cut short by the end of the FORM");
    // The data ends after number and flags, at 20 + 4 = 24, just where the pivot should begin.
    add("short layer", form("LWO2", chunk("LAYR", be2(0) + be2(0))), "chunk 'LAYR'", 24, "truncated U4");
    // The second layer chunk starts at 12 + 26 = 38, and its number is the first field after the
    // 8-byte header, at 46.
    add("layer declared twice", form("LWO2", layr(3) + layr(3)), "chunk 'LAYR'", 46,
        "layer number 3 is declared twice");
    add("string without end", form("LWO2", chunk("TAGS", "Abcd")), "chunk 'TAGS'", 20,
        "string without a terminating zero");
    // From "FACE" the count is at 4 and the indices at 6, 8 and 10. The third index is 3, one more
    // than the last of three points.
    std::string b = form("LWO2", threePoints() + chunk("POLS", "FACE" + be2(3) + be2(0) + be2(1) + be2(3)));
    add("point index past the end", b, "chunk 'POLS'", at(b, "FACE", 10), "point index 3 past the end (3 points)");
    // A first byte of 0xFF marks a four-byte index whose value is the lower 24 bits, so 0xFFFFFFFF
    // reads as 16777215.
    b = form("LWO2", threePoints() + chunk("POLS", "FACE" + be2(3) + be2(0) + be4(0xFFFFFFFF) + be2(1)));
    add("long index past the end", b, "chunk 'POLS'", at(b, "FACE", 8), "point index 16777215 past the end");
    // The count is believable as a number but not for the bytes left, and the error points just
    // behind it, where the indices would start.
    b = form("LWO2", threePoints() + chunk("POLS", "FACE" + be2(500) + be2(0)));
    add("polygon longer than its chunk", b, "chunk 'POLS'", at(b, "FACE", 6),
        "polygon of 500 points runs past the end of the chunk");
    // From "PTAG" the type is at 8, the polygon index at 12 and the tag index at 14. This row and
    // the next break one index each and keep the other valid.
    b = form("LWO2", chunk("TAGS", s0("A")) + threePoints() + triangle() + chunk("PTAG", "SURF" + be2(1) + be2(0)));
    add("tagged polygon past the end", b, "chunk 'PTAG'", at(b, "PTAG", 12), "polygon index 1 past the end (1 polygons)");
    b = form("LWO2", chunk("TAGS", s0("A")) + threePoints() + triangle() + chunk("PTAG", "SURF" + be2(0) + be2(1)));
    add("tag past the end", b, "chunk 'PTAG'", at(b, "PTAG", 14), "tag index 1 past the end (1 tags)");
    // From "VMAP" the type is at 8, the dimension at 12, the padded name "w" at 14, the point
    // index at 16 and the value at 18. The value needs four bytes and has two.
    b = form("LWO2", threePoints() + chunk("VMAP", "WGHT" + be2(1) + s0("w") + be2(0) + be2(0)));
    add("map values cut short", b, "chunk 'VMAP'", at(b, "VMAP", 18), "truncated values");
    // 65535 values of four bytes are 262140 bytes, while the chunk holds a single float.
    b = form("LWO2", threePoints() + chunk("VMAP", "WGHT" + be2(65535) + s0("w") + be2(0) + f4(1)));
    add("absurd map dimension", b, "chunk 'VMAP'", at(b, "VMAP", 18), "truncated values (needs 262140 bytes");
    // The name "uv" with its zero is padded to four bytes, so the point index sits at 18 and the
    // polygon index at 20.
    b = form("LWO2", threePoints() + triangle() + chunk("VMAD", "TXUV" + be2(2) + s0("uv") + be2(0) + be2(4) + f4(0) + f4(0)));
    add("corner of a missing polygon", b, "chunk 'VMAD'", at(b, "VMAD", 20), "polygon index 4 past the end");
    // The old form has no polygon type in front: the count is at 8, three point indices run from
    // 10, and the surface number follows at 16. Number 2 is refused because there is one name.
    b = form("LWOB", chunk("SRFS", s0("Only")) + chunk("PNTS", point(0) + point(1) + point(2)) +
                         chunk("POLS", be2(3) + be2(0) + be2(1) + be2(2) + be2(2)));
    add("old surface number past the end", b, "chunk 'POLS'", at(b, "POLS", 16),
        "surface number 2 past the end (1 surface names)");
    b = form("LWOB", chunk("PNTS", point(0)) + chunk("POLS", be2(1) + be2(1) + be2(1)));
    add("old point index past the end", b, "chunk 'POLS'", at(b, "POLS", 10), "point index 1 past the end (1 points)");

    // Values that are not finite: refused where they are read, naming the layer and the point.
    b = form("LWO2", layr(0) + chunk("PNTS", point(0) + f4(0) + f4(NAN) + f4(0)));
    // The offset is that of the whole point, 12 bytes into the data, though its y is the bad
    // value. The message counts layers from 1, so layer number 0 appears as "layer 1".
    add("nan position", b, "chunk 'PNTS'", at(b, "PNTS", 8 + 12), "layer 1: point 1 is not a finite position");
    b = form("LWOB", chunk("PNTS", point(INFINITY)));
    add("old infinite position", b, "chunk 'PNTS'", at(b, "PNTS", 8), "layer 1: point 0 is not a finite position");
    b = form("LWO2", threePoints() + chunk("VMAP", "WGHT" + be2(1) + s0("w") + be2(1) + f4(NAN)));
    add("nan map value", b, "chunk 'VMAP'", at(b, "VMAP", 18), "layer 1: map 'w': value of point 1 is not a finite number");
    // Here the offset names the component itself: point index at 18, polygon index at 20, u at 22
    // and the infinite v at 26.
    b = form("LWO2", threePoints() + triangle() +
                         chunk("VMAD", "TXUV" + be2(2) + s0("uv") + be2(2) + be2(0) + f4(0) + f4(INFINITY)));
    add("infinite corner value", b, "chunk 'VMAD'", at(b, "VMAD", 26),
        "layer 1: map 'uv': value of point 2 is not a finite number");

    // Few bytes asking for much memory: polygon tag columns of many types over many polygons,
    // each type's column spanning every polygon; and more polygon tag types than any object has.
    const uint32_t polygons = 100000;
    // One point is enough, since the polygons below are one-point faces that all use it; that
    // keeps the file at four bytes a polygon.
    std::string chunks = layr(0) + chunk("PNTS", point(0));
    std::string pols = "FACE";
    for (uint32_t i = 0; i < polygons; ++i) pols += be2(1) + be2(0);
    chunks += chunk("POLS", pols);
    std::vector<size_t> tagAt;
    for (uint32_t t = 0; t < 1000; ++t) {
        // The FORM's 12 bytes are added because `chunks` does not yet have them in front.
        tagAt.push_back(12 + chunks.size());
        // The counter in the low bytes makes a new tag type each time, so no column is reused.
        chunks += chunk("PTAG", be4(0x41000000u + t) + be2(0) + be2(0));
    }
    b = form("LWO2", chunks);
    // Repeats the budget the test expects of the reader: 64 MiB plus 64 bytes for each byte of
    // file. With 416070 bytes that is 93737344. If the reader's budget changes, this has to change
    // with it.
    uint64_t budget = (uint64_t(64) << 20) + uint64_t(b.size()) * 64;
    // A column costs four bytes a polygon, here 400000. The budget holds 234 of them, so the chunk
    // at index 234, the 235th, is the first to go over. The offset expected is that of its first
    // entry, behind the chunk header and the type.
    size_t tripping = size_t(budget / (4 * uint64_t(polygons)));
    add("tag columns needing absurd memory", b, "chunk 'PTAG'", tagAt[tripping] + 8 + 4,
        "vertex maps and polygon tags would need more than");
    // Back to a single polygon, so that 1025 columns cost little and the limit on types is what
    // stops the file, not the budget.
    chunks = threePoints() + triangle();
    size_t last = 0;
    // The `<=` is needed: 1024 types are allowed, so it takes a 1025th to be refused. `last` ends
    // up at that chunk, and adding 8 points at its type.
    for (uint32_t t = 0; t <= 1024; ++t) {
        last = 12 + chunks.size();
        chunks += chunk("PTAG", be4(0x41000000u + t) + be2(0) + be2(0));
    }
    add("too many polygon tag types", form("LWO2", chunks), "chunk 'PTAG'", last + 8,
        "more than 1024 polygon tag types in one layer");
    return cases;
}

// Offsets point at the offending word, or at the part of it that is wrong. Each row is short
// enough to count by hand: "v 0 0 0" and its newline take 8 bytes, so the first index on a second
// line "f ..." is at 10.
std::vector<Malformed> objCases() {
    std::vector<Malformed> cases;
    auto add = [&](const char *name, std::string text, std::string where, size_t offset, std::string message) {
        cases.push_back({name, ".obj", std::move(text), std::move(where), offset, std::move(message)});
    };
    // Indices count from 1, and three vertices are defined, so 3 would be the last good one.
    add("vertex past the end", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n", "line 4", 30,
        "vertex index 4 past the end (3 defined so far)");
    add("vertex zero", "v 0 0 0\nf 0\n", "line 2", 10, "vertex index 0 past the end");
    // Negative indices count back from the latest vertex: with one defined, -1 is valid and -2
    // lies before the first.
    add("relative vertex before the first", "v 0 0 0\nf -2\n", "line 2", 10, "vertex index -2 past the end");
    add("texture coordinate past the end", "v 0 0 0\nvt 0 0\nf 1/2\n", "line 3", 19,
        "texture coordinate index 2 past the end (1 defined so far)");
    // The word starts at 10, but the error points at the normal behind the two slashes, at 13.
    add("normal past the end", "v 0 0 0\nf 1//1\n", "line 2", 13, "normal index 1 past the end (0 defined so far)");
    add("not an index", "v 0 0 0\nf 1x\n", "line 2", 10, "'1x' is not a vertex index");
    // Nothing stands where z should be, so the offset is the end of the line.
    add("missing coordinate", "v 1 2\n", "line 1", 5, "missing number");
    add("not a number", "v 1 2 abc\n", "line 1", 6, "'abc' is not a number");
    add("not finite", "v 1 2 inf\n", "line 1", 6, "'inf' is not a finite number");
    // Spelled like a number, but beyond the range of a double; it has to be refused as not finite,
    // not as a bad word.
    add("too large for a double", "v 1 2 -1e400\n", "line 1", 6, "'-1e400' is not a finite number");
    add("two signs", "v 1 2 +-3\n", "line 1", 6, "'+-3' is not a number");
    add("index with two signs", "v 0 0 0\nf +-1\n", "line 2", 10, "'+-1' is not a vertex index");
    add("face without vertices", "f\n", "line 1", 0, "a polygon statement without vertices");
    // The quoted word is cut to 80 characters with its true length behind it. Otherwise the
    // message would grow with the file and fail the test's length limit.
    add("huge bad word, cut short", "v 1 2 " + std::string(100000, 'x') + "\n", "line 1", 6,
        "'" + std::string(80, 'x') + "...' (100000 characters) is not a number");
    add("huge bad index, cut short", "v 0 0 0\nf 1 " + std::string(5000, '7') + "x\n", "line 2", 12,
        "...' (5001 characters) is not a vertex index");
    add("line after a lone CR", "v 0 0 0\rv 1 0 0\rf 1 2 3\r", "line 3", 22, "vertex index 3 past the end (2 defined");
    // CR and LF together end one line but take two bytes: the number stays 3 while the offset
    // moves from 22 to 24.
    add("line after CRLF", "v 0 0 0\r\nv 1 0 0\r\nf 1 2 3\r\n", "line 3", 24, "vertex index 3 past the end");
    add("bad smoothing group", "s maybe\n", "line 1", 2, "smoothing group 'maybe' is not a number from 0 to 65535");
    return cases;
}

// glb fields are little-endian, the reverse of be4.
std::string le4(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// A glb of this JSON and binary chunk (each padded to 4 bytes); `length` replaces the header's.
std::string glb(std::string json, std::string bin = "", int64_t length = -1) {
    while (json.size() % 4) json += ' ';
    while (bin.size() % 4) bin += '\0';
    // Spaces pad the JSON and zeros the binary data. The chunk length is taken after padding, so
    // it includes them. The JSON text always starts at 20: 12 bytes of header and 8 of chunk
    // header.
    std::string chunks = le4(uint32_t(json.size())) + "JSON" + json;
    // The explicit length of 4 keeps the type's final zero, which a plain C string would drop.
    if (!bin.empty()) chunks += le4(uint32_t(bin.size())) + std::string("BIN\0", 4) + bin;
    return "glTF" + le4(2) + le4(length >= 0 ? uint32_t(length) : uint32_t(12 + chunks.size())) + chunks;
}

// One triangle's mesh with the accessors, views and buffers given, around `extra` top-level JSON.
std::string triangleJson(const std::string &accessors, const std::string &views, const std::string &buffers,
                         const std::string &extra = "") {
    // Accessor 0 must be the positions and accessor 1 the indices. `extra` follows the closing
    // bracket of the buffers directly, so it has to begin with its own comma.
    return R"({"asset":{"version":"2.0"},"nodes":[{"name":"T","mesh":0}],"meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],)"
           R"("accessors":[)" + accessors + R"(],"bufferViews":[)" + views + R"(],"buffers":[)" + buffers + "]" + extra + "}";
}

// Copies the floats' bytes as they lie in memory, unlike f4, which writes big-endian.
std::string floats(std::initializer_list<float> values) {
    std::string out;
    for (float f : values) out.append(reinterpret_cast<const char *>(&f), 4);
    return out;
}

std::vector<Malformed> gltfCases() {
    std::vector<Malformed> cases;
    auto add = [&](const char *name, const char *extension, std::string bytes, std::string where, size_t offset,
                   std::string message) {
        cases.push_back({name, extension, std::move(bytes), std::move(where), offset, std::move(message)});
    };
    const std::string positions = R"({"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"})";
    const std::string indices = R"({"bufferView":1,"componentType":5121,"count":3,"type":"SCALAR"})";
    const std::string views = R"({"buffer":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":3})";
    // 36 bytes of positions and three one-byte indices make the 39 that `buffer` declares and the
    // two views divide. The length is given because the index bytes begin with a zero.
    const std::string bin = floats({0, 0, 0, 1, 0, 0, 0, 1, 0}) + std::string("\0\1\2", 3);
    const std::string buffer = R"({"byteLength":39})";
    // Builds a glb that is valid when given the pieces above, so a row replaces just the piece it
    // wants broken.
    auto tri = [&](const std::string &a, const std::string &v, const std::string &data, const std::string &extra = "") {
        return glb(triangleJson(a, v, buffer, extra), data);
    };

    add("glb header cut short", ".glb", std::string("glTF\2\0\0\0", 8), "glb header", 0, "truncated header (needs 12 bytes");
    add("glb version 1", ".glb", "glTF" + le4(1) + le4(12), "glb header", 4, "glTF version 1, only version 2 is read");
    // The real size is 12 + 8 + 4 = 24, as "{}" is padded to four bytes.
    add("glb longer than the file", ".glb", glb("{}", "", 5000), "glb header", 8,
        "truncated file: the header gives 5000 bytes, the file has 24");
    add("glb first chunk not JSON", ".glb", "glTF" + le4(2) + le4(24) + le4(4) + std::string("BIN\0", 4) + "{}  ",
        "chunk 0", 16, "the first chunk is not the JSON chunk");
    add("glb JSON chunk past the end", ".glb", "glTF" + le4(2) + le4(24) + le4(400) + "JSON" + "{}  ", "chunk 0", 12,
        "JSON chunk of 400 bytes runs past the end of the file (4 bytes left)");
    std::string b = glb("{}", "abcd");
    b.replace(24, 4, le4(8)); // the binary chunk claims 4 bytes more than the file holds
    add("glb binary chunk past the end", ".glb", b, "chunk 1", 24, "chunk of 8 bytes runs past the end of the file (4 bytes left)");
    // The text starts at 20 and "nope" at 30. Its n could still begin "null", so parsing fails at
    // the o, at 31.
    add("not JSON", ".glb", glb(R"({"asset": nope})"), "JSON", 31, "not valid JSON (it stops making sense at");
    add("JSON text cut short", ".gltf", R"({"asset":{"version":"2.0"})", "JSON", 26, "not valid JSON");
    // Brackets nested this deep could exhaust the stack of a recursive parser, so a limit on depth
    // has to stop it first.
    add("JSON nested too deep", ".gltf", R"({"asset":{"version":"2.0"},"extras":)" + std::string(100000, '[') + std::string(100000, ']') + "}",
        "JSON", 0, "nested more than 64 levels deep");
    // Errors about what the JSON means give the start of its text as their offset: 20 in a glb, 0
    // in a .gltf file.
    add("two buffers claim the binary chunk", ".glb", glb(triangleJson(positions + "," + indices, views, buffer + "," + buffer), bin),
        "buffer 1", 20, "only the first buffer of a glb may be its binary chunk");
    add("two buffers name one file", ".gltf",
        triangleJson(positions + "," + indices, views, R"({"byteLength":39,"uri":"a.bin"},{"byteLength":39,"uri":"a.bin"})"),
        "buffer 1", 0, "names the file 'a.bin' that another buffer names");
    add("buffer from another folder", ".gltf", triangleJson(positions + "," + indices, views, R"({"byteLength":39,"uri":"../a.bin"})"),
        "", 0, "a buffer names '../a.bin', not a file beside the glTF file");
    // Four positions of 12 bytes need 48, and the view has 36.
    add("accessor past its view", ".glb", tri(R"({"bufferView":0,"componentType":5126,"count":4,"type":"VEC3"},)" + indices, views, bin),
        "", 20, "accessor 0 (POSITION of node 0 'T' primitive 0) has 4 elements that run past the end of their buffer view (36 bytes)");
    // The view starts inside the buffer but ends at 38 + 3 = 41, past its 39 bytes.
    add("view past its buffer", ".glb", tri(positions + "," + indices, R"({"buffer":0,"byteLength":36},{"buffer":0,"byteOffset":38,"byteLength":3})", bin),
        "", 20, "has a buffer view of 3 bytes at 38, past the end of its buffer (39 bytes)");
    add("elements overlapping", ".glb", tri(positions + "," + indices, R"({"buffer":0,"byteLength":36,"byteStride":8},{"buffer":0,"byteOffset":36,"byteLength":3})", bin),
        "", 20, "has elements of 12 bytes closer together (8 bytes) than their size");
    add("index past the vertices", ".glb", tri(positions + "," + indices, views, floats({0, 0, 0, 1, 0, 0, 0, 1, 0}) + std::string("\0\1\7", 3)),
        "", 20, "holds the index 7, past the end (3 vertices)");
    add("position not finite", ".glb", tri(positions + "," + indices, views, floats({0, 0, 0, 1, 0, 0, 0, NAN, 0}) + std::string("\0\1\2", 3)),
        "", 20, "holds a value that is not a finite number");
    // The count has to be checked against the file before memory is reserved for it: at 12 bytes
    // each these elements would take 48 GB.
    add("accessor asking for absurd memory", ".glb", tri(R"({"bufferView":0,"componentType":5126,"count":4000000000,"type":"VEC3"},)" + indices, views, bin),
        "", 20, "has 4000000000 elements, more than the file's size allows");
    // A walk down the children that did not remember visited nodes would never end here.
    add("node its own child", ".glb", glb(R"({"asset":{"version":"2.0"},"scenes":[{"nodes":[0]}],"nodes":[{"name":"Loop","children":[0]}]})"), "", 20,
        "node 0 'Loop' is reached twice in the node hierarchy");
    add("mesh past the end", ".glb", glb(R"({"asset":{"version":"2.0"},"nodes":[{"mesh":3}]})"), "", 20,
        "node 0 names mesh 3, past the end (0 meshes)");
    add("unknown required extension", ".glb", tri(positions + "," + indices, views, bin, R"(,"extensionsRequired":["KHR_draco_mesh_compression"],"extensionsUsed":["KHR_draco_mesh_compression"])"),
        "", 20, "needs the extension KHR_draco_mesh_compression, which this reader does not read");
    return cases;
}

// GoogleTest finds this by its name and argument type and prints the row's name; without it, a
// failure would show the struct as raw bytes.
void PrintTo(const Malformed &c, std::ostream *os) { *os << c.name; }

class MalformedInput : public ::testing::TestWithParam<Malformed> {};

TEST_P(MalformedInput, IsRefusedWithWhereAndWhy) {
    const Malformed &c = GetParam();
    std::string path = scratchDir("malformed") + "/bad" + c.extension, error;
    writeBytes(path, c.bytes);
    Scene scene;
    EXPECT_FALSE(readObject(path, scene, error));
    // A refused file must leave nothing behind, even when valid chunks came before the bad one.
    EXPECT_TRUE(scene.layers.empty() && scene.tags.empty() && scene.carried.empty());
    std::string expected = path + ": " + (c.where.empty() ? "" : c.where + ", ") + "byte offset " +
                           std::to_string(c.offset) + ": ";
    // Compared as a prefix, so place and offset must match exactly while the wording after them is
    // left to the next check.
    EXPECT_EQ(error.substr(0, expected.size()), expected) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_LT(error.size(), 400u) << "the message quotes too much of the file";
}

// The extension in front tells .glb rows from .gltf rows in their shared suite. GoogleTest needs
// unique names there, so two rows with the same extension must differ in name.
std::string caseName(const ::testing::TestParamInfo<Malformed> &info) {
    return testNameOf(std::string(info.param.extension + 1) + "_" + info.param.name);
}

// The suites share one test body, so a row added to a table is run without further registration.
INSTANTIATE_TEST_SUITE_P(Lwo, MalformedInput, ::testing::ValuesIn(lwoCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Obj, MalformedInput, ::testing::ValuesIn(objCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Gltf, MalformedInput, ::testing::ValuesIn(gltfCases()), caseName);

// Maps of one value each at the last of many points hold little memory, so the budget lets a
// file of thousands of them through, and it reads back once written.
TEST(ReaderBudget, SparseMapsAreChargedWhatTheyHold) {
    // With these counts the charging method decides the result. Stored as full columns, 2000 maps
    // over 20000 points would take 160 MB, while 64 MiB plus 64 times the file's 296046 bytes is
    // about 86 MB. Lower either number much and the test would pass with full columns too.
    const uint32_t points = 20000;
    std::string chunks = layr(0) + chunk("PNTS", std::string(size_t(points) * 12, '\0'));
    // Adding 1000 keeps the names at one length, and they all differ, so 2000 separate maps are
    // expected back. The 0xFF in the top byte writes the last point's index in its four-byte form.
    for (int m = 0; m < 2000; ++m)
        chunks += chunk("VMAP", "WGHT" + be2(1) + s0("w" + std::to_string(1000 + m)) + be4(0xFF000000u | (points - 1)) + f4(1));
    std::string dir = scratchDir("sparse-maps"), path = dir + "/maps.lwo", again = dir + "/again.lwo", error;
    writeBytes(path, form("LWO2", chunks));
    Scene scene, back;
    ASSERT_TRUE(readObject(path, scene, error)) << error;
    ASSERT_EQ(scene.layers.size(), 1u);
    EXPECT_EQ(scene.layers[0].vmaps.size(), 2000u);
    ASSERT_TRUE(writeObject(scene, again, error)) << error;
    ASSERT_TRUE(readObject(again, back, error)) << error;
    EXPECT_EQ(back.layers[0].vmaps.size(), 2000u);
}

// Every input that once made a reader crash, hang or read out of bounds, or gave an object that
// did not read back once written, stays here. Such a file may be read or refused; either way
// the reader returns, a refusal names the file, and what is read and written reads back.
TEST(ReaderRegressions, EveryKeptInputIsReadOrRefused) {
    std::string dir = sourcePath("tests/io/regressions"), scratch = scratchDir("regressions");
    size_t seen = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        std::string path = entry.path().string();
        // The length is tested first because `size() - 4` would wrap around on a shorter path and
        // compare() would throw.
        if (path.size() < 4 || (path.compare(path.size() - 4, 4, ".lwo") != 0 && path.compare(path.size() - 4, 4, ".obj") != 0))
            continue;
        SCOPED_TRACE(path);
        ++seen;
        Scene scene;
        std::string error;
        if (!readObject(path, scene, error)) {
            // rfind with position 0 matches at the start alone, so the path has to open the
            // message.
            EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
            continue;
        }
        for (const char *extension : {".lwo", ".obj", ".glb"}) {
            std::string copy = scratch + "/copy" + extension;
            Scene again;
            // A failed write is accepted, since a format may be unable to hold the scene; a file
            // that was written must read back. The .glb copy exercises the writer and is not read
            // again.
            if (writeObject(scene, copy, error) && std::string(extension) != ".glb") {
                EXPECT_TRUE(readObject(copy, again, error)) << error;
            }
        }
    }
    // Without this an empty directory, or one with no matching files, would pass having tried
    // nothing.
    EXPECT_GT(seen, 0u);
}

TEST(ReaderErrors, MissingFileAndUnknownNames) {
    Scene scene;
    std::string error;
    EXPECT_FALSE(readObject(scratchDir("missing") + "/nothing.lwo", scene, error));
    EXPECT_NE(error.find("nothing.lwo: cannot open"), std::string::npos) << error;
    // The scene is still empty after the failed read, which does not matter: the extension alone
    // has to cause the refusal.
    EXPECT_FALSE(writeObject(scene, scratchDir("unknown-name") + "/object.txt", error));
    EXPECT_NE(error.find("unknown object format"), std::string::npos) << error;
    // The scratch directory exists but "missing" inside it does not, and the writer is expected to
    // report that rather than create it. The error must name the path asked for, not that of the
    // temporary file.
    std::string nowhere = scratchDir("no-directory") + "/missing/object.lwo";
    EXPECT_FALSE(writeObject(scene, nowhere, error));
    EXPECT_NE(error.find(nowhere + ": cannot create a temporary file"), std::string::npos) << error;
}

// What a file holds decides how it is read, whatever its name says.
TEST(ReaderErrors, ContentDecidesNotTheName) {
    std::string dir = scratchDir("content-decides"), error;
    // A LightWave file under an .obj name: chosen by extension, the OBJ reader would get binary
    // data.
    writeBytes(dir + "/box.obj", readBytes(testdataPath("lwo/box8.lwo")));
    // Here the extension fits, yet the form must come out as LWOB, read from the header and not
    // assumed from ".lwo".
    writeBytes(dir + "/concave.lwo", readBytes(testdataPath("lwo/ConcavePolygon.lwo")));
    Scene a, b;
    ASSERT_TRUE(readObject(dir + "/box.obj", a, error)) << error;
    EXPECT_EQ(a.sourceForm, 0x4C574F32u); // LWO2
    ASSERT_TRUE(readObject(dir + "/concave.lwo", b, error)) << error;
    EXPECT_EQ(b.sourceForm, 0x4C574F42u); // LWOB
}

} // namespace
} // namespace strewel
