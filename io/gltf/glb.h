// glTF 2.0 binary (.glb) output: one mesh per layer with triangles, lines and points, normals on
// the triangles, every UV map as texture coordinates, weight maps as custom vertex attributes and
// morph maps as morph targets; each layer's node at its pivot under its parent layer's node, and
// each surface a material of its colour.
#pragma once

#include "host/scene/scene.h"
#include "io/gltf/instance_trs.h"
#include "io/write_progress.h"

#include <cstdint>
#include <string>
#include <vector>

namespace strewel::io {

// Clones kept as instances: one mesh for their source and a transform each, written as nodes
// with EXT_mesh_gpu_instancing, one a batch of at most 4,096 instances standing near each other
// (instance_batches.h; a rotation or scale that no instance changes is left out). The extension
// is listed as required. Such a file holds its indices in 16 bits, each group split into
// primitives of at most 65,535 vertices. Transforms are in glTF's frame (instance_trs.h, mirrorZ).
struct GlbInstances {
    const Layer *source = nullptr; // in LightWave's frame, mirrored as every layer is
    std::string name = "Clones";
    const InstanceTrs *transforms = nullptr; // `count` of them, held by the caller
    size_t count = 0;
};

// How a polygon is drawn in glb. Faces, patches and subdivision surfaces of three or more points
// are triangles, those of two points lines and of one point points; curves, bones, metaballs and
// other kinds are not written.
enum class GlbPrimitive { None, Triangles, Lines, Points };
GlbPrimitive glbPrimitiveOf(const Polygon &poly);

// The custom vertex attribute a weight map becomes: an underscore, then the name with ASCII letters
// upper-cased and every other character but digits turned into an underscore ("moss 2" -> "_MOSS_2",
// "" -> "_WEIGHT"). `taken` holds the attribute names given so far; a name already taken gets
// "_2", "_3", ... appended, and the result is added to `taken`.
std::string glbWeightAttribute(const std::string &mapName, std::vector<std::string> &taken);

// With instances (not null, some transforms), their node follows the layers' nodes.
bool encodeGlb(const Scene &scene, std::vector<uint8_t> &out, std::string &error,
               const GlbInstances *instances = nullptr);

// Encodes and writes the file in place (atomically). Each attribute array leaves memory as soon
// as it is complete, through an unnamed scratch file beside the output, and the binary chunk is
// copied from there after the JSON, so memory holds no more than the mesh being built.
// `progress`, when given, counts the points and polygons written (the instances' source counts
// as one more layer).
bool writeGlbFile(const Scene &scene, const std::string &path, std::string &error,
                  const GlbInstances *instances = nullptr, WriteProgress *progress = nullptr);

} // namespace strewel::io
