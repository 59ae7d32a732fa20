// Reading an OBJ file's text back in tests, statement by statement.
#pragma once

#include <array>
#include <sstream>
#include <string>
#include <vector>

namespace strewel::testing {

// What the OBJ text says, statement by statement: objects, positions, normals, and each face's
// corners as (position, normal) indexes (0-based, -1 without a normal) with its object.
struct ObjText {
    std::vector<std::string> objects, groups, materials;
    std::vector<std::array<double, 3>> positions, normals;
    struct Face {
        size_t object;
        char key;
        std::vector<std::pair<long, long>> corners;
    };
    std::vector<Face> faces;
    std::vector<std::string> lines;
};

inline ObjText parseObjText(const std::string &text) {
    ObjText obj;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        obj.lines.push_back(line);
        std::istringstream words(line);
        std::string key;
        words >> key;
        std::string rest = line.size() > key.size() ? line.substr(key.size() + 1) : "";
        if (key == "o") obj.objects.push_back(rest);
        if (key == "g") obj.groups.push_back(rest);
        if (key == "usemtl") obj.materials.push_back(rest);
        if (key == "v" || key == "vn") {
            std::array<double, 3> v{};
            words >> v[0] >> v[1] >> v[2];
            (key == "v" ? obj.positions : obj.normals).push_back(v);
        }
        if (key == "f" || key == "l" || key == "p") {
            ObjText::Face face{obj.objects.size() - 1, key[0], {}};
            std::string corner;
            while (words >> corner) {
                size_t first = corner.find('/'), last = corner.rfind('/');
                long vn = first != std::string::npos && last != first ? std::stol(corner.substr(last + 1)) - 1 : -1;
                face.corners.push_back({std::stol(corner.substr(0, first)) - 1, vn});
            }
            obj.faces.push_back(face);
        }
    }
    return obj;
}

} // namespace strewel::testing
