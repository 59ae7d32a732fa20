// Writing a scene as a glTF 2.0 binary file.
//
// Every face becomes a fan of triangles. A glTF vertex carries one normal and
// one texture coordinate, so a point becomes as many vertices as the distinct
// (normal, coordinate) pairs its corners need: one for a smoothly shaded point,
// more along a crease or a UV seam. LightWave's frame is left-handed, glTF's
// right-handed, so Z is negated and each triangle's order reversed, which keeps
// the visible side visible. Faces are grouped into one primitive per surface,
// and each layer with faces is one mesh and one node; the morph maps of a
// layer (relative MORF, absolute SPOT) become its morph targets, which glTF
// stores as displacements.
#include "host/scene/huge_pages.h"
#include "io/atomic_file.h"
#include "io/byte_cursor.h"
#include "io/gltf/corner_normals.h"
#include "io/gltf/glb.h"
#include "io/gltf/glb_instances.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <unordered_map>

namespace strewel::io {

namespace {

using nlohmann::json;

constexpr uint32_t kFACE = id4("FACE"), kPTCH = id4("PTCH"), kSUBD = id4("SUBD"), kTXUV = id4("TXUV"),
                   kMORF = id4("MORF"), kSPOT = id4("SPOT");
constexpr int kFloat = 5126, kUInt = 5125, kArrayBuffer = 34962, kElementArrayBuffer = 34963;

struct Vec3f {
    float x, y, z;
};

class GlbWriter {
public:
    GlbWriter(const Scene &scene, const GlbInstances *instances) : scene_(scene), instances_(instances) {}

    bool write(std::vector<uint8_t> &head, std::vector<ByteRange> &parts, std::string &error) {
        for (const Layer &l : scene_.layers)
            if (!mesh(l, error)) return false;
        if (!instancedNode(error)) return false;
        gltf_["asset"] = {{"version", "2.0"}, {"generator", "Strewel"}};
        json scene = json::object();
        if (!meshes_.empty()) {
            json nodeList = json::array();
            for (size_t i = 0; i < meshes_.size(); ++i) nodeList.push_back(i);
            scene["nodes"] = nodeList;
            gltf_["nodes"] = nodes_;
            gltf_["meshes"] = meshes_;
            gltf_["accessors"] = accessors_;
            gltf_["bufferViews"] = views_;
            gltf_["buffers"] = json::array({{{"byteLength", binSize_}}});
            gltf_["materials"] = materials_;
        }
        gltf_["scenes"] = json::array({scene});
        gltf_["scene"] = 0;
        return container(head, parts, error);
    }

private:
    const Scene &scene_;
    const GlbInstances *instances_;
    json gltf_ = json::object();
    json nodes_ = json::array(), meshes_ = json::array(), accessors_ = json::array(), views_ = json::array(),
         materials_ = json::array();
    std::map<int32_t, size_t> materialOf_; // surface tag -> material index
    // The binary chunk is kept as the attribute arrays themselves, copied once into the file.
    std::deque<std::vector<Vec3f>> vec3Store_;
    std::deque<std::vector<float>> floatStore_;
    std::deque<std::vector<uint32_t>> indexStore_;
    std::vector<std::pair<const void *, size_t>> pieces_;
    size_t binSize_ = 0;

    static bool isFace(const Polygon &poly) {
        return poly.pointCount >= 3 && (poly.type == kFACE || poly.type == kPTCH || poly.type == kSUBD);
    }

    size_t material(int32_t surface) {
        auto found = materialOf_.find(surface);
        if (found != materialOf_.end()) return found->second;
        std::string name = surface >= 0 && size_t(surface) < scene_.tags.size() ? scene_.tags[size_t(surface)] : "Default";
        materials_.push_back({{"name", name},
                              {"pbrMetallicRoughness",
                               {{"baseColorFactor", {0.7843, 0.7843, 0.7843, 1.0}}, {"metallicFactor", 0.0}}}});
        materialOf_[surface] = materials_.size() - 1;
        return materials_.size() - 1;
    }

    // Appends data to the binary chunk as its own buffer view and returns the view's index.
    // Every element is 4 bytes wide, so every view starts 4-byte aligned. Target 0: none (data
    // that is no vertex attribute or index, such as per-instance values).
    size_t view(const void *data, size_t bytes, int target) {
        views_.push_back({{"buffer", 0}, {"byteOffset", binSize_}, {"byteLength", bytes}});
        if (target != 0) views_.back()["target"] = target;
        pieces_.push_back({data, bytes});
        binSize_ += bytes;
        return views_.size() - 1;
    }

    size_t vec3Accessor(std::vector<Vec3f> &&values, bool bounds) {
        const std::vector<Vec3f> &v = vec3Store_.emplace_back(std::move(values));
        json a = {{"bufferView", view(v.data(), v.size() * sizeof(Vec3f), kArrayBuffer)},
                  {"componentType", kFloat},
                  {"count", v.size()},
                  {"type", "VEC3"}};
        if (bounds) {
            float lo[3] = {v[0].x, v[0].y, v[0].z}, hi[3] = {v[0].x, v[0].y, v[0].z};
            for (const Vec3f &p : v) {
                float c[3] = {p.x, p.y, p.z};
                for (int k = 0; k < 3; ++k) {
                    lo[k] = std::min(lo[k], c[k]);
                    hi[k] = std::max(hi[k], c[k]);
                }
            }
            a["min"] = {lo[0], lo[1], lo[2]};
            a["max"] = {hi[0], hi[1], hi[2]};
        }
        accessors_.push_back(a);
        return accessors_.size() - 1;
    }

    size_t vec2Accessor(std::vector<float> &&values) {
        const std::vector<float> &v = floatStore_.emplace_back(std::move(values));
        accessors_.push_back({{"bufferView", view(v.data(), v.size() * sizeof(float), kArrayBuffer)},
                              {"componentType", kFloat},
                              {"count", v.size() / 2},
                              {"type", "VEC2"}});
        return accessors_.size() - 1;
    }

    size_t indexAccessor(std::vector<uint32_t> &&values) {
        const std::vector<uint32_t> &v = indexStore_.emplace_back(std::move(values));
        accessors_.push_back({{"bufferView", view(v.data(), v.size() * sizeof(uint32_t), kElementArrayBuffer)},
                              {"componentType", kUInt},
                              {"count", v.size()},
                              {"type", "SCALAR"}});
        return accessors_.size() - 1;
    }

    // Per-instance values: floats, `components` to an element, in a view of their own.
    size_t instanceAccessor(std::vector<float> &&values, int components) {
        const std::vector<float> &v = floatStore_.emplace_back(std::move(values));
        accessors_.push_back({{"bufferView", view(v.data(), v.size() * sizeof(float), 0)},
                              {"componentType", kFloat},
                              {"count", v.size() / size_t(components)},
                              {"type", components == 4 ? "VEC4" : "VEC3"}});
        return accessors_.size() - 1;
    }

    // The source's mesh, drawn once per transform by a node with EXT_mesh_gpu_instancing.
    bool instancedNode(std::string &error) {
        if (!instances_ || !instances_->source || instances_->count == 0) return true;
        size_t meshesBefore = meshes_.size();
        if (!mesh(*instances_->source, error)) return false;
        if (meshes_.size() == meshesBefore) return true; // a source without faces draws nothing
        InstanceArrays arrays = instanceArrays(instances_->transforms, instances_->count);
        json attributes = {{"TRANSLATION", instanceAccessor(std::move(arrays.translations), 3)},
                           {"ROTATION", instanceAccessor(std::move(arrays.rotations), 4)},
                           {"SCALE", instanceAccessor(std::move(arrays.scales), 3)}};
        meshes_.back()["name"] = instances_->name;
        nodes_.back()["name"] = instances_->name;
        nodes_.back()["extensions"] = {{kInstancing, {{"attributes", attributes}}}};
        gltf_["extensionsUsed"] = json::array({kInstancing});
        return true;
    }

    static Vec3f mirrored(double x, double y, double z) { return {float(x), float(y), float(-z)}; }

    static bool finiteAll(const Vec3f &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

    // The maps of a layer that become vertex attributes: the first UV map, and every morph map.
    struct LayerMaps {
        const VMap *uv = nullptr;
        std::vector<const VMap *> morphs;
        std::unordered_map<uint64_t, size_t> cornerUv; // UV corner values, keyed by (polygon, point)
    };

    // One surface's faces as glTF arrays. pointOf names the point each vertex was made for, nextOf
    // the vertex made before it for the same point (-1 ends the chain).
    struct PrimitiveArrays {
        std::vector<Vec3f> positions, normals;
        std::vector<float> uvs;
        std::vector<uint32_t> pointOf, indices;
        std::vector<int32_t> nextOf;
        std::vector<std::vector<Vec3f>> targets;
    };

    // A layer becomes a mesh: one primitive per surface, built in turn by welding the corners
    // into vertices, triangulating the faces over them, then the morph targets and the JSON.
    bool mesh(const Layer &l, std::string &error) {
        std::string where = "layer " + std::to_string(l.number);
        LayerMaps maps = layerMaps(l);
        std::vector<bool> faces(l.polygons.size());
        std::map<int32_t, std::vector<uint32_t>> bySurface;
        for (uint32_t i = 0; i < l.polygons.size(); ++i)
            if ((faces[i] = isFace(l.polygons[i]))) bySurface[l.polygons[i].surface].push_back(i);
        if (bySurface.empty()) return true;
        if (!pointsFinite(l, where, error)) return false;
        CornerNormals shading(l, faces);

        // Each point heads a short chain of the vertices made for it in the current primitive.
        std::vector<int32_t> headOf(l.points.size(), -1);
        json primitives = json::array();
        for (const auto &[surface, polys] : bySurface) {
            PrimitiveArrays a;
            reserveArrays(l, polys, maps.uv != nullptr, a);
            std::vector<uint32_t> corner;
            for (uint32_t pi : polys) {
                if (!weldCorners(l, pi, maps, shading, where, headOf, a, corner, error)) return false;
                triangulate(corner, a.indices);
            }
            for (uint32_t point : a.pointOf) headOf[point] = -1; // ready for the next primitive
            if (!morphTargets(l, maps.morphs, where, a, error)) return false;
            primitives.push_back(primitiveJson(surface, maps, a));
        }
        std::string name = l.name.empty() ? "Layer " + std::to_string(l.number + 1) : l.name;
        meshes_.push_back(meshJson(name, maps.morphs, std::move(primitives)));
        nodes_.push_back({{"name", name}, {"mesh", meshes_.size() - 1}});
        return true;
    }

    static LayerMaps layerMaps(const Layer &l) {
        LayerMaps maps;
        for (const VMap &m : l.vmaps) {
            if (m.type == kTXUV && m.dimension >= 2 && !maps.uv) maps.uv = &m;
            if ((m.type == kMORF || m.type == kSPOT) && m.dimension >= 3) maps.morphs.push_back(&m);
        }
        if (maps.uv)
            for (size_t e = 0; e < maps.uv->polyEntries.size(); ++e)
                maps.cornerUv[uint64_t(maps.uv->polyEntries[e].poly) << 32 | maps.uv->polyEntries[e].point] = e;
        return maps;
    }

    static bool pointsFinite(const Layer &l, const std::string &where, std::string &error) {
        for (const Position &p : l.points)
            if (!finiteAll(mirrored(p.x, p.y, p.z))) {
                error = where + ": point " + std::to_string(&p - l.points.data()) +
                        " is not a finite single-precision position";
                return false;
            }
        return true;
    }

    // Every corner may need its own vertex, and every face n - 2 triangles: reserving that much
    // once keeps the arrays from growing (and copying) while the faces are walked.
    static void reserveArrays(const Layer &l, const std::vector<uint32_t> &polys, bool hasUv, PrimitiveArrays &a) {
        size_t corners = 0, triangles = 0;
        for (uint32_t pi : polys) {
            corners += l.polygons[pi].pointCount;
            triangles += l.polygons[pi].pointCount - 2;
        }
        a.positions.reserve(corners);
        a.normals.reserve(corners);
        a.pointOf.reserve(corners);
        a.nextOf.reserve(corners);
        if (hasUv) a.uvs.reserve(2 * corners);
        a.indices.reserve(3 * triangles);
        adviseHugePages(a.positions.data(), a.positions.capacity() * sizeof(Vec3f));
        adviseHugePages(a.normals.data(), a.normals.capacity() * sizeof(Vec3f));
        adviseHugePages(a.pointOf.data(), a.pointOf.capacity() * sizeof(uint32_t));
        adviseHugePages(a.nextOf.data(), a.nextOf.capacity() * sizeof(int32_t));
        adviseHugePages(a.uvs.data(), a.uvs.capacity() * sizeof(float));
        adviseHugePages(a.indices.data(), a.indices.capacity() * sizeof(uint32_t));
    }

    // The texture coordinate of one corner: its polygon's own value where the map has one,
    // else the point's, else (0, 0).
    static bool cornerTexCoord(const LayerMaps &maps, uint32_t pi, uint32_t point, float t[2],
                               const std::string &where, std::string &error) {
        const VMap *uv = maps.uv;
        const float *value = uv->get(point);
        if (!maps.cornerUv.empty()) {
            auto found = maps.cornerUv.find(uint64_t(pi) << 32 | point);
            if (found != maps.cornerUv.end()) value = &uv->polyValues[found->second * size_t(uv->dimension)];
        }
        // glTF puts the texture origin at the top left, LightWave at the bottom left.
        if (value) {
            t[0] = value[0];
            t[1] = 1.0f - value[1];
        }
        if (!std::isfinite(t[0]) || !std::isfinite(t[1])) {
            error = where + ": UV map '" + uv->name + "' has a value that is not finite";
            return false;
        }
        return true;
    }

    // Gives each corner of polygon pi a vertex, in `corner`: corners of one point with the same
    // normal and texture coordinate (compared bit for bit) share one, found along the point's chain.
    static bool weldCorners(const Layer &l, uint32_t pi, const LayerMaps &maps, const CornerNormals &shading,
                            const std::string &where, std::vector<int32_t> &headOf, PrimitiveArrays &a,
                            std::vector<uint32_t> &corner, std::string &error) {
        const Polygon &poly = l.polygons[pi];
        const uint32_t *pts = l.pointsOf(poly);
        const bool hasUv = maps.uv != nullptr;
        corner.clear();
        for (uint32_t k = 0; k < poly.pointCount; ++k) {
            uint32_t point = pts[k];
            Normal3f own = shading.at(pi, k);
            Vec3f n = mirrored(own.x, own.y, own.z);
            float t[2] = {0, 0};
            if (hasUv && !cornerTexCoord(maps, pi, point, t, where, error)) return false;
            int32_t vertex = headOf[point];
            while (vertex >= 0 && !(std::memcmp(&a.normals[size_t(vertex)], &n, sizeof n) == 0 &&
                                    (!hasUv || std::memcmp(&a.uvs[2 * size_t(vertex)], t, sizeof t) == 0)))
                vertex = a.nextOf[size_t(vertex)];
            if (vertex < 0) {
                if (a.positions.size() >= size_t(INT32_MAX)) {
                    error = where + ": too many vertices for one glTF primitive";
                    return false;
                }
                vertex = int32_t(a.positions.size());
                const Position &p = l.points[point];
                a.positions.push_back(mirrored(p.x, p.y, p.z));
                a.normals.push_back(n);
                if (hasUv) a.uvs.insert(a.uvs.end(), t, t + 2);
                a.pointOf.push_back(point);
                a.nextOf.push_back(headOf[point]);
                headOf[point] = vertex;
            }
            corner.push_back(uint32_t(vertex));
        }
        return true;
    }

    // A fan from the first corner, each triangle's order reversed for the mirrored frame.
    static void triangulate(const std::vector<uint32_t> &corner, std::vector<uint32_t> &indices) {
        for (size_t k = 1; k + 1 < corner.size(); ++k) {
            indices.push_back(corner[0]);
            indices.push_back(corner[k + 1]);
            indices.push_back(corner[k]);
        }
    }

    // One displacement per vertex and morph map: relative maps hold it already, absolute ones
    // hold the moved position; points the map leaves out do not move.
    static bool morphTargets(const Layer &l, const std::vector<const VMap *> &morphs, const std::string &where,
                             PrimitiveArrays &a, std::string &error) {
        a.targets.resize(morphs.size());
        for (size_t m = 0; m < morphs.size(); ++m) {
            a.targets[m].reserve(a.pointOf.size());
            for (uint32_t point : a.pointOf) {
                const float *value = morphs[m]->get(point);
                const Position &p = l.points[point];
                Vec3f d{0, 0, 0};
                if (value && morphs[m]->type == kMORF) d = mirrored(value[0], value[1], value[2]);
                if (value && morphs[m]->type == kSPOT)
                    d = mirrored(double(value[0]) - p.x, double(value[1]) - p.y, double(value[2]) - p.z);
                if (!finiteAll(d)) {
                    error = where + ": morph '" + morphs[m]->name + "' has a value that is not finite";
                    return false;
                }
                a.targets[m].push_back(d);
            }
        }
        return true;
    }

    // Moves the arrays into the binary chunk; the accessors are numbered in the order written here.
    json primitiveJson(int32_t surface, const LayerMaps &maps, PrimitiveArrays &a) {
        json attributes = {{"POSITION", vec3Accessor(std::move(a.positions), true)},
                           {"NORMAL", vec3Accessor(std::move(a.normals), false)}};
        if (maps.uv) attributes["TEXCOORD_0"] = vec2Accessor(std::move(a.uvs));
        json primitive = {{"attributes", attributes},
                          {"indices", indexAccessor(std::move(a.indices))},
                          {"material", material(surface)},
                          {"mode", 4}};
        if (!maps.morphs.empty()) {
            json list = json::array();
            for (auto &t : a.targets) list.push_back({{"POSITION", vec3Accessor(std::move(t), true)}});
            primitive["targets"] = list;
        }
        return primitive;
    }

    // The morph targets' names and (zero) default weights sit on the mesh, not its primitives.
    static json meshJson(const std::string &name, const std::vector<const VMap *> &morphs, json primitives) {
        json mesh = {{"name", name}, {"primitives", std::move(primitives)}};
        if (!morphs.empty()) {
            json names = json::array(), weights = json::array();
            for (const VMap *m : morphs) {
                names.push_back(m->name);
                weights.push_back(0.0);
            }
            mesh["weights"] = weights;
            mesh["extras"] = {{"targetNames", names}};
        }
        return mesh;
    }

    static void u4(std::vector<uint8_t> &out, uint32_t v) {
        for (int k = 0; k < 4; ++k) out.push_back(uint8_t(v >> (8 * k))); // glb is little-endian
    }

    // The file as byte ranges: the header, JSON chunk and binary chunk header in `head`, then
    // the attribute arrays themselves, so a writer can send them to the file without a copy.
    bool container(std::vector<uint8_t> &head, std::vector<ByteRange> &parts, std::string &error) {
        // Names are opaque bytes in LightWave files; JSON needs UTF-8, so invalid bytes are replaced.
        std::string text = gltf_.dump(-1, ' ', false, json::error_handler_t::replace);
        while (text.size() % 4) text += ' ';
        size_t total = 12 + 8 + text.size() + (binSize_ == 0 ? 0 : 8 + binSize_);
        if (total > 0xFFFFFFFFu) {
            error = "the object is larger than a glb file can hold (4 GiB)";
            return false;
        }
        head.clear();
        u4(head, 0x46546C67u); // "glTF"
        u4(head, 2);
        u4(head, uint32_t(total));
        u4(head, uint32_t(text.size()));
        u4(head, 0x4E4F534Au); // "JSON"
        head.insert(head.end(), text.begin(), text.end());
        if (binSize_ > 0) {
            u4(head, uint32_t(binSize_));
            u4(head, 0x004E4942u); // "BIN"
        }
        parts.assign(1, ByteRange{head.data(), head.size()});
        for (const auto &[data, bytes] : pieces_) parts.push_back({data, bytes});
        return true;
    }
};

} // namespace

bool encodeGlb(const Scene &scene, std::vector<uint8_t> &out, std::string &error, const GlbInstances *instances) {
    try {
        GlbWriter writer(scene, instances);
        std::vector<uint8_t> head;
        std::vector<ByteRange> parts;
        if (!writer.write(head, parts, error)) return false;
        out.clear();
        size_t total = 0;
        for (const ByteRange &r : parts) total += r.size;
        out.reserve(total);
        adviseHugePages(out.data(), out.capacity());
        for (const ByteRange &r : parts) out.insert(out.end(), static_cast<const uint8_t *>(r.data),
                                                    static_cast<const uint8_t *>(r.data) + r.size);
        return true;
    } catch (const std::bad_alloc &) {
        error = "not enough memory to encode the object";
    } catch (const std::exception &e) {
        error = std::string("cannot encode the object: ") + e.what();
    }
    return false;
}

bool writeGlbFile(const Scene &scene, const std::string &path, std::string &error, const GlbInstances *instances) {
    try {
        GlbWriter writer(scene, instances);
        std::vector<uint8_t> head;
        std::vector<ByteRange> parts;
        if (!writer.write(head, parts, error)) {
            error = path + ": " + error;
            return false;
        }
        return writeFileAtomically(path, parts, error);
    } catch (const std::bad_alloc &) {
        error = path + ": not enough memory to encode the object";
    } catch (const std::exception &e) {
        error = path + ": cannot encode the object: " + e.what();
    }
    return false;
}

} // namespace strewel::io
