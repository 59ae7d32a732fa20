// Reading and writing object files into and out of the host's scene.
#pragma once

#include "host/scene/scene.h"
#include "io/write_progress.h"

#include <cstdint>
#include <string>

namespace strewel {

enum class ObjectFormat { Unknown, LWO, OBJ, GLB };

// The format an extension names for writing ("lwo", "obj", "glb"; any case, without the dot).
ObjectFormat formatForExtension(const std::string &extension);
// The format a path's extension names for writing (.lwo, .obj, .glb; any case).
ObjectFormat formatForPath(const std::string &path);

// Reads an object file. LightWave forms are recognised by their content, never by the name.
// On failure returns false, leaves `scene` empty and sets `error` to a message naming the
// file, the chunk or line and the byte offset.
bool readObject(const std::string &path, Scene &scene, std::string &error);

// Writes the scene to `path` in `format`. The file is written beside the target under a
// temporary name and renamed into place, so a failure never leaves a partial file. On failure
// returns false and sets `error`.
// `progress`, when given, counts the points and polygons written as the file is made.
bool writeObject(const Scene &scene, const std::string &path, ObjectFormat format, std::string &error,
                 io::WriteProgress *progress = nullptr);
// The same, in the format the path's extension names.
bool writeObject(const Scene &scene, const std::string &path, std::string &error,
                 io::WriteProgress *progress = nullptr);

// Checks, without encoding anything, what writeObject checks before it writes: that `format`
// can hold the scene (index widths, polygon sizes, tag indexes, finite values).
// A command's run can be refused with it before it builds a result that could not be written.
bool checkWritable(const Scene &scene, ObjectFormat format, std::string &error);

// Empty when `format` can hold a layer of this many points and polygons; otherwise what it
// cannot hold, naming the format's limit.
std::string layerSizeRefusal(ObjectFormat format, uint64_t points, uint64_t polygons);

} // namespace strewel
