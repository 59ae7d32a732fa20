// The colours of an OBJ's materials, from the .mtl files beside it.
//
// Only what a surface description holds is taken: each material's diffuse colour (Kd), kept as
// it is, as the OBJ writer writes a surface's colour. A material file is read only when the OBJ
// names it by a plain file name, from the OBJ's own folder, as a glTF file's buffers are. The
// colours are cosmetic, so a file that is missing or unreadable, or a line that makes no sense,
// gives no colour and takes nothing else away.
#include "io/read_file.h"
#include "io/lwo/surface_looks.h"
#include "io/obj/obj.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

namespace strewel::io {

namespace {

const uint32_t kSURF = 0x53555246u;

std::string trimmed(const std::string &text) {
    const char *blank = " \t\r\f\v";
    size_t first = text.find_first_not_of(blank);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(blank) - first + 1);
}

// Material name -> Kd, the first a file gives for each name.
void readColours(const std::string &text, std::map<std::string, std::array<float, 3>> &colours) {
    std::istringstream lines(text);
    std::string line, material;
    bool named = false;
    while (std::getline(lines, line)) {
        line = trimmed(line);
        if (line.rfind("newmtl", 0) == 0 && (line.size() == 6 || std::isspace((unsigned char)line[6]))) {
            material = trimmed(line.substr(6));
            named = true;
        } else if (named && line.rfind("Kd", 0) == 0 && line.size() > 2 && std::isspace((unsigned char)line[2])) {
            std::istringstream numbers(line.substr(2));
            std::array<float, 3> rgb;
            if (numbers >> rgb[0] >> rgb[1] >> rgb[2] && std::isfinite(rgb[0]) && std::isfinite(rgb[1]) &&
                std::isfinite(rgb[2]))
                colours.emplace(material, rgb);
        }
    }
}

} // namespace

void readObjMaterials(const std::string &objPath, const std::vector<std::string> &materialFiles, Scene &scene) {
    std::string folder = objPath.substr(0, objPath.find_last_of('/') + 1);
    std::map<std::string, std::array<float, 3>> colours;
    for (const std::string &name : materialFiles) {
        if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos) continue;
        FileBytes bytes;
        std::string error;
        if (!readWholeFile(folder + name, bytes, error)) continue;
        readColours(std::string(reinterpret_cast<const char *>(bytes.data.get()), bytes.size), colours);
    }
    std::set<int32_t> surfaces;
    for (const Layer &l : scene.layers)
        for (const Polygon &poly : l.polygons)
            if (poly.surface >= 0) surfaces.insert(poly.surface);
    std::set<std::string> described;
    for (const Scene::CarriedChunk &c : scene.carried)
        if (c.chunk.id == kSURF)
            described.insert(std::string(c.chunk.data.begin(), std::find(c.chunk.data.begin(), c.chunk.data.end(), 0)));
    for (int32_t tag : surfaces) {
        const std::string &name = scene.tags[size_t(tag)];
        auto found = colours.find(name);
        if (found == colours.end() || described.count(name)) continue;
        scene.carried.push_back({colouredSurface(name, found->second.data()), -1});
    }
}

} // namespace strewel::io
