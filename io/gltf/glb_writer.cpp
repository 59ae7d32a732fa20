// Writing a scene as a glTF 2.0 binary file.
//
// Every face becomes a fan of triangles, a two-point polygon a line and a
// one-point polygon a point; the points no polygon uses are points too. A glTF
// vertex carries one normal and one value of each map, so a point becomes as
// many vertices as the distinct (normal, map values) its corners need: one for
// a smoothly shaded point, more along a crease or a UV seam. LightWave's frame
// is left-handed, glTF's right-handed, so Z is negated and each triangle's
// order reversed, which keeps the visible side visible. Polygons are grouped
// into one primitive per kind and surface, and each layer with anything to draw
// is one mesh and one node, standing at the layer's pivot under its parent
// layer's node (the mesh's points taken from the pivot), and each surface a
// material of its described colour. Every UV map is a TEXCOORD_n, numbered in the
// layer's order, every weight map a custom attribute ("_NAME"), and the morph
// maps (relative MORF, absolute SPOT) are morph targets, which glTF stores as
// displacements.
#include "host/scene/huge_pages.h"
#include "io/atomic_file.h"
#include "io/byte_cursor.h"
#include "io/count_text.h"
#include "io/encode_guard.h"
#include "io/gltf/corner_normals.h"
#include "io/gltf/glb.h"
#include "io/gltf/glb_instances.h"
#include "io/gltf/instance_batches.h"
#include "io/gltf/normals_ahead.h"
#include "io/gltf/recent_vertices.h"
#include "io/lwo/surface_looks.h"
#include "io/temporary_names.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <unordered_map>
#include <unistd.h>

namespace strewel::io {

namespace {

using nlohmann::json;

constexpr uint32_t kFACE = id4("FACE"), kPTCH = id4("PTCH"), kSUBD = id4("SUBD"), kTXUV = id4("TXUV"),
                   kMORF = id4("MORF"), kSPOT = id4("SPOT"), kWGHT = id4("WGHT");
constexpr int kFloat = 5126, kUInt = 5125, kUShort = 5123, kArrayBuffer = 34962, kElementArrayBuffer = 34963;

// The most vertices a primitive with 16-bit indices can have: glTF reserves the largest index
// (65535, a restart in some graphics interfaces), so indices run from 0 to 65534.
constexpr size_t kShortIndexVertices = 65535;

struct Vec3f {
    float x, y, z;
};

// The binary chunk, made of the attribute arrays in the order they are added. It follows the JSON,
// whose length is known only once every mesh is built, so a file's arrays cannot go to their
// place as they are made. Kept in memory, the arrays stay as they are and are handed out as byte
// ranges. Given a scratch file (unnamed, beside the output so no memory-backed folder holds it),
// each array goes there the moment it is complete and is freed, and the whole chunk is copied
// after the JSON by the kernel, file to file on the same file system (AtomicFile::append): a glb
// of hundreds of megabytes never sits in this process's memory.
class BinaryChunk {
public:
    BinaryChunk() = default;
    ~BinaryChunk() {
        if (scratch_ >= 0) ::close(scratch_);
    }
    BinaryChunk(const BinaryChunk &) = delete;
    BinaryChunk &operator=(const BinaryChunk &) = delete;

    // Streams through a scratch file in the folder of `path`; where none can be made the chunk
    // stays in memory, and the output's own temporary file reports what is wrong with the folder.
    void useScratchBeside(const std::string &path) {
        size_t slash = path.find_last_of('/');
        std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        scratch_ = ::open(dir.c_str(), O_TMPFILE | O_RDWR, 0600);
        if (scratch_ >= 0) return;
        std::string pattern = temporaryPattern(dir, path.substr(slash == std::string::npos ? 0 : slash + 1));
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        scratch_ = mkstemp(name.data());
        if (scratch_ >= 0) ::unlink(name.data());
    }

    size_t size() const { return size_; }
    bool streams() const { return scratch_ >= 0; }

    // A region of the scratch file for an array written piece by piece (write) while others are
    // added, then put in the chunk by addWritten, with the length it turned out to have.
    size_t reserve(size_t bytes) {
        size_t at = end_;
        end_ += bytes;
        return at;
    }
    void write(size_t at, const void *data, size_t bytes) {
        const uint8_t *p = static_cast<const uint8_t *>(data);
        for (size_t left = bytes; left > 0 && failed_.empty();) {
            ssize_t n = ::pwrite(scratch_, p, left, off_t(at));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) failed_ = n < 0 ? std::strerror(errno) : "nothing was written";
            if (n > 0) {
                p += n;
                at += size_t(n);
                left -= size_t(n);
            }
        }
    }
    void addWritten(size_t at, size_t bytes) {
        segments_.push_back({at, bytes});
        size_ += bytes;
    }

    void add(std::vector<Vec3f> &&v) {
        if (!spill(v.data(), v.size() * sizeof(Vec3f))) keep(vec3_.emplace_back(std::move(v)));
        std::vector<Vec3f>().swap(v);
    }
    void add(std::vector<float> &&v) {
        if (!spill(v.data(), v.size() * sizeof(float))) keep(float_.emplace_back(std::move(v)));
        std::vector<float>().swap(v);
    }
    void add(std::vector<uint32_t> &&v) {
        if (!spill(v.data(), v.size() * sizeof(uint32_t))) keep(index_.emplace_back(std::move(v)));
        std::vector<uint32_t>().swap(v);
    }
    void add(std::vector<uint16_t> &&v) {
        if (!spill(v.data(), v.size() * sizeof(uint16_t))) keep(shortIndex_.emplace_back(std::move(v)));
        std::vector<uint16_t>().swap(v);
    }

    // The arrays kept in memory, in order (none when they went to the scratch file).
    const std::vector<ByteRange> &ranges() const { return ranges_; }

    // Appends what went to the scratch file to `file`, letting the scratch file's bytes go as
    // they are copied (each segment is copied once); false with `error` set when the scratch
    // file could not be written or read back.
    bool copyInto(AtomicFile &file, std::string &error) const {
        if (scratch_ < 0) return true;
        for (const auto &[start, bytes] : segments_)
            if (failed_.empty()) file.append(scratch_, start, bytes, failed_, true);
        if (failed_.empty()) return true;
        error = "cannot keep the binary data in a scratch file: " + failed_;
        return false;
    }

private:
    int scratch_ = -1;
    mutable std::string failed_;
    size_t size_ = 0, end_ = 0;
    std::vector<std::pair<size_t, size_t>> segments_; // (where in the scratch file, bytes) in chunk order
    std::deque<std::vector<Vec3f>> vec3_;
    std::deque<std::vector<float>> float_;
    std::deque<std::vector<uint32_t>> index_;
    std::deque<std::vector<uint16_t>> shortIndex_;
    std::vector<ByteRange> ranges_;

    template <typename T> void keep(const std::vector<T> &v) {
        ranges_.push_back({v.data(), v.size() * sizeof(T)});
        size_ += v.size() * sizeof(T);
    }

    // Writes to the scratch file when there is one; false when the bytes are to be kept.
    bool spill(const void *data, size_t bytes) {
        if (scratch_ < 0) return false;
        size_t at = reserve(bytes);
        write(at, data, bytes);
        addWritten(at, bytes);
        return true;
    }
};

// An array made front to back and never read back while it grows, such as a primitive's
// positions and indices: with a scratch file it passes through a small buffer into a region
// reserved there for as many elements as it can reach, else it is kept whole in memory (and
// so it is when `stream` is false, for an array that stays small).
template <typename T> class OutArray {
public:
    void start(BinaryChunk &bin, size_t capacity, bool stream = true) {
        if (!bin.streams() || !stream) {
            values_.reserve(capacity);
            adviseHugePages(values_.data(), values_.capacity() * sizeof(T));
            return;
        }
        bin_ = &bin;
        at_ = bin.reserve(capacity * sizeof(T));
        values_.reserve(kSlice);
    }
    size_t size() const { return written_ + values_.size(); }
    // The values, while the array is kept in memory.
    const std::vector<T> &kept() const { return values_; }
    void push_back(const T &v) {
        values_.push_back(v);
        if (bin_ && values_.size() == kSlice) drain();
    }
    // Puts the array in the binary chunk as its next bytes.
    void finish(BinaryChunk &bin) {
        if (!bin_) return bin.add(std::move(values_));
        size_t start = at_ - written_ * sizeof(T);
        drain();
        bin.addWritten(start, written_ * sizeof(T));
        std::vector<T>().swap(values_);
    }

private:
    static constexpr size_t kSlice = 65536;
    BinaryChunk *bin_ = nullptr;
    size_t at_ = 0, written_ = 0; // where the next slice goes; elements sent so far
    std::vector<T> values_;

    void drain() {
        bin_->write(at_, values_.data(), values_.size() * sizeof(T));
        at_ += values_.size() * sizeof(T);
        written_ += values_.size();
        values_.clear();
    }
};

class GlbWriter {
public:
    GlbWriter(const Scene &scene, const GlbInstances *instances, WriteProgress &progress)
        : scene_(scene), instances_(instances), progress_(progress) {}

    // Counts each layer's points and polygons as its mesh is built (by far the most of the work
    // before the arrays go to the file); a layer's count is complete once its mesh is.
    // The file is `head` (the header, the JSON chunk and the binary chunk's header), then binary().
    bool write(std::vector<uint8_t> &head, std::string &error) {
        bool instanced = instances_ && instances_->source && instances_->count > 0;
        const Layer *source = instanced ? instances_->source : nullptr;
        // A file that instances its clones has the meshes of a scene the clones were not built
        // into: a ground of a few hundred thousand points and a small source. Split into
        // primitives of at most 65,535 vertices, their indices take half the room; a file of baked
        // clones stays as it always was.
        shortIndices_ = source && !primitiveGroups(*source, false).empty();
        progress_.start(writeElements(scene_) + (source ? source->points.size() + source->polygons.size() : 0));
        std::vector<int64_t> layerNodes;
        for (const Layer &l : scene_.layers) {
            uint64_t after = progress_.done() + l.points.size() + l.polygons.size();
            size_t meshesBefore = meshes_.size();
            if (!mesh(l, error)) return false;
            layerNodes.push_back(meshes_.size() > meshesBefore ? int64_t(nodes_.size() - 1) : -1);
            progress_.add(after - progress_.done());
        }
        json roots;
        if (!layerHierarchy(layerNodes, roots, error) || !instancedNode(roots, error)) return false;
        gltf_["asset"] = {{"version", "2.0"}, {"generator", "Strewel"}};
        json scene = json::object();
        if (!meshes_.empty()) {
            scene["nodes"] = roots;
            gltf_["nodes"] = nodes_;
            gltf_["meshes"] = meshes_;
            gltf_["accessors"] = accessors_;
            gltf_["bufferViews"] = views_;
            gltf_["buffers"] = json::array({{{"byteLength", bin_.size()}}});
            gltf_["materials"] = materials_;
        }
        gltf_["scenes"] = json::array({scene});
        gltf_["scene"] = 0;
        return container(head, error);
    }

    void streamBinaryBeside(const std::string &path) { bin_.useScratchBeside(path); }
    const BinaryChunk &binary() const { return bin_; }

private:
    const Scene &scene_;
    const GlbInstances *instances_;
    WriteProgress &progress_;
    json gltf_ = json::object();
    json nodes_ = json::array(), meshes_ = json::array(), accessors_ = json::array(), views_ = json::array(),
         materials_ = json::array();
    std::map<int32_t, size_t> materialOf_; // surface tag -> material index
    BinaryChunk bin_;
    bool shortIndices_ = false; // split each group into primitives with 16-bit indices
    std::map<std::string, std::string> weightAttributes_; // weight map name -> attribute name
    std::vector<std::string> takenAttributes_;

    size_t material(int32_t surface) {
        auto found = materialOf_.find(surface);
        if (found != materialOf_.end()) return found->second;
        std::string name = surface >= 0 && size_t(surface) < scene_.tags.size() ? scene_.tags[size_t(surface)] : "Default";
        // A surface described without a colour has LightWave's default grey (200 of 255).
        SurfaceLook look = surfaceLook(scene_, name);
        float colour[3] = {200.0f / 255.0f, 200.0f / 255.0f, 200.0f / 255.0f};
        if (look.hasColour) std::copy(look.colour, look.colour + 3, colour);
        json factor = json::array();
        for (float c : colour) factor.push_back(linearFromSrgb(c));
        factor.push_back(1.0);
        materials_.push_back(
            {{"name", name}, {"pbrMetallicRoughness", {{"baseColorFactor", factor}, {"metallicFactor", 0.0}}}});
        materialOf_[surface] = materials_.size() - 1;
        return materials_.size() - 1;
    }

    // The buffer view of the next `bytes` of the binary chunk; the data follow at once. Every
    // element is 4 bytes wide, so every view starts 4-byte aligned. Target 0: none (data that is
    // no vertex attribute or index, such as per-instance values).
    size_t view(size_t bytes, int target) {
        views_.push_back({{"buffer", 0}, {"byteOffset", bin_.size()}, {"byteLength", bytes}});
        if (target != 0) views_.back()["target"] = target;
        return views_.size() - 1;
    }

    // Each accessor takes its array into the binary chunk, which may free it at once.
    size_t vec3Accessor(std::vector<Vec3f> &&v, bool bounds) {
        json a = {{"bufferView", view(v.size() * sizeof(Vec3f), kArrayBuffer)},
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
        bin_.add(std::move(v));
        return accessors_.size() - 1;
    }

    // A vertex attribute of floats made as the vertices were: normals (VEC3), texture
    // coordinates (VEC2) or weights (SCALAR), `count` vertices.
    template <typename T> size_t arrayAccessor(OutArray<T> &v, size_t count, const char *type) {
        accessors_.push_back({{"bufferView", view(v.size() * sizeof(T), kArrayBuffer)},
                              {"componentType", kFloat},
                              {"count", count},
                              {"type", type}});
        v.finish(bin_);
        return accessors_.size() - 1;
    }

    size_t indexAccessor(OutArray<uint32_t> &v) {
        accessors_.push_back({{"bufferView", view(v.size() * sizeof(uint32_t), kElementArrayBuffer)},
                              {"componentType", kUInt},
                              {"count", v.size()},
                              {"type", "SCALAR"}});
        v.finish(bin_);
        return accessors_.size() - 1;
    }

    // The indices of a piece of a split group as 16 bits each; the view takes two bytes more
    // after an odd count, so that the next view starts 4-byte aligned as every other does.
    size_t shortIndexAccessor(const OutArray<uint32_t> &v) {
        std::vector<uint16_t> shorts(v.kept().begin(), v.kept().end());
        if (shorts.size() % 2) shorts.push_back(0);
        accessors_.push_back({{"bufferView", view(shorts.size() * sizeof(uint16_t), kElementArrayBuffer)},
                              {"componentType", kUShort},
                              {"count", v.size()},
                              {"type", "SCALAR"}});
        bin_.add(std::move(shorts));
        return accessors_.size() - 1;
    }

    // A primitive's positions, with the bounds found as they were made.
    size_t positionAccessor(OutArray<Vec3f> &v, const float lo[3], const float hi[3]) {
        accessors_.push_back({{"bufferView", view(v.size() * sizeof(Vec3f), kArrayBuffer)},
                              {"componentType", kFloat},
                              {"count", v.size()},
                              {"type", "VEC3"},
                              {"min", {lo[0], lo[1], lo[2]}},
                              {"max", {hi[0], hi[1], hi[2]}}});
        v.finish(bin_);
        return accessors_.size() - 1;
    }

    // Per-instance values: floats, `components` to an element, in a view of their own.
    size_t instanceAccessor(std::vector<float> &&v, int components) {
        accessors_.push_back({{"bufferView", view(v.size() * sizeof(float), 0)},
                              {"componentType", kFloat},
                              {"count", v.size() / size_t(components)},
                              {"type", components == 4 ? "VEC4" : "VEC3"}});
        bin_.add(std::move(v));
        return accessors_.size() - 1;
    }

    // The source's mesh, drawn once per transform by nodes with EXT_mesh_gpu_instancing: one node
    // a batch of instances standing near each other (instance_batches.h), so that an engine can
    // cull them batch by batch; more than one batch are the children of one "Clones" node, which
    // joins `roots`. The extension is required: a reader without it that heeds extensionsRequired
    // refuses the file, where it would otherwise draw the source once at the origin and nothing
    // would say clones are missing; one that ignores the list (assimp 5.2) still shows the count
    // in each node's name.
    bool instancedNode(json &roots, std::string &error) {
        if (!instances_ || !instances_->source || instances_->count == 0) return true;
        size_t meshesBefore = meshes_.size();
        // A clone is built of its source's polygons: a point in no polygon is never part of one.
        if (!mesh(*instances_->source, error, false)) return false;
        if (meshes_.size() == meshesBefore) return true; // a source without faces draws nothing
        nodes_.erase(nodes_.size() - 1); // the batches' nodes draw the mesh instead
        size_t meshIndex = meshes_.size() - 1;
        meshes_.back()["name"] = instances_->name;
        std::vector<std::vector<uint32_t>> batches = instanceBatches(instances_->transforms, instances_->count);
        std::vector<InstanceArrays> arrays;
        arrays.reserve(batches.size());
        // A rotation or scale that every instance leaves at the extension's default (no turn,
        // scale 1, as the file would hold them) is left out: readers take the default.
        bool turned = false, scaled = false;
        for (const std::vector<uint32_t> &batch : batches) {
            std::vector<InstanceTrs> chosen;
            chosen.reserve(batch.size());
            for (uint32_t i : batch) chosen.push_back(instances_->transforms[i]);
            arrays.push_back(instanceArrays(chosen.data(), chosen.size()));
            turned = turned || !allEqual(arrays.back().rotations, {0.0f, 0.0f, 0.0f, 1.0f});
            scaled = scaled || !allEqual(arrays.back().scales, {1.0f, 1.0f, 1.0f});
        }
        json children = json::array();
        for (size_t b = 0; b < batches.size(); ++b) {
            json attributes = {{"TRANSLATION", instanceAccessor(std::move(arrays[b].translations), 3)}};
            if (turned) attributes["ROTATION"] = instanceAccessor(std::move(arrays[b].rotations), 4);
            if (scaled) attributes["SCALE"] = instanceAccessor(std::move(arrays[b].scales), 3);
            // The name says what the node draws, for a reader that shows the tree but draws one copy.
            std::string name = batches.size() == 1 ? instances_->name : instances_->name + " " + std::to_string(b + 1);
            name += " (" + withThousands(batches[b].size()) + (batches[b].size() == 1 ? " instance)" : " instances)");
            nodes_.push_back({{"name", name}, {"mesh", meshIndex}, {"extensions", {{kInstancing, {{"attributes", attributes}}}}}});
            children.push_back(nodes_.size() - 1);
        }
        if (batches.size() == 1) {
            roots.push_back(children[0]);
        } else {
            nodes_.push_back({{"name", instances_->name}, {"children", children}});
            roots.push_back(nodes_.size() - 1);
        }
        gltf_["extensionsUsed"] = json::array({kInstancing});
        gltf_["extensionsRequired"] = json::array({kInstancing});
        return true;
    }

    // Whether `values` is `element` again and again, compared bit for bit.
    static bool allEqual(const std::vector<float> &values, std::vector<float> element) {
        for (size_t i = 0; i < values.size(); ++i)
            if (std::memcmp(&values[i], &element[i % element.size()], sizeof(float)) != 0) return false;
        return true;
    }

    // A described colour is what the artist saw on screen, an sRGB value; glTF's base colour
    // factor is linear, so it is decoded with the sRGB transfer function (clamped to [0, 1],
    // a range the factor must keep).
    static double linearFromSrgb(float encoded) {
        double c = std::clamp(double(encoded), 0.0, 1.0);
        double linear = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        return double(float(linear)); // a float's shortest text, as the file's other numbers
    }

    static Vec3f mirrored(double x, double y, double z) { return {float(x), float(y), float(-z)}; }

    // A point of a layer as its mesh holds it: from the layer's pivot, where its node stands.
    static Vec3f placed(const Layer &l, const Position &p) {
        return mirrored(p.x - l.pivot.x, p.y - l.pivot.y, p.z - l.pivot.z);
    }

    // The layers' nodes as LightWave nests them: each layer's node stands at its pivot, under
    // the node of its parent layer, so a mesh's points (taken from the pivot) land where the
    // object has them. A layer with nothing to draw still gets a node when a layer below it
    // draws something. A parent that no layer has, or one that would make a loop, leaves the
    // layer at the top. Gives the top nodes, in the layers' order; false, saying why, for a node
    // whose place is not a finite single-precision position (a pivot no point of its own tests).
    bool layerHierarchy(const std::vector<int64_t> &layerNodes, json &roots, std::string &error) {
        const std::vector<Layer> &layers = scene_.layers;
        size_t n = layers.size();
        std::vector<int64_t> parentOf(n, -1);
        for (size_t i = 0; i < n; ++i) {
            if (layers[i].parent < 0) continue;
            for (size_t j = 0; j < n && parentOf[i] < 0; ++j)
                if (j != i && layers[j].number == layers[i].parent) parentOf[i] = int64_t(j);
        }
        // A loop is broken where it closes: a layer whose ancestors lead back to it has none.
        for (size_t i = 0; i < n; ++i) {
            int64_t at = parentOf[i];
            for (size_t steps = 0; at >= 0 && steps < n; ++steps) {
                if (size_t(at) == i) {
                    parentOf[i] = -1;
                    break;
                }
                at = parentOf[size_t(at)];
            }
        }
        std::vector<int64_t> node = layerNodes;
        for (size_t i = 0; i < n; ++i)
            for (int64_t at = node[i] >= 0 ? parentOf[i] : -1; at >= 0 && node[size_t(at)] < 0; at = parentOf[size_t(at)]) {
                const Layer &l = layers[size_t(at)];
                nodes_.push_back({{"name", l.name.empty() ? "Layer " + std::to_string(l.number + 1) : l.name}});
                node[size_t(at)] = int64_t(nodes_.size() - 1);
            }
        roots = json::array();
        for (size_t i = 0; i < n; ++i) {
            if (node[i] < 0) continue;
            json &self = nodes_[size_t(node[i])];
            Position from = parentOf[i] >= 0 ? layers[size_t(parentOf[i])].pivot : Position{};
            Vec3f t = mirrored(layers[i].pivot.x - from.x, layers[i].pivot.y - from.y, layers[i].pivot.z - from.z);
            if (!finiteAll(t)) {
                error = "layer " + std::to_string(layers[i].number + 1) + ": pivot is not a finite single-precision position";
                return false;
            }
            if (t.x != 0.0f || t.y != 0.0f || t.z != 0.0f) self["translation"] = {t.x, t.y, t.z};
            if (parentOf[i] >= 0)
                nodes_[size_t(node[size_t(parentOf[i])])]["children"].push_back(node[i]);
            else
                roots.push_back(node[i]);
        }
        return true;
    }

    static bool finiteAll(const Vec3f &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

    // A vertex map that becomes a vertex attribute: a UV map (two floats, v flipped) or a weight
    // map (one float). `corner` finds its per-polygon values, keyed by (polygon, point).
    struct Channel {
        const VMap *map = nullptr;
        int width = 0;
        std::string attribute;
        std::unordered_map<uint64_t, size_t> corner;
    };

    // The maps of a layer that become vertex attributes and morph targets.
    struct LayerMaps {
        std::vector<Channel> channels; // UV maps in the layer's order, then weight maps in its order
        size_t rowWidth = 0;           // floats of all channels of one vertex
        std::vector<const VMap *> morphs;
    };

    // One primitive's vertices and elements as glTF arrays, written as they are made. pointOf
    // names the point each vertex was made for (kept only for the morph targets, which are per
    // point, and to end the chains of a split group's piece); `recent` holds what welding compares
    // (normal and map values) of the vertices whose points have corners to come, and the vertex
    // made before each for the same point (-1 ends that chain).
    struct PrimitiveArrays {
        bool shaded = false;     // triangles carry normals, lines and points none
        bool split = false;      // one of the pieces of a group split for 16-bit indices
        bool keepPoints = false; // whether pointOf is filled
        OutArray<Vec3f> positions;
        float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0}; // the positions' bounds
        OutArray<Vec3f> normals;
        std::vector<OutArray<float>> channels; // per Channel, width floats a vertex
        OutArray<uint32_t> indices;
        std::vector<uint32_t> pointOf;
        RecentVertices recent;
        std::vector<std::vector<Vec3f>> targets;
    };

    // What welding a layer's corners keeps beside the primitive: the chain of vertices each point
    // heads and the corner being welded (its normal when shaded, then its values of every channel).
    struct Welding {
        std::vector<int32_t> headOf;
        std::vector<float> key;
    };

    // The polygons of one primitive: one kind and one surface. Unused points have no polygon;
    // their primitive lists the points themselves and takes no material.
    struct PrimitiveGroup {
        GlbPrimitive kind = GlbPrimitive::None;
        int32_t surface = -1;
        bool unusedPoints = false;
        std::vector<uint32_t> items; // polygon indexes, or point indexes for unused points
        // The same as [first, end) runs of consecutive indexes, held instead of items where that
        // takes less room: a scatter appends each clone's polygons as one block, so its largest
        // group is often a single run.
        std::vector<std::pair<uint32_t, uint32_t>> runs;
        size_t count = 0;   // indexes in the group
        size_t corners = 0; // of its polygons, counted as they are grouped
        uint32_t widest = 1; // the most corners of one of its polygons
    };

    // Calls visit(index) for each index of the group in order, stopping at the first false.
    template <typename Visit> static bool eachItem(const PrimitiveGroup &group, Visit &&visit) {
        for (uint32_t item : group.items)
            if (!visit(item)) return false;
        for (const auto &[first, end] : group.runs)
            for (uint32_t item = first; item < end; ++item)
                if (!visit(item)) return false;
        return true;
    }

    // Holds the group's indexes as runs when fewer bytes do, freeing the list.
    static void compact(PrimitiveGroup &group) {
        group.count = group.items.size();
        size_t runs = 0;
        for (size_t i = 0; i < group.items.size(); ++i) runs += i == 0 || group.items[i] != group.items[i - 1] + 1;
        if (2 * runs >= group.items.size()) return;
        group.runs.reserve(runs);
        for (size_t i = 0; i < group.items.size(); ++i)
            if (i == 0 || group.items[i] != group.items[i - 1] + 1)
                group.runs.push_back({group.items[i], group.items[i] + 1});
            else
                group.runs.back().second = group.items[i] + 1;
        std::vector<uint32_t>().swap(group.items);
    }

    static constexpr uint32_t kNoPolygon = UINT32_MAX;

    // A layer becomes a mesh: its primitives are its triangles, then its lines, then its points,
    // each one per surface in the order of the surface tags, then the points no polygon uses. Each
    // is built in turn by welding the corners into vertices, listing the elements over them, then
    // the morph targets and the JSON.
    bool mesh(const Layer &l, std::string &error, bool unusedPoints = true) {
        // Layers are named as Modeler numbers them, as every other writer's message does.
        std::string where = "layer " + std::to_string(l.number + 1);
        // The faces' normals are made ahead of the walk below, on a helper thread where one may
        // run; it starts at once on the shading tables. The groups it is to walk outlive it.
        std::vector<PrimitiveGroup> groups;
        NormalsAhead shading(l);
        groups = primitiveGroups(l, unusedPoints);
        if (groups.empty()) return true;
        if (!pointsFinite(l, where, error)) return false;
        shading.follow(shadedWalk(groups));
        LayerMaps maps = layerMaps(l);

        // Each point heads a short chain of the vertices made for it in the current primitive.
        // The shading tables' first pass holds a word a point for a moment; this array, as large,
        // is made once that pass is over, so that the two are never held at once.
        shading.awaitTables();
        Welding w;
        w.headOf.reserve(l.points.size());
        adviseHugePages(w.headOf.data(), l.points.size() * sizeof(int32_t));
        w.headOf.assign(l.points.size(), -1);
        w.key.resize(3 + maps.rowWidth);
        json primitives = json::array();
        for (PrimitiveGroup &group : groups) {
            GroupRoom room = roomOf(group);
            // With 16-bit indices a group becomes as many primitives as it takes to keep each
            // within their reach: a piece ends before the polygon that might take it past.
            bool split = shortIndices_ && room.widest <= kShortIndexVertices;
            PrimitiveArrays a;
            startPrimitive(group, maps, room, split, a);
            std::vector<uint32_t> corner;
            bool built = eachItem(group, [&](uint32_t item) {
                progress_.add(1);
                size_t need = group.unusedPoints ? 1 : l.polygons[item].pointCount;
                if (split && a.positions.size() + need > kShortIndexVertices) {
                    if (!endPrimitive(l, group, maps, where, w.headOf, true, a, primitives, error)) return false;
                    a = PrimitiveArrays();
                    startPrimitive(group, maps, room, split, a);
                }
                if (group.unusedPoints) {
                    // A point alone is its own step: it is used there and nowhere else.
                    int32_t vertex = weldPoint(l, kNoPolygon, item, Normal3f{0, 0, 0}, maps, where, item, item, w, a, error);
                    if (vertex < 0) return false;
                    a.indices.push_back(uint32_t(vertex));
                    return true;
                }
                if (!weldCorners(l, item, maps, shading, where, w, a, corner, error)) return false;
                elements(group.kind, corner, a.indices);
                return true;
            });
            // After the mesh's last primitive the chains go with the mesh: ending them would be a
            // walk over all its corners for nothing.
            bool chainsWanted = &group != &groups.back();
            if (!built || !endPrimitive(l, group, maps, where, w.headOf, chainsWanted, a, primitives, error))
                return false;
        }
        std::string name = l.name.empty() ? "Layer " + std::to_string(l.number + 1) : l.name;
        meshes_.push_back(meshJson(name, maps, std::move(primitives)));
        nodes_.push_back({{"name", name}, {"mesh", meshes_.size() - 1}});
        return true;
    }

    // The faces in the order the groups of triangles walk them, which is the order their
    // normals are asked for.
    static std::vector<NormalsAhead::Stretch> shadedWalk(const std::vector<PrimitiveGroup> &groups) {
        std::vector<NormalsAhead::Stretch> walk;
        for (const PrimitiveGroup &group : groups) {
            if (group.kind != GlbPrimitive::Triangles || group.unusedPoints) continue;
            if (!group.items.empty()) walk.push_back({group.items.data(), 0, uint32_t(group.items.size())});
            for (const auto &[first, end] : group.runs) walk.push_back({nullptr, first, end - first});
        }
        return walk;
    }

    // Ends the chains of the primitive's points, ready for the next primitive (when `endChains`),
    // then puts its morph targets and arrays in the file. The last piece of a group frees the
    // group's list.
    bool endPrimitive(const Layer &l, PrimitiveGroup &group, const LayerMaps &maps, const std::string &where,
                      std::vector<int32_t> &headOf, bool endChains, PrimitiveArrays &a, json &primitives,
                      std::string &error) {
        if (a.split) {
            if (endChains)
                for (uint32_t point : a.pointOf) headOf[point] = -1;
        } else {
            if (endChains) clearChains(l, group, headOf);
            std::vector<uint32_t>().swap(group.items);
            std::vector<std::pair<uint32_t, uint32_t>>().swap(group.runs);
        }
        if (!morphTargets(l, maps.morphs, where, a, error)) return false;
        primitives.push_back(primitiveJson(group, maps, a));
        return true;
    }

    // Consecutive polygons are mostly of one kind and surface (a clone's, a ground's), so each
    // polygon's group is looked up only where it differs from the one before. One pass notes the
    // points polygons use and makes each group as runs of consecutive polygons, the form a
    // scatter's groups take (it appends each clone's polygons as one block), which then is done.
    // A group whose runs come to half its size or more is held as a list instead (the rule of
    // compact): one that ends so is turned into its list, and one that gets there on the way
    // stops making runs, so that it never holds much more than its list would, and has its list
    // made by a second pass, at its size.
    static std::vector<PrimitiveGroup> primitiveGroups(const Layer &l, bool unusedPoints) {
        using Key = std::pair<GlbPrimitive, int32_t>;
        struct Making {
            PrimitiveGroup group;
            bool listed = false; // gave up on runs: its list is made by the second pass
        };
        // Runs may outnumber half the polygons so far by this much before a group gives up on
        // them, so that a group's first few polygons do not decide its form alone.
        constexpr size_t kSlack = 4096;
        std::map<Key, Making> byKind;
        // A bit a point: a byte a point measured no quicker here, and takes 37 MB more at a
        // million clones.
        std::vector<bool> used(unusedPoints ? l.points.size() : 0);
        std::pair<Key, Making *> filling{{GlbPrimitive::None, 0}, nullptr};
        bool anyListed = false;
        for (uint32_t i = 0; i < l.polygons.size(); ++i) {
            const Polygon &poly = l.polygons[i];
            if (unusedPoints)
                for (uint32_t k = 0; k < poly.pointCount; ++k) used[l.pointsOf(poly)[k]] = true;
            Key key{glbPrimitiveOf(poly), poly.surface};
            if (key.first == GlbPrimitive::None) continue;
            if (!filling.second || key != filling.first) {
                Making &m = byKind[key];
                m.group.kind = key.first;
                m.group.surface = key.second;
                filling = {key, &m};
            }
            Making &m = *filling.second;
            PrimitiveGroup &group = m.group;
            group.count += 1;
            group.corners += poly.pointCount;
            group.widest = std::max<uint32_t>(group.widest, poly.pointCount);
            if (m.listed) continue;
            if (!group.runs.empty() && group.runs.back().second == i) {
                group.runs.back().second = i + 1;
                continue;
            }
            group.runs.push_back({i, i + 1});
            if (2 * group.runs.size() > group.count + kSlack) {
                std::vector<std::pair<uint32_t, uint32_t>>().swap(group.runs);
                m.listed = anyListed = true;
            }
        }
        for (auto &[key, m] : byKind) {
            PrimitiveGroup &group = m.group;
            if (!m.listed && 2 * group.runs.size() < group.count) continue;
            group.items.reserve(group.count);
            adviseHugePages(group.items.data(), group.count * sizeof(uint32_t));
            for (const auto &[first, end] : group.runs)
                for (uint32_t item = first; item < end; ++item) group.items.push_back(item);
            std::vector<std::pair<uint32_t, uint32_t>>().swap(group.runs);
        }
        if (anyListed) {
            std::pair<Key, Making *> listing{{GlbPrimitive::None, 0}, nullptr};
            for (uint32_t i = 0; i < l.polygons.size(); ++i) {
                Key key{glbPrimitiveOf(l.polygons[i]), l.polygons[i].surface};
                if (key.first == GlbPrimitive::None) continue;
                if (!listing.second || key != listing.first) listing = {key, &byKind[key]};
                if (listing.second->listed) listing.second->group.items.push_back(i);
            }
        }
        std::vector<PrimitiveGroup> groups;
        for (auto &[key, m] : byKind) groups.push_back(std::move(m.group));
        if (!unusedPoints) return groups;
        PrimitiveGroup unused{GlbPrimitive::Points, -1, true, {}, {}, 0};
        for (uint32_t p = 0; p < l.points.size(); ++p)
            if (!used[p]) unused.items.push_back(p);
        compact(unused);
        if (unused.count > 0) groups.push_back(std::move(unused));
        return groups;
    }

    // The attribute name of a weight map, the same for a map name in every layer of the file.
    const std::string &weightAttribute(const std::string &mapName) {
        auto found = weightAttributes_.find(mapName);
        if (found != weightAttributes_.end()) return found->second;
        return weightAttributes_[mapName] = glbWeightAttribute(mapName, takenAttributes_);
    }

    LayerMaps layerMaps(const Layer &l) {
        LayerMaps maps;
        for (const VMap &m : l.vmaps) {
            if (m.type == kTXUV && m.dimension >= 2)
                maps.channels.push_back({&m, 2, "TEXCOORD_" + std::to_string(maps.channels.size()), {}});
            if ((m.type == kMORF || m.type == kSPOT) && m.dimension >= 3) maps.morphs.push_back(&m);
        }
        for (const VMap &m : l.vmaps)
            if (m.type == kWGHT && m.dimension >= 1) maps.channels.push_back({&m, 1, weightAttribute(m.name), {}});
        for (Channel &c : maps.channels) {
            maps.rowWidth += size_t(c.width);
            for (size_t e = 0; e < c.map->polyEntries.size(); ++e)
                c.corner[uint64_t(c.map->polyEntries[e].poly) << 32 | c.map->polyEntries[e].point] = e;
        }
        return maps;
    }

    static bool pointsFinite(const Layer &l, const std::string &where, std::string &error) {
        for (const Position &p : l.points)
            if (!finiteAll(placed(l, p))) {
                error = where + ": point " + std::to_string(&p - l.points.data()) +
                        " is not a finite single-precision position";
                return false;
            }
        return true;
    }

    // What a group's primitive may need: a vertex for every corner and n - 2 triangles for every
    // face, and the most corners of one of its polygons.
    struct GroupRoom {
        size_t corners = 0, elements = 0;
        size_t widest = 1;
    };

    static GroupRoom roomOf(const PrimitiveGroup &group) {
        GroupRoom room;
        room.corners = room.elements = group.count;
        if (group.unusedPoints) return room;
        room.corners = group.corners;
        room.widest = group.widest;
        if (group.kind == GlbPrimitive::Triangles) room.elements = 3 * (room.corners - 2 * group.count);
        if (group.kind == GlbPrimitive::Lines) room.elements = room.corners;
        return room;
    }

    // Reserving all a primitive may need once keeps its arrays from growing (and copying) while
    // the polygons are walked. Positions and indices are only written while the primitive is
    // built, so they may go to the file as they are made; a split group's pieces are small and
    // stay in memory until each is complete.
    void startPrimitive(const PrimitiveGroup &group, const LayerMaps &maps, const GroupRoom &room, bool split,
                        PrimitiveArrays &a) {
        a.shaded = group.kind == GlbPrimitive::Triangles;
        a.split = split;
        a.keepPoints = !maps.morphs.empty() || split;
        size_t corners = split ? std::min(room.corners, kShortIndexVertices) : room.corners;
        size_t elements = split ? std::min(room.elements, 6 * kShortIndexVertices) : room.elements;
        a.positions.start(bin_, corners, !split);
        if (a.shaded) a.normals.start(bin_, corners, !split);
        a.channels.resize(maps.channels.size());
        for (size_t c = 0; c < maps.channels.size(); ++c)
            a.channels[c].start(bin_, size_t(maps.channels[c].width) * corners, !split);
        a.indices.start(bin_, elements, !split);
        if (a.keepPoints) a.pointOf.reserve(corners);
        adviseHugePages(a.pointOf.data(), a.pointOf.capacity() * sizeof(uint32_t));
        a.recent.start((a.shaded ? 3 : 0) + maps.rowWidth);
    }

    // The values of every channel at one corner, side by side in `row`: the polygon's own value
    // where the map has one, else the point's, else zeros.
    static bool cornerRow(const LayerMaps &maps, uint32_t pi, uint32_t point, float *row, const std::string &where,
                          std::string &error) {
        for (const Channel &c : maps.channels) {
            const float *value = c.map->get(point);
            if (!c.corner.empty() && pi != kNoPolygon) {
                auto found = c.corner.find(uint64_t(pi) << 32 | point);
                if (found != c.corner.end()) value = &c.map->polyValues[found->second * size_t(c.map->dimension)];
            }
            for (int k = 0; k < c.width; ++k) row[k] = value ? value[k] : 0.0f;
            // glTF puts the texture origin at the top left, LightWave at the bottom left.
            if (c.width == 2 && value) row[1] = 1.0f - value[1];
            for (int k = 0; k < c.width; ++k)
                if (!std::isfinite(row[k])) {
                    error = where + ": " + (c.width == 2 ? "UV" : "weight") + " map '" + c.map->name +
                            "' has a value that is not finite";
                    return false;
                }
            row += c.width;
        }
        return true;
    }

    // The vertex of one corner (polygon pi, or kNoPolygon for a point alone), or -1 with `error`
    // set: corners of one point with the same normal and the same map values (compared bit for
    // bit) share one vertex, found along the point's chain; a new vertex heads the chain. `now`
    // is the step walked (the polygon, or the point alone), `lastUse` the last step at the point.
    // Most corners find their vertex (a point of a smooth surface has one for all its corners):
    // the key is sized once for the layer and built in place, with no map rows where there are
    // no maps, and the finding is made part of the walk over the corners (left to itself, the
    // compiler calls it, at a tenth of the writer's own instructions), making a vertex not.
    [[gnu::always_inline]] static int32_t weldPoint(const Layer &l, uint32_t pi, uint32_t point, const Normal3f &own, const LayerMaps &maps,
                             const std::string &where, uint32_t now, uint32_t lastUse, Welding &w,
                             PrimitiveArrays &a, std::string &error) {
        float *key = w.key.data(); // room for a normal and a row, made by mesh()
        if (a.shaded) {
            Vec3f n = mirrored(own.x, own.y, own.z);
            std::memcpy(key, &n, sizeof n);
        }
        if (!maps.channels.empty() && !cornerRow(maps, pi, point, key + (a.shaded ? 3 : 0), where, error)) return -1;
        int32_t vertex = w.headOf[point];
        while (vertex >= 0 && !a.recent.same(size_t(vertex), key)) vertex = a.recent.next(size_t(vertex));
        if (vertex >= 0) return vertex;
        return newVertex(l, point, maps, where, now, lastUse, w, a, error);
    }

    // A new vertex for point `point` with the values in w.key, at the head of the point's chain.
    static int32_t newVertex(const Layer &l, uint32_t point, const LayerMaps &maps, const std::string &where,
                             uint32_t now, uint32_t lastUse, Welding &w, PrimitiveArrays &a, std::string &error) {
        if (a.positions.size() >= size_t(INT32_MAX)) {
            error = where + ": too many vertices for one glTF primitive";
            return -1;
        }
        int32_t vertex = int32_t(a.positions.size());
        Vec3f at = placed(l, l.points[point]);
        float c[3] = {at.x, at.y, at.z};
        for (int k = 0; k < 3; ++k) {
            a.lo[k] = vertex == 0 ? c[k] : std::min(a.lo[k], c[k]);
            a.hi[k] = vertex == 0 ? c[k] : std::max(a.hi[k], c[k]);
        }
        a.positions.push_back(at);
        const float *values = w.key.data();
        if (a.shaded) {
            a.normals.push_back({values[0], values[1], values[2]});
            values += 3;
        }
        for (size_t c = 0; c < maps.channels.size(); ++c)
            for (int k = 0; k < maps.channels[c].width; ++k) a.channels[c].push_back(*values++);
        if (a.keepPoints) a.pointOf.push_back(point);
        a.recent.add(w.key.data(), w.headOf[point], lastUse, now);
        w.headOf[point] = vertex;
        return vertex;
    }

    // Ends the chain of every point the group's corners (or its points alone) made vertices for:
    // walking the group again costs less than a point per vertex held for the whole primitive.
    static void clearChains(const Layer &l, const PrimitiveGroup &group, std::vector<int32_t> &headOf) {
        eachItem(group, [&](uint32_t item) {
            if (group.unusedPoints) {
                headOf[item] = -1;
                return true;
            }
            const Polygon &poly = l.polygons[item];
            const uint32_t *pts = l.pointsOf(poly);
            for (uint32_t k = 0; k < poly.pointCount; ++k) headOf[pts[k]] = -1;
            return true;
        });
    }

    // Gives each corner of polygon pi a vertex, in `corner`. Only triangles are shaded. A face's
    // points are used by no face past the shading tables' reach, so its vertices can be let go
    // there; a line's or a point's are kept for the whole primitive (such primitives are small).
    static bool weldCorners(const Layer &l, uint32_t pi, const LayerMaps &maps, NormalsAhead &shading,
                            const std::string &where, Welding &w, PrimitiveArrays &a, std::vector<uint32_t> &corner,
                            std::string &error) {
        const Polygon &poly = l.polygons[pi];
        const uint32_t *pts = l.pointsOf(poly);
        const Normal3f *normals = a.shaded ? shading.next(pi) : nullptr;
        uint32_t lastUse = a.shaded ? shading.lastFaceNear(pi) : UINT32_MAX;
        corner.clear();
        for (uint32_t k = 0; k < poly.pointCount; ++k) {
            Normal3f own = a.shaded ? normals[k] : Normal3f{0, 0, 0};
            int32_t vertex = weldPoint(l, pi, pts[k], own, maps, where, pi, lastUse, w, a, error);
            if (vertex < 0) return false;
            corner.push_back(uint32_t(vertex));
        }
        return true;
    }

    // The elements of one polygon over its corners' vertices: for a face, a fan from the first
    // corner, each triangle's order reversed for the mirrored frame; for a line its two ends;
    // for a point itself.
    static void elements(GlbPrimitive kind, const std::vector<uint32_t> &corner, OutArray<uint32_t> &indices) {
        if (kind != GlbPrimitive::Triangles) {
            for (uint32_t v : corner) indices.push_back(v);
            return;
        }
        for (size_t k = 1; k + 1 < corner.size(); ++k) {
            indices.push_back(corner[0]);
            indices.push_back(corner[k + 1]);
            indices.push_back(corner[k]);
        }
    }

    // One displacement per vertex and morph map: relative maps hold it already, absolute ones
    // hold the moved position; points the map leaves out do not move. Every primitive of a mesh
    // has every target, as glTF asks.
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

    static int modeOf(GlbPrimitive kind) {
        return kind == GlbPrimitive::Triangles ? 4 : kind == GlbPrimitive::Lines ? 1 : 0;
    }

    // Moves the arrays into the binary chunk; the accessors are numbered in the order written here.
    json primitiveJson(const PrimitiveGroup &group, const LayerMaps &maps, PrimitiveArrays &a) {
        json attributes = {{"POSITION", positionAccessor(a.positions, a.lo, a.hi)}};
        if (a.shaded) attributes["NORMAL"] = arrayAccessor(a.normals, a.normals.size(), "VEC3");
        for (size_t c = 0; c < maps.channels.size(); ++c)
            attributes[maps.channels[c].attribute] =
                arrayAccessor(a.channels[c], a.channels[c].size() / size_t(maps.channels[c].width),
                              maps.channels[c].width == 2 ? "VEC2" : "SCALAR");
        json primitive = {{"attributes", attributes},
                          {"indices", a.split ? shortIndexAccessor(a.indices) : indexAccessor(a.indices)}};
        if (!group.unusedPoints) primitive["material"] = material(group.surface);
        primitive["mode"] = modeOf(group.kind);
        if (!maps.morphs.empty()) {
            json list = json::array();
            for (auto &t : a.targets) list.push_back({{"POSITION", vec3Accessor(std::move(t), true)}});
            primitive["targets"] = list;
        }
        return primitive;
    }

    // The morph targets' names and (zero) default weights sit on the mesh, not its primitives, and
    // so does the name of the map behind each texture coordinate and weight attribute.
    static json meshJson(const std::string &name, const LayerMaps &maps, json primitives) {
        json mesh = {{"name", name}, {"primitives", std::move(primitives)}};
        json extras = json::object();
        if (!maps.morphs.empty()) {
            json names = json::array(), weights = json::array();
            for (const VMap *m : maps.morphs) {
                names.push_back(m->name);
                weights.push_back(0.0);
            }
            mesh["weights"] = weights;
            extras["targetNames"] = names;
        }
        if (!maps.channels.empty()) {
            json sources = json::object();
            for (const Channel &c : maps.channels) sources[c.attribute] = c.map->name;
            extras["attributeMaps"] = sources;
        }
        if (!extras.empty()) mesh["extras"] = extras;
        return mesh;
    }

    static void u4(std::vector<uint8_t> &out, uint32_t v) {
        for (int k = 0; k < 4; ++k) out.push_back(uint8_t(v >> (8 * k))); // glb is little-endian
    }

    // The header, the JSON chunk and the binary chunk's header.
    bool container(std::vector<uint8_t> &head, std::string &error) {
        // Names are opaque bytes in LightWave files; JSON needs UTF-8, so invalid bytes are replaced.
        std::string text = gltf_.dump(-1, ' ', false, json::error_handler_t::replace);
        while (text.size() % 4) text += ' ';
        size_t total = 12 + 8 + text.size() + (bin_.size() == 0 ? 0 : 8 + bin_.size());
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
        if (bin_.size() > 0) {
            u4(head, uint32_t(bin_.size()));
            u4(head, 0x004E4942u); // "BIN"
        }
        return true;
    }
};

} // namespace

GlbPrimitive glbPrimitiveOf(const Polygon &poly) {
    if (poly.type != kFACE && poly.type != kPTCH && poly.type != kSUBD) return GlbPrimitive::None;
    if (poly.pointCount >= 3) return GlbPrimitive::Triangles;
    if (poly.pointCount == 2) return GlbPrimitive::Lines;
    if (poly.pointCount == 1) return GlbPrimitive::Points;
    return GlbPrimitive::None;
}

std::string glbWeightAttribute(const std::string &mapName, std::vector<std::string> &taken) {
    std::string base = "_";
    for (char c : mapName) {
        unsigned char u = static_cast<unsigned char>(c);
        base += u < 0x80 && std::isalnum(u) ? char(std::toupper(u)) : '_';
    }
    if (mapName.empty()) base = "_WEIGHT";
    std::string name = base;
    for (int n = 2; std::find(taken.begin(), taken.end(), name) != taken.end(); ++n) name = base + "_" + std::to_string(n);
    taken.push_back(name);
    return name;
}

bool encodeGlb(const Scene &scene, std::vector<uint8_t> &out, std::string &error, const GlbInstances *instances) {
    return encodeGuarded("", error, [&] {
        WriteProgress quiet;
        GlbWriter writer(scene, instances, quiet);
        std::vector<uint8_t> head;
        if (!writer.write(head, error)) return false;
        out.clear();
        out.reserve(head.size() + writer.binary().size());
        adviseHugePages(out.data(), out.capacity());
        out.insert(out.end(), head.begin(), head.end());
        for (const ByteRange &r : writer.binary().ranges())
            out.insert(out.end(), static_cast<const uint8_t *>(r.data), static_cast<const uint8_t *>(r.data) + r.size);
        return true;
    });
}

bool writeGlbFile(const Scene &scene, const std::string &path, std::string &error, const GlbInstances *instances,
                  WriteProgress *progress) {
    return encodeGuarded(path, error, [&] {
        WriteProgress quiet;
        WriteProgress &counted = progress ? *progress : quiet;
        GlbWriter writer(scene, instances, counted);
        writer.streamBinaryBeside(path);
        std::vector<uint8_t> head;
        if (!writer.write(head, error)) {
            error = path + ": " + error;
            return false;
        }
        AtomicFile file;
        if (!file.open(path, error)) return false;
        file.write(head.data(), head.size());
        for (const ByteRange &r : writer.binary().ranges()) file.write(r.data, r.size);
        if (!writer.binary().copyInto(file, error)) {
            error = path + ": " + error;
            return false;
        }
        if (!file.commit(error)) return false;
        counted.finish();
        return true;
    });
}

} // namespace strewel::io
