// What a glTF file goes through before the parser builds its model, and the parser's run.
//
// The parser (tinygltf) trusts more than a reader may: it follows a glb's chunk sizes a few
// bytes past the end, turns JSON nested thousands deep into values by recursion, copies the
// binary chunk once for every buffer that claims it, and looks for a buffer's file wherever
// its URI points, the working folder included. So the container's layout is checked here
// first, the JSON's nesting is bounded with a streaming pass that builds nothing, the buffers'
// sources are checked in the parsed JSON, and the parser's only file access is a pair of
// callbacks that read files beside the glTF file and nothing else. Images are never loaded:
// their bytes are passed over (tiny_gltf_setup.h).
#define TINYGLTF_IMPLEMENTATION
// The parser's writing half uses file streams even when built without file access.
#include <fstream>

#include "io/gltf/gltf_load.h"

#include "io/read_file.h"
#include "io/byte_cursor.h"
#include "io/read_error.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <set>
#include <sys/stat.h>

namespace strewel::io {

namespace {

const uint32_t kJsonChunk = 0x4E4F534A, kBinChunk = 0x004E4942;
// Far deeper than any glTF needs (extras hold the deepest values, a few levels), far shallower
// than what the parser's recursion can take.
const size_t kMaxJsonDepth = 64;

uint32_t le4(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

struct Json {
    const char *text;
    size_t size;
    size_t offset; // where the text starts in the file
};

// The glb container: a 12-byte header, a JSON chunk, then (optionally) a BIN chunk. Chunks after
// those are allowed and passed over; every size is checked against what the header says.
Json checkContainer(const uint8_t *data, size_t size, size_t &length) {
    if (size < 12) fail("glb header", 0, "truncated header (needs 12 bytes, the file has " + std::to_string(size) + ")");
    uint32_t version = le4(data + 4);
    if (version != 2) fail("glb header", 4, "glTF version " + std::to_string(version) + ", only version 2 is read");
    length = le4(data + 8);
    if (length > size)
        fail("glb header", 8, "truncated file: the header gives " + std::to_string(length) + " bytes, the file has " +
                                  std::to_string(size));
    if (length < 20) fail("glb header", 8, "a length of " + std::to_string(length) + " bytes leaves no room for the JSON chunk");
    uint32_t jsonLength = le4(data + 12);
    if (le4(data + 16) != kJsonChunk) fail("chunk 0", 16, "the first chunk is not the JSON chunk");
    if (jsonLength == 0 || jsonLength > length - 20)
        fail("chunk 0", 12, "JSON chunk of " + std::to_string(jsonLength) + " bytes runs past the end of the file (" +
                                std::to_string(length - 20) + " bytes left)");
    size_t at = 20 + size_t(jsonLength);
    if (at < length) {
        if (length - at < 8) fail("chunk 1", at, "chunk header cut short by the end of the file");
        uint32_t binLength = le4(data + at);
        if (binLength > length - at - 8)
            fail("chunk 1", at, "chunk of " + std::to_string(binLength) + " bytes runs past the end of the file (" +
                                    std::to_string(length - at - 8) + " bytes left)");
        if (le4(data + at + 4) != kBinChunk) length = uint32_t(at); // an unknown chunk: glTF readers pass over it
    }
    return {reinterpret_cast<const char *>(data + 20), jsonLength, 20};
}

// Counts the nesting as the JSON streams past and stops at the first syntax error.
class NestingCheck : public nlohmann::json::json_sax_t {
public:
    explicit NestingCheck(size_t offset) : offset_(offset) {}
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t &) override { return true; }
    bool string(string_t &) override { return true; }
    bool binary(binary_t &) override { return true; }
    bool start_object(std::size_t) override { return deeper(); }
    bool key(string_t &) override { return true; }
    bool end_object() override { return shallower(); }
    bool start_array(std::size_t) override { return deeper(); }
    bool end_array() override { return shallower(); }
    bool parse_error(std::size_t position, const std::string &token, const nlohmann::detail::exception &) override {
        fail("JSON", offset_ + (position > 0 ? position - 1 : 0),
             "not valid JSON (it stops making sense at '" + shownText(token) + "')");
    }

private:
    size_t offset_, depth_ = 0;
    bool deeper() {
        if (++depth_ > kMaxJsonDepth)
            fail("JSON", offset_, "nested more than " + std::to_string(kMaxJsonDepth) + " levels deep, deeper than glTF needs");
        return true;
    }
    bool shallower() {
        --depth_;
        return true;
    }
};

// A glb's binary chunk belongs to one buffer, the first, and a file to one buffer: otherwise
// the parser copies the same bytes again for every buffer naming them.
void checkBuffers(const Json &json, bool binary) {
    nlohmann::json doc = nlohmann::json::parse(json.text, json.text + json.size);
    if (!doc.is_object()) fail("JSON", json.offset, "the JSON is not an object");
    auto buffers = doc.find("buffers");
    if (buffers == doc.end() || !buffers->is_array()) return;
    std::set<std::string> uris;
    for (size_t i = 0; i < buffers->size(); ++i) {
        const nlohmann::json &b = (*buffers)[i];
        auto uri = b.is_object() ? b.find("uri") : b.end();
        if (!b.is_object() || uri == b.end() || !uri->is_string()) {
            if (binary && i > 0)
                fail("buffer " + std::to_string(i), json.offset, "only the first buffer of a glb may be its binary chunk");
            continue;
        }
        std::string name = uri->get<std::string>();
        if (name.rfind("data:", 0) == 0) continue;
        if (!uris.insert(name).second)
            fail("buffer " + std::to_string(i), json.offset, "names the file '" + shownText(name) + "' that another buffer names");
    }
}

// The parser's file access: a file beside the glTF file, named by a plain file name.
struct Beside {
    std::string folder; // with its trailing '/'
    std::string refused;
    size_t bytesRead = 0;

    bool allowed(const std::string &path) {
        if (path.compare(0, folder.size(), folder) != 0) return false;
        std::string name = path.substr(folder.size());
        bool plain = !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
        if (!plain && refused.empty()) refused = name;
        return plain;
    }
    static Beside &of(void *user) { return *static_cast<Beside *>(user); }
    static bool exists(const std::string &path, void *user) {
        struct stat st;
        return of(user).allowed(path) && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    static std::string expand(const std::string &path, void *) { return path; }
    static bool read(std::vector<unsigned char> *out, std::string *err, const std::string &path, void *user) {
        if (!of(user).allowed(path)) return false;
        FileBytes bytes;
        std::string error;
        if (!readWholeFile(path, bytes, error)) {
            if (err) *err = error;
            return false;
        }
        out->assign(bytes.data.get(), bytes.data.get() + bytes.size);
        of(user).bytesRead += bytes.size;
        return true;
    }
    static bool write(std::string *, const std::string &, const std::vector<unsigned char> &, void *) { return false; }
};

bool skipImage(tinygltf::Image *, const int, std::string *, std::string *, int, int, const unsigned char *, int, void *) {
    return true;
}

// The parser's first complaint, on one line.
std::string firstLine(const std::string &text) {
    size_t end = text.find('\n');
    return shownText(text.substr(0, end));
}

} // namespace

std::string shownText(const std::string &text) {
    std::string out;
    for (unsigned char c : text.substr(0, 80)) appendShownByte(out, c);
    return text.size() > 80 ? out + "..." : out;
}

size_t loadGltf(const uint8_t *data, size_t size, bool binary, const std::string &path, tinygltf::Model &model) {
    if (size > UINT32_MAX) fail("", 0, "larger than 4 GiB, more than a glTF file can hold");
    size_t length = size;
    Json json = binary ? checkContainer(data, size, length)
                       : Json{reinterpret_cast<const char *>(data), size, 0};
    NestingCheck nesting(json.offset);
    nlohmann::json::sax_parse(json.text, json.text + json.size, &nesting);
    checkBuffers(json, binary);

    Beside beside;
    size_t slash = path.find_last_of('/');
    beside.folder = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
    tinygltf::TinyGLTF parser;
    parser.SetImageLoader(skipImage, nullptr);
    parser.SetFsCallbacks({Beside::exists, Beside::expand, Beside::read, Beside::write, &beside});
    std::string err, warn;
    // The parser wants the folder without its trailing '/'.
    std::string folder = beside.folder.substr(0, beside.folder.size() - 1);
    bool loaded = false;
    try {
        loaded = binary ? parser.LoadBinaryFromMemory(&model, &err, &warn, data, unsigned(length), folder)
                        : parser.LoadASCIIFromString(&model, &err, &warn, json.text, unsigned(json.size), folder);
    } catch (const std::bad_alloc &) {
        throw;
    } catch (const std::exception &e) {
        err = e.what();
    }
    if (!beside.refused.empty())
        fail("", json.offset, "a buffer names '" + shownText(beside.refused) +
                                  "', not a file beside the glTF file (only files in its own folder are read)");
    if (!loaded)
        fail("", json.offset, err.empty() ? "not a glTF file the parser can read" : firstLine(err));
    return beside.bytesRead;
}

} // namespace strewel::io
