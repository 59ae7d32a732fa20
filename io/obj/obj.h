// Wavefront OBJ text: positions, faces, lines and points, layers as objects, groups as parts,
// materials as surfaces (with a .mtl file of their colours beside the written object), texture
// coordinates as a UV map with seams as corner values, normals where faces are smoothed.
#pragma once

#include "host/scene/scene.h"
#include "io/write_progress.h"

#include <string>
#include <vector>

namespace strewel::io {

// The UV map an OBJ file's texture coordinates become, and the one the writer takes when a
// layer has no map of that name (then its first UV map).
extern const char *const kObjUvMapName;

// `materialFiles`, when given, receives the names the file's mtllib lines give, in order.
bool readObj(const char *text, size_t size, const std::string &name, Scene &scene, std::string &error,
             std::vector<std::string> *materialFiles = nullptr);
// The colours (Kd) of the materials the scene's surfaces are named after, from the .mtl files
// named (each a plain file name, read from beside `objPath`; another path is passed over), kept
// as those surfaces' descriptions. A material file missing or unreadable gives no colours.
void readObjMaterials(const std::string &objPath, const std::vector<std::string> &materialFiles, Scene &scene);
// The text of the object; `materials` names the .mtl file for an mtllib line (none when empty).
bool encodeObj(const Scene &scene, std::string &out, std::string &error, const std::string &materials = "");
// The .mtl text: a material per surface some polygon uses, with its colour (Kd) where the
// object's surface description gives one; empty when no polygon has a surface.
std::string encodeMtl(const Scene &scene);
// The order the writer lists a layer's polygons in (indexes into l.polygons): the polygons of no
// part first, then each part in the order its first polygon stands, within a part each surface
// in the order its first polygon stands there, and otherwise the layer's own order. So each part
// is one group and each surface one material run; reading the file back gives the polygons in
// this order.
std::vector<uint32_t> objPolygonOrder(const Scene &scene, const Layer &l);
// Where the materials of an OBJ file go: beside it, its extension replaced by .mtl.
std::string objMaterialPath(const std::string &objPath);
// Writes the scene as an OBJ file, streamed through a temporary file that replaces `path` only
// when complete, and its materials (when it has any) as objMaterialPath(path), written the same
// way: either both files are replaced or neither. `error` then names the file.
// `progress`, when given, counts the points and polygons written.
bool writeObjFile(const Scene &scene, const std::string &path, std::string &error, WriteProgress *progress = nullptr);

} // namespace strewel::io
