// Choosing the reader by what a file holds and the writer by the name asked for.
//
// A LightWave object and a binary glTF file are recognised by their headers
// whatever their names; the text formats have no magic, so a file that is
// neither is read as OBJ or as a JSON glTF file when its name says so. Every writer streams into a temporary file and then
// replaces the target in one rename, so a refused or failed write leaves the
// old file as it was.
#include "io/object_file.h"

#include "io/read_file.h"
#include "io/finite_values.h"
#include "io/gltf/glb.h"
#include "io/gltf/gltf.h"
#include "io/lwo/lwo.h"
#include "io/obj/obj.h"

#include <cctype>
#include <cstring>

namespace strewel {

namespace {

std::string lowerExtension(const std::string &path) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    for (char &c : ext) c = char(std::tolower((unsigned char)c));
    return ext;
}

} // namespace

ObjectFormat formatForExtension(const std::string &extension) {
    std::string ext = extension;
    for (char &c : ext) c = char(std::tolower((unsigned char)c));
    if (ext == "lwo") return ObjectFormat::LWO;
    if (ext == "obj") return ObjectFormat::OBJ;
    if (ext == "glb") return ObjectFormat::GLB;
    return ObjectFormat::Unknown;
}

ObjectFormat formatForPath(const std::string &path) { return formatForExtension(lowerExtension(path)); }

bool readObject(const std::string &path, Scene &scene, std::string &error) {
    scene = Scene();
    try {
        io::FileBytes bytes;
        if (!io::readWholeFile(path, bytes, error)) return false;
        const uint8_t *data = bytes.data.get();
        size_t size = bytes.size;
        bool iff = size >= 4 && std::memcmp(data, "FORM", 4) == 0;
        bool glb = !iff && size >= 4 && std::memcmp(data, "glTF", 4) == 0;
        if (glb || (!iff && lowerExtension(path) == "gltf")) return io::readGltf(data, size, glb, path, scene, error);
        if (!iff && formatForPath(path) == ObjectFormat::OBJ) {
            std::vector<std::string> materials;
            if (!io::readObj(reinterpret_cast<const char *>(data), size, path, scene, error, &materials)) return false;
            io::readObjMaterials(path, materials, scene);
            return true;
        }
        return io::readLwo(data, size, path, scene, error);
    } catch (const std::bad_alloc &) {
        scene = Scene();
        error = path + ": not enough memory to read the object";
        return false;
    }
}

bool checkWritable(const Scene &scene, ObjectFormat format, std::string &error) {
    if (format == ObjectFormat::LWO) return io::lwo2Writable(scene, error);
    // OBJ keeps positions as exact decimal doubles; glb stores them as floats.
    error = io::firstNonFinite(scene, format != ObjectFormat::OBJ);
    return error.empty();
}

std::string layerSizeRefusal(ObjectFormat format, uint64_t points, uint64_t polygons) {
    if (format == ObjectFormat::LWO) return io::lwoLayerOverflow(points, polygons);
    return "";
}

bool writeObject(const Scene &scene, const std::string &path, ObjectFormat format, std::string &error,
                 io::WriteProgress *progress) {
    try {
        // The glb writer would meet a value it cannot store only deep into its work; the LWO and
        // OBJ writers check the whole scene before they start.
        if (format == ObjectFormat::GLB && !checkWritable(scene, format, error)) {
            error = path + ": " + error;
            return false;
        }
    } catch (const std::bad_alloc &) {
        error = path + ": not enough memory to write the object";
        return false;
    }
    switch (format) {
    case ObjectFormat::LWO: return io::writeLwo2File(scene, path, error, progress);
    case ObjectFormat::OBJ: return io::writeObjFile(scene, path, error, progress);
    case ObjectFormat::GLB: return io::writeGlbFile(scene, path, error, nullptr, progress);
    case ObjectFormat::Unknown: break;
    }
    error = path + ": unknown object format (the name must end in .lwo, .obj or .glb)";
    return false;
}

bool writeObject(const Scene &scene, const std::string &path, std::string &error, io::WriteProgress *progress) {
    return writeObject(scene, path, formatForPath(path), error, progress);
}

} // namespace strewel
