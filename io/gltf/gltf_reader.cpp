// Reading a glTF 2.0 file (.glb or .gltf) into layers.
//
// Every node of the scene that has a mesh becomes a layer named as the node (in the order the
// file lists its nodes), its points placed by the node's world transform (its own and its
// parents', each instance's too under EXT_mesh_gpu_instancing). glTF's frame is right-handed,
// the scene's left-handed, so z is negated, and each triangle's corners reversed so that its
// front stays its front (unless the transform mirrors already, which turns the front once more). glTF gives each vertex its own
// copy of every attribute, so a point where faces meet is several vertices; the vertices of a
// mesh with the same position and the same morph displacements are welded into one point, and
// a vertex whose UV or weight differs from its point's becomes a corner value of the polygons
// that use it, as a seam is stored. Materials become surfaces with their base colour,
// TEXCOORD_n UV maps (v flipped: glTF counts it from the top), scalar attributes named "_NAME"
// weight maps, morph targets relative morph maps. The map names our writer records in the
// mesh's extras (attributeMaps, targetNames) are taken where they are given.
//
// Everything the file's numbers point at is checked before it is read, and what the reader
// builds is charged to a budget proportional to the bytes read, as the LightWave reader does,
// so a few bytes naming one large accessor from many places cannot ask for unbounded memory.
#include "io/gltf/gltf.h"

#include "io/byte_cursor.h"
#include "io/gltf/gltf_load.h"
#include "io/lwo/surface_looks.h"
#include "io/obj/obj.h"
#include "io/read_error.h"

#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>

namespace strewel::io {

namespace {

// These tags pick the kind of polygon and map in a layer. Every polygon emit makes is a FACE, even
// the one-point and two-point ones that come from glTF's point and line modes.
const uint32_t kFACE = id4("FACE"), kTXUV = id4("TXUV"), kWGHT = id4("WGHT"), kMORF = id4("MORF");
const char *const kInstancing = "EXT_mesh_gpu_instancing";

// A 4 x 4 transform, column by column as glTF stores it.
struct Matrix {
    // Element (row, column) sits at m[column * 4 + row], so the translation is m[12], m[13] and
    // m[14]. The default is the identity, which run relies on as the parent of the root nodes.
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    // The product applies b first and this matrix second, so a child's world transform is parent *
    // local, in that order. Swapping the two would rotate and scale a child's offset wrongly under
    // a turned parent.
    Matrix operator*(const Matrix &b) const {
        Matrix r;
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 4; ++row) {
                double sum = 0;
                for (int k = 0; k < 4; ++k) sum += m[k * 4 + row] * b.m[c * 4 + k];
                r.m[c * 4 + row] = sum;
            }
        return r;
    }
    // The point (w = 1) or the direction (w = 0) moved by the transform.
    void apply(const float *in, double *out, bool point) const {
        for (int row = 0; row < 3; ++row)
            out[row] = m[row] * in[0] + m[4 + row] * in[1] + m[8 + row] * in[2] + (point ? m[12 + row] : 0.0);
    }
    // The sign tells whether the transform mirrors: a scale of (-1, 1, 1) gives -1, a plain
    // rotation gives 1. meshLayer uses only this sign, to choose the order of a triangle's
    // corners.
    double determinant3() const {
        return m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
               m[8] * (m[1] * m[6] - m[5] * m[2]);
    }
    // Builds translation * rotation * scale, so scaling comes first. The quaternion is x, y, z, w
    // and must already have length 1, or the rotation would scale too. A quarter turn about z (0,
    // 0, 0.7071, 0.7071) with s[0] = 2 makes the first column (0, 2, 0).
    static Matrix fromTrs(const double *t, const double *q, const double *s) {
        double x = q[0], y = q[1], z = q[2], w = q[3];
        double rotation[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                                 {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                                 {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
        Matrix r;
        // Each rotation column is multiplied by its own axis's scale, which equals rotation *
        // scale without a second matrix product.
        for (int c = 0; c < 3; ++c)
            for (int row = 0; row < 3; ++row) r.m[c * 4 + row] = rotation[row][c] * s[c];
        for (int row = 0; row < 3; ++row) r.m[12 + row] = t[row];
        return r;
    }
};

// glTF colours are linear; a surface's colour is sRGB, as a paint program shows it.
float toSrgb(double linear) {
    // Clamped first, since a negative base under pow would give NaN; fmax also turns a NaN into 0.
    // Small values take the straight part of the sRGB curve, the rest the power part: linear 0.5
    // comes out at about 0.735.
    double c = std::fmin(std::fmax(linear, 0.0), 1.0);
    return float(c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055);
}

// A value of another type gives the fallback instead of an error, so odd names in a mesh's extras
// cost only the names, not the whole file.
std::string text(const tinygltf::Value &v, const std::string &fallback) {
    return v.IsString() ? v.Get<std::string>() : fallback;
}
// Null stands both for a missing key and for a value that is no object, so callers can look into
// extras and extensions without testing their type first. The pointer reaches into the model,
// which must outlive it.
const tinygltf::Value *member(const tinygltf::Value &object, const char *key) {
    if (!object.IsObject() || !object.Has(key)) return nullptr;
    return &object.Get(key);
}

// Turns a parsed model into layers of a scene. run walks the nodes and works out their world
// transforms, then meshLayer makes one layer per node with a mesh: it names the maps, decodes each
// primitive once, and emits it once per placement. Whatever breaks a rule leaves through fail. An
// object converts one model, as the budget and the material table are never reset.
class GltfToScene {
public:
    // The budget is 64 MB plus 64 bytes for each byte read, so a file of 1 MB may build up to 128
    // MB. The fixed part lets tiny files have ordinary overhead. The model and the scene are held
    // by reference and must outlive this object.
    GltfToScene(const tinygltf::Model &model, Scene &scene, uint64_t inputBytes, size_t jsonOffset)
        : model_(model), scene_(scene), budget_((uint64_t(64) << 20) + inputBytes * 64), jsonOffset_(jsonOffset) {}

    void run() {
        scene_.sourceForm = id4("glTF");
        requiredExtensions();
        std::vector<int> roots = rootNodes();
        // One flag per node lets each node be visited at most once. That ends the walk on a cyclic
        // hierarchy, and keeps one node from getting two different world transforms.
        std::vector<bool> reached(model_.nodes.size(), false);
        std::map<size_t, Matrix> worldOf; // the nodes with a mesh, by index
        struct Visit {
            int node;
            Matrix parent;
        };
        // An explicit stack is used instead of recursion, so a chain of nodes as deep as the file
        // likes cannot exhaust the call stack.
        std::vector<Visit> stack;
        // Pushed in reverse, so that the first root is popped first; children are pushed the same
        // way below. The walk then goes in file order, depth first.
        for (auto r = roots.rbegin(); r != roots.rend(); ++r) stack.push_back({*r, Matrix()});
        while (!stack.empty()) {
            Visit visit = stack.back();
            stack.pop_back();
            int index = visit.node;
            // Node numbers are checked here, when popped, which covers the roots and the children
            // alike. nodeName and localTransform index the node list without a check and depend on
            // this.
            if (index < 0 || size_t(index) >= model_.nodes.size())
                fail("the scene", "names node " + std::to_string(index) + ", past the end (" +
                                      std::to_string(model_.nodes.size()) + " nodes)");
            if (reached[size_t(index)])
                fail(nodeName(index), "is reached twice in the node hierarchy (a cycle, or a node with two parents)");
            reached[size_t(index)] = true;
            const tinygltf::Node &node = model_.nodes[size_t(index)];
            Matrix world = visit.parent * localTransform(index);
            // A negative mesh means the node has none; it still passes its transform on to its
            // children. The upper bound of the mesh number is checked later, in meshLayer.
            if (node.mesh >= 0) {
                charge(sizeof(Matrix), nodeName(index));
                worldOf[size_t(index)] = world;
            }
            for (auto c = node.children.rbegin(); c != node.children.rend(); ++c) stack.push_back({*c, world});
        }
        // Layers in the order the file lists the nodes, as it lists layers it was written from.
        for (auto &[index, world] : worldOf) meshLayer(int(index), world);
    }

private:
    const tinygltf::Model &model_;
    Scene &scene_;
    // After any charge that returns, spent_ is at most budget_, since going over throws. The
    // readers of accessors rely on this when they subtract the two unsigned numbers.
    uint64_t budget_, spent_ = 0;
    size_t jsonOffset_;
    // Filled by surface as materials are first used, so a material shared by many primitives is
    // looked up and described once, and a material no primitive uses makes no surface.
    std::unordered_map<int, int32_t> surfaceOf_; // material -> tag

    // What the JSON describes has no place in the file but the JSON's own; the message names the
    // element ("node 3 'Pebble' names mesh 7, past the end").
    [[noreturn]] void fail(const std::string &where, const std::string &what) const {
        io::fail("", jsonOffset_, where + " " + what);
    }

    // Instances multiply what the file holds by design: their copies after the first are charged
    // to an allowance of their own, as large as a big scatter's result, not to the file's size.
    static constexpr uint64_t kCopiesAllowance = uint64_t(2) << 30;
    // Counted apart from spent_, and summed over all the nodes with instances, not started afresh
    // for each of them.
    uint64_t copiesSpent_ = 0;
    bool copying_ = false;

    // Adds the cost and then tests the total, so call it before the allocation it pays for. While
    // copying_ is set the cost goes to the copies' allowance alone and leaves the file's budget
    // untouched.
    void charge(uint64_t bytes, const std::string &where) {
        if (copying_) {
            copiesSpent_ += bytes;
            if (copiesSpent_ > kCopiesAllowance)
                fail(where, "has instances whose copies would need more than " +
                                std::to_string(kCopiesAllowance >> 20) + " MB");
            return;
        }
        spent_ += bytes;
        if (spent_ > budget_)
            fail(where, "would need more than " + std::to_string(budget_ >> 20) +
                            " MB, far more than a file of this size can describe");
    }

    // A reader must refuse a file that needs an extension it does not know. Those that change
    // only how surfaces look, or that this reader reads, are known.
    void requiredExtensions() {
        for (const std::string &name : model_.extensionsRequired) {
            // The rfind at position 0 is a test for a prefix, so all KHR_materials_ extensions
            // pass. Quantized meshes need no special path: component already decodes the small
            // integer types for every attribute.
            bool known = name == kInstancing || name == "KHR_mesh_quantization" || name.rfind("KHR_materials_", 0) == 0 ||
                         name == "KHR_texture_transform" || name == "KHR_texture_basisu" || name == "EXT_texture_webp" ||
                         name == "KHR_lights_punctual";
            if (!known) fail("the file", "needs the extension " + shownText(name) + ", which this reader does not read");
        }
    }

    // The scene the file shows (its default, else its first); without scenes, every node that is
    // no other's child.
    std::vector<int> rootNodes() const {
        if (!model_.scenes.empty()) {
            // A default scene that is missing or past the end falls back to the first scene
            // instead of failing. The node numbers returned here are not checked yet; run does
            // that as it visits them.
            size_t s = model_.defaultScene >= 0 && size_t(model_.defaultScene) < model_.scenes.size()
                           ? size_t(model_.defaultScene)
                           : 0;
            return model_.scenes[s].nodes;
        }
        std::vector<bool> child(model_.nodes.size(), false);
        for (const tinygltf::Node &n : model_.nodes)
            for (int c : n.children)
                if (c >= 0 && size_t(c) < child.size()) child[size_t(c)] = true;
        std::vector<int> roots;
        for (size_t i = 0; i < child.size(); ++i)
            if (!child[i]) roots.push_back(int(i));
        return roots;
    }

    std::string nodeName(int index) const {
        const std::string &name = model_.nodes[size_t(index)].name;
        return "node " + std::to_string(index) + (name.empty() ? "" : " '" + shownText(name) + "'");
    }

    static bool finiteAll(const std::vector<double> &values) {
        for (double v : values)
            if (!std::isfinite(v)) return false;
        return true;
    }

    // Gives the node's transform relative to its parent. The index must be in range. All numbers
    // are tested for being finite before any is used, as one NaN would spread to every descendant
    // through the products in run.
    Matrix localTransform(int index) const {
        const tinygltf::Node &n = model_.nodes[size_t(index)];
        std::string where = nodeName(index);
        if (!finiteAll(n.matrix) || !finiteAll(n.translation) || !finiteAll(n.rotation) || !finiteAll(n.scale))
            fail(where, "has a transform that is not finite");
        // A matrix, where there is one, is taken alone and the separate translation, rotation and
        // scale are ignored. An empty list means the property was not given, and then the identity
        // values below stand.
        if (!n.matrix.empty()) {
            if (n.matrix.size() != 16) fail(where, "has a matrix of " + std::to_string(n.matrix.size()) + " numbers, not 16");
            Matrix m;
            for (int i = 0; i < 16; ++i) m.m[i] = n.matrix[size_t(i)];
            return m;
        }
        double t[3] = {0, 0, 0}, q[4] = {0, 0, 0, 1}, s[3] = {1, 1, 1};
        if (!n.translation.empty() && n.translation.size() != 3) fail(where, "has a translation that is not 3 numbers");
        if (!n.rotation.empty() && n.rotation.size() != 4) fail(where, "has a rotation that is not 4 numbers");
        if (!n.scale.empty() && n.scale.size() != 3) fail(where, "has a scale that is not 3 numbers");
        for (size_t i = 0; i < n.translation.size(); ++i) t[i] = n.translation[i];
        for (size_t i = 0; i < n.scale.size(); ++i) s[i] = n.scale[i];
        for (size_t i = 0; i < n.rotation.size(); ++i) q[i] = n.rotation[i];
        return Matrix::fromTrs(t, unit(q, where), s);
    }

    // Scales the quaternion to length 1 in place and returns the same pointer, so the call can sit
    // inside fromTrs's arguments. Rotations stored as small integers are only nearly of unit
    // length, and would otherwise scale the mesh slightly.
    const double *unit(double *q, const std::string &where) const {
        double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        // Written as a negated comparison so that a NaN length fails as well as zero. The second
        // test catches components so large that their squares overflow to infinity.
        if (!(length > 0) || !std::isfinite(length)) fail(where, "has a rotation of no length");
        for (int i = 0; i < 4; ++i) q[i] /= length;
        return q;
    }

    // ---- Accessors: every index, offset and stride checked before a byte is read.

    static int componentSize(int type) {
        switch (type) {
        case TINYGLTF_COMPONENT_TYPE_BYTE:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
        case TINYGLTF_COMPONENT_TYPE_SHORT:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
        case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
        default: return 0;
        }
    }

    // Decodes one number at p, which need not be aligned, hence the memcpy. Normalized signed
    // values are cut at -1 because their range is lopsided: a byte of -128 would give -1.008,
    // while -127 gives exactly -1. For floats and 32-bit integers the flag is ignored.
    static double component(const uint8_t *p, int type, bool normalized) {
        switch (type) {
        case TINYGLTF_COMPONENT_TYPE_BYTE: {
            double v = int8_t(p[0]);
            return normalized ? std::fmax(v / 127.0, -1.0) : v;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return normalized ? p[0] / 255.0 : p[0];
        case TINYGLTF_COMPONENT_TYPE_SHORT: {
            int16_t s;
            std::memcpy(&s, p, 2);
            return normalized ? std::fmax(s / 32767.0, -1.0) : s;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            uint16_t s;
            std::memcpy(&s, p, 2);
            return normalized ? s / 65535.0 : s;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
            uint32_t u;
            std::memcpy(&u, p, 4);
            return u;
        }
        default: {
            float f;
            std::memcpy(&f, p, 4);
            return f;
        }
        }
    }

    // `count` elements of `elementSize` bytes, `stride` apart, from `offset` in a buffer view.
    const uint8_t *viewBytes(int view, size_t offset, size_t count, size_t elementSize, size_t stride,
                             const std::string &where) const {
        if (view < 0 || size_t(view) >= model_.bufferViews.size())
            fail(where, "names buffer view " + std::to_string(view) + ", past the end (" +
                            std::to_string(model_.bufferViews.size()) + " views)");
        const tinygltf::BufferView &v = model_.bufferViews[size_t(view)];
        if (v.buffer < 0 || size_t(v.buffer) >= model_.buffers.size())
            fail(where, "has a buffer view naming buffer " + std::to_string(v.buffer) + ", past the end");
        const std::vector<unsigned char> &data = model_.buffers[size_t(v.buffer)].data;
        // The length is compared with what is left after the offset, not added to it, so two huge
        // numbers cannot wrap round to a small sum that passes.
        if (v.byteOffset > data.size() || v.byteLength > data.size() - v.byteOffset)
            fail(where, "has a buffer view of " + std::to_string(v.byteLength) + " bytes at " +
                            std::to_string(v.byteOffset) + ", past the end of its buffer (" + std::to_string(data.size()) +
                            " bytes)");
        // With no elements there is nothing to read, and count - 1 below would wrap. The pointer
        // returned here must not be read through, as the buffer may be empty.
        if (count == 0) return data.data();
        // The last element ends at offset + stride * (count - 1) + elementSize, inside the view.
        if (offset > v.byteLength || elementSize > v.byteLength - offset ||
            (count - 1) > (v.byteLength - offset - elementSize) / stride)
            fail(where, "has " + std::to_string(count) + " elements that run past the end of their buffer view (" +
                            std::to_string(v.byteLength) + " bytes)");
        return data.data() + v.byteOffset + offset;
    }

    const tinygltf::Accessor &accessor(int index, const std::string &where) const {
        if (index < 0 || size_t(index) >= model_.accessors.size())
            fail(where, "names accessor " + std::to_string(index) + ", past the end (" +
                            std::to_string(model_.accessors.size()) + " accessors)");
        return model_.accessors[size_t(index)];
    }

    // An accessor's values as floats, `components` to an element; sparse values replace the
    // base ones (zeros when the accessor has no buffer view of its own).
    std::vector<float> floats(int index, int components, const std::string &use) {
        std::string where = "accessor " + std::to_string(index) + " (" + use + ")";
        const tinygltf::Accessor &a = accessor(index, where);
        if (tinygltf::GetNumComponentsInType(uint32_t(a.type)) != components)
            fail(where, "has " + std::to_string(tinygltf::GetNumComponentsInType(uint32_t(a.type))) +
                            " components to an element, not " + std::to_string(components));
        int size = componentSize(a.componentType);
        if (size == 0) fail(where, "has the unknown component type " + std::to_string(a.componentType));
        // This bound comes before the charge because count is whatever the file says: a huge one
        // would overflow the product in the next line and slip past the budget. For three
        // components the divisor is 13, the 12 bytes of an element plus one.
        if (a.count > (budget_ - spent_) / (4 * size_t(components) + 1))
            fail(where, "has " + std::to_string(a.count) + " elements, more than the file's size allows");
        charge(uint64_t(a.count) * 4 * uint64_t(components), where);
        std::vector<float> out(a.count * size_t(components), 0.0f);
        size_t elementSize = size_t(size) * size_t(components);
        auto fill = [&](const uint8_t *from, size_t element) {
            for (int c = 0; c < components; ++c) {
                double v = component(from + size_t(c) * size_t(size), a.componentType, a.normalized);
                if (!std::isfinite(v)) fail(where, "holds a value that is not a finite number");
                out[element * size_t(components) + size_t(c)] = float(v);
            }
        };
        if (a.bufferView >= 0) {
            size_t stride = elementSize;
            // The view number has not been checked yet, so a bad one reads as no stride here and
            // is refused with a proper message by viewBytes just below. A stride of 0 means the
            // elements are packed: three bytes to an element are then 3 apart, not 4.
            size_t declared = size_t(a.bufferView) < model_.bufferViews.size() ? model_.bufferViews[size_t(a.bufferView)].byteStride : 0;
            if (declared != 0) {
                if (declared < elementSize)
                    fail(where, "has elements of " + std::to_string(elementSize) + " bytes closer together (" +
                                    std::to_string(declared) + " bytes) than their size");
                stride = declared;
            }
            const uint8_t *base = viewBytes(a.bufferView, a.byteOffset, a.count, elementSize, stride, where);
            for (size_t e = 0; e < a.count; ++e) fill(base + e * stride, e);
        }
        if (a.sparse.isSparse) {
            size_t n = a.sparse.count < 0 ? 0 : size_t(a.sparse.count);
            if (a.sparse.count < 1 || n > a.count)
                fail(where, "has " + std::to_string(a.sparse.count) + " sparse values for " + std::to_string(a.count) +
                                " elements");
            int indexSize = componentSize(a.sparse.indices.componentType);
            if (indexSize == 0 || a.sparse.indices.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT ||
                a.sparse.indices.componentType == TINYGLTF_COMPONENT_TYPE_BYTE ||
                a.sparse.indices.componentType == TINYGLTF_COMPONENT_TYPE_SHORT)
                fail(where, "has sparse indices of component type " + std::to_string(a.sparse.indices.componentType));
            if (a.sparse.indices.byteOffset < 0 || a.sparse.values.byteOffset < 0)
                fail(where, "has a negative sparse offset");
            // Sparse indices and values are read as packed, each element right after the last. The
            // view's own byte stride is not consulted for either.
            const uint8_t *indices = viewBytes(a.sparse.indices.bufferView, size_t(a.sparse.indices.byteOffset), n,
                                               size_t(indexSize), size_t(indexSize), where + " sparse indices");
            const uint8_t *values = viewBytes(a.sparse.values.bufferView, size_t(a.sparse.values.byteOffset), n,
                                              elementSize, elementSize, where + " sparse values");
            for (size_t k = 0; k < n; ++k) {
                // A double holds every 32-bit unsigned integer exactly, so the comparison with
                // count and the conversion back lose nothing.
                double e = component(indices + k * size_t(indexSize), a.sparse.indices.componentType, false);
                if (e >= double(a.count))
                    fail(where, "has a sparse value for element " + std::to_string(uint64_t(e)) + ", past the end (" +
                                    std::to_string(a.count) + " elements)");
                fill(values + k * elementSize, size_t(e));
            }
        }
        return out;
    }

    // Vertex indices, each below `vertices`.
    std::vector<uint32_t> indices(int index, size_t vertices, const std::string &use) {
        std::string where = "accessor " + std::to_string(index) + " (" + use + ")";
        const tinygltf::Accessor &a = accessor(index, where);
        if (a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
            a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
            a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
            fail(where, "holds indices of component type " + std::to_string(a.componentType) +
                            ", not unsigned integers");
        std::vector<uint32_t> out;
        // Indices are whole numbers up to 2^32: read exactly, not through floats.
        int size = componentSize(a.componentType);
        if (tinygltf::GetNumComponentsInType(uint32_t(a.type)) != 1) fail(where, "holds indices that are not scalars");
        if (a.sparse.isSparse) fail(where, "holds sparse indices, which this reader does not read");
        // Bounded before the charge and the resize, as in floats: 4 bytes for an index and one
        // more make the divisor 5.
        if (a.count > (budget_ - spent_) / 5) fail(where, "has " + std::to_string(a.count) + " elements, more than the file's size allows");
        charge(uint64_t(a.count) * 4, where);
        size_t stride = size_t(size);
        if (a.bufferView >= 0 && size_t(a.bufferView) < model_.bufferViews.size() &&
            model_.bufferViews[size_t(a.bufferView)].byteStride != 0)
            fail(where, "holds indices with a byte stride, which glTF does not allow");
        const uint8_t *base = viewBytes(a.bufferView, a.byteOffset, a.count, stride, stride, where);
        out.resize(a.count);
        for (size_t e = 0; e < a.count; ++e) {
            double v = component(base + e * stride, a.componentType, false);
            if (v >= double(vertices))
                fail(where, "holds the index " + std::to_string(uint64_t(v)) + ", past the end (" +
                                std::to_string(vertices) + " vertices)");
            out[e] = uint32_t(v);
        }
        return out;
    }

    // ---- Surfaces.

    int32_t surface(int material) {
        if (material < 0) return -1;
        auto found = surfaceOf_.find(material);
        if (found != surfaceOf_.end()) return found->second;
        if (size_t(material) >= model_.materials.size())
            fail("a primitive", "names material " + std::to_string(material) + ", past the end (" +
                                    std::to_string(model_.materials.size()) + " materials)");
        const tinygltf::Material &m = model_.materials[size_t(material)];
        std::string name = m.name.empty() ? "Material " + std::to_string(material + 1) : m.name;
        // Asked before tagIndex gives the name its place. When two materials share a name they
        // share one tag, and the surface keeps the colour of the one that came first.
        bool described = scene_.findTag(name) >= 0;
        int32_t tag = scene_.tagIndex(name);
        if (!described) {
            const std::vector<double> &base = m.pbrMetallicRoughness.baseColorFactor;
            float rgb[3] = {1, 1, 1};
            // A colour with fewer than three numbers, or with one that is not finite, falls back
            // to white in those channels. A fourth number, the alpha, is not read.
            for (size_t c = 0; c < 3 && c < base.size(); ++c) rgb[c] = std::isfinite(base[c]) ? toSrgb(base[c]) : 1.0f;
            scene_.carried.push_back({colouredSurface(name, rgb), -1});
        }
        surfaceOf_[material] = tag;
        return tag;
    }

    // ---- Meshes.

    struct Attribute {
        VMap *map;             // in the layer being built
        int width;             // 2 for UVs, 1 for weights
        bool flipV;
        std::vector<float> values;
    };

    // Attribute -> (map type, map name), for the attributes that become maps.
    using Wanted = std::vector<std::pair<std::string, std::pair<uint32_t, std::string>>>;

    // The points made so far, found by their key: the position and every displacement, bit for
    // bit. Keys are kept side by side, each with a 64-bit hash of its bytes, and found through an
    // open-addressed table of their places (linear probing, at most half full), which costs far
    // less than a hash node and a key object per point.
    class Weld {
    public:
        // The width is taken from the first primitive and kept. meshLayer has made sure that all
        // primitives of a mesh have the same number of morph targets, so every key in one Weld has
        // the same length.
        void start(size_t width) {
            if (width_ == 0) width_ = width;
        }
        // Compares the stored hash first and the key's bytes only when it matches, so two keys
        // with equal hashes are still told apart. Probing ends because the table is never more
        // than half full and so has an empty place. Being bit for bit, 0.0 and -0.0 do not match.
        bool find(const float *key, uint64_t hash, uint32_t &point) const {
            if (table_.empty()) return false;
            for (size_t at = hash & (table_.size() - 1);; at = (at + 1) & (table_.size() - 1)) {
                uint32_t entry = table_[at];
                if (entry == kEmpty) return false;
                if (hashes_[entry] == hash && std::memcmp(&keys_[size_t(entry) * width_], key, width_ * sizeof(float)) == 0) {
                    point = points_[entry];
                    return true;
                }
            }
        }
        // Does not look for an equal key, so call it only after find has failed. A table of 64
        // places takes 32 keys; the 33rd makes 2 * 33 = 66 > 64 and doubles it to 128.
        void add(const float *key, uint64_t hash, uint32_t point) {
            // Growing must come before the new entry is placed, since it places again only the
            // entries already in points_. It also makes the first table, as an empty one has size
            // 0.
            if (2 * (points_.size() + 1) > table_.size()) grow();
            place(uint32_t(points_.size()), hash);
            hashes_.push_back(hash);
            keys_.insert(keys_.end(), key, key + width_);
            points_.push_back(point);
        }
        static uint64_t hashOf(const float *key, size_t width) {
            uint64_t h = 1469598103934665603ull; // FNV-1a over the key's bytes, then mixed
            const unsigned char *bytes = reinterpret_cast<const unsigned char *>(key);
            for (size_t i = 0; i < width * sizeof(float); ++i) h = (h ^ bytes[i]) * 1099511628211ull;
            // The table's place comes from the low bits of the hash, so the high bits are folded
            // down into them.
            return h ^ (h >> 29);
        }

    private:
        static constexpr uint32_t kEmpty = UINT32_MAX;
        size_t width_ = 0;
        std::vector<float> keys_;
        std::vector<uint64_t> hashes_;
        std::vector<uint32_t> points_;
        std::vector<uint32_t> table_;

        void place(uint32_t entry, uint64_t hash) {
            size_t at = hash & (table_.size() - 1);
            while (table_[at] != kEmpty) at = (at + 1) & (table_.size() - 1);
            table_[at] = entry;
        }
        void grow() {
            // The size starts at 64 and doubles, so it is always a power of two. The masking with
            // size - 1 in find and place depends on that.
            table_.assign(std::max<size_t>(64, table_.size() * 2), kEmpty);
            for (uint32_t e = 0; e < points_.size(); ++e) place(e, hashes_[e]);
        }
    };

    // Makes one layer from a node's mesh. The order matters: the placements and map names first,
    // then all the maps, then the decoded primitives, which keep pointers to those maps, and last
    // the points and polygons.
    void meshLayer(int nodeIndex, const Matrix &world) {
        const tinygltf::Node &node = model_.nodes[size_t(nodeIndex)];
        std::string where = nodeName(nodeIndex);
        if (size_t(node.mesh) >= model_.meshes.size())
            fail(where, "names mesh " + std::to_string(node.mesh) + ", past the end (" +
                            std::to_string(model_.meshes.size()) + " meshes)");
        const tinygltf::Mesh &mesh = model_.meshes[size_t(node.mesh)];
        if (scene_.layers.size() > 0xFFFF) fail(where, "would be layer 65537, more than an object can have");
        std::vector<Matrix> placements = instances(node, world, where);

        scene_.layers.emplace_back();
        Layer &layer = scene_.layers.back();
        layer.number = int(scene_.layers.size() - 1);
        layer.name = !node.name.empty() ? node.name : !mesh.name.empty() ? mesh.name : "Node " + std::to_string(nodeIndex);
        charge(sizeof(Layer), where);

        // All primitives must agree on the number of targets, because target t of each one fills
        // the same morph map, and because the weld's key is 3 * (1 + targets) floats wide.
        size_t targets = mesh.primitives.empty() ? 0 : mesh.primitives[0].targets.size();
        for (const tinygltf::Primitive &p : mesh.primitives)
            if (p.targets.size() != targets)
                fail(where, "has a mesh whose primitives have different numbers of morph targets");
        std::vector<std::string> morphNames;
        const tinygltf::Value *names = member(mesh.extras, "targetNames");
        for (size_t t = 0; t < targets; ++t) {
            std::string fallback = "Morph " + std::to_string(t + 1);
            // Names from the extras are used one by one: a list that is too short, or an entry
            // that is no string, leaves just those targets with "Morph 1", "Morph 2" and so on.
            morphNames.push_back(names && names->IsArray() && t < names->ArrayLen() ? text(names->Get(int(t)), fallback)
                                                                                    : fallback);
            layer.vmap(kMORF, morphNames.back(), 3);
        }
        const tinygltf::Value *sources = member(mesh.extras, "attributeMaps");
        Wanted wanted;
        for (const tinygltf::Primitive &p : mesh.primitives)
            for (const auto &[attribute, accessorIndex] : p.attributes) {
                (void)accessorIndex;
                std::string fallback;
                uint32_t type = 0;
                if (attribute.rfind("TEXCOORD_", 0) == 0) {
                    type = kTXUV;
                    std::string n = attribute.substr(9);
                    fallback = n == "0" ? std::string(kObjUvMapName) : std::string(kObjUvMapName) + "_" + n;
                } else if (attribute.size() > 1 && attribute[0] == '_' && isScalar(accessorIndex)) {
                    type = kWGHT;
                    fallback = attribute.substr(1);
                }
                if (!type) continue;
                const tinygltf::Value *named = sources ? member(*sources, attribute.c_str()) : nullptr;
                bool listed = false;
                // Several primitives usually carry the same attributes, so each one is listed once
                // for the mesh and they all fill one map.
                for (const auto &w : wanted) listed |= w.first == attribute;
                if (!listed) wanted.push_back({attribute, {type, named ? text(*named, fallback) : fallback}});
            }
        for (auto &[attribute, map] : wanted) layer.vmap(map.first, map.second, map.first == kTXUV ? 2 : 1);
        // Every map of the layer is made before any is filled, so their addresses stay put.
        std::vector<VMap *> morphs;
        for (const std::string &name : morphNames) morphs.push_back(layer.findVMap(kMORF, name));

        std::vector<PrimitiveData> primitives;
        for (size_t p = 0; p < mesh.primitives.size(); ++p)
            primitives.push_back(decode(layer, mesh.primitives[p], where + " primitive " + std::to_string(p), wanted));
        // With instancing there may be no placements at all, and then the layer stays empty.
        // Otherwise the layer collects the geometry of every one.
        for (const Matrix &m : placements) {
            // A mirroring transform has turned the fronts once already.
            bool flip = m.determinant3() >= 0;
            // A new Weld for each placement, because its keys are the mesh's own positions before
            // the transform. Sharing one would weld a vertex of the second instance to the point
            // of the first, and the copies would collapse into one.
            Weld weld;
            // Compares addresses to recognise the first placement, which is charged to the file's
            // budget like a plain mesh. Only the later ones go to the copies' allowance.
            copying_ = &m != &placements[0];
            for (PrimitiveData &p : primitives) emit(layer, p, m, flip, morphs, weld);
        }
        copying_ = false;
    }

    bool isScalar(int accessorIndex) const {
        return accessorIndex >= 0 && size_t(accessorIndex) < model_.accessors.size() &&
               model_.accessors[size_t(accessorIndex)].type == TINYGLTF_TYPE_SCALAR;
    }

    // The node's transform, or one for each of its instances under EXT_mesh_gpu_instancing.
    std::vector<Matrix> instances(const tinygltf::Node &node, const Matrix &world, const std::string &where) {
        auto found = node.extensions.find(kInstancing);
        if (found == node.extensions.end()) return {world};
        const tinygltf::Value *attributes = member(found->second, "attributes");
        if (!attributes || !attributes->IsObject()) fail(where, "has instancing without attributes");
        std::vector<float> t, r, s;
        size_t count = 0;
        bool any = false;
        auto read = [&](const char *name, int width, std::vector<float> &into) {
            const tinygltf::Value *a = member(*attributes, name);
            if (!a) return;
            if (!a->IsNumber()) fail(where, std::string("has an instance ") + name + " that names no accessor");
            double index = a->GetNumberAsDouble();
            // Compared as a double and before the conversion to int, since converting a number out
            // of int's range is undefined. The negated form refuses a NaN as well.
            if (!(index >= 0 && index < double(model_.accessors.size())))
                fail(where, std::string("has an instance ") + name + " naming an accessor past the end");
            into = floats(int(index), width, std::string("instance ") + name);
            size_t n = into.size() / size_t(width);
            // The first attribute present sets the count and the others must match it, so the loop
            // below can index all three lists by one instance number.
            if (any && n != count) fail(where, "has instance attributes of different counts");
            count = n;
            any = true;
        };
        read("TRANSLATION", 3, t);
        read("ROTATION", 4, r);
        read("SCALE", 3, s);
        // None of the three attributes was given, so the node is drawn once, at its own transform.
        if (!any) return {world};
        std::vector<Matrix> out;
        charge(uint64_t(count) * sizeof(Matrix), where);
        out.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            double tr[3] = {0, 0, 0}, q[4] = {0, 0, 0, 1}, sc[3] = {1, 1, 1};
            // An attribute that is missing leaves its identity value: no shift, no turn or a scale
            // of 1.
            for (int k = 0; k < 3 && !t.empty(); ++k) tr[k] = t[i * 3 + size_t(k)];
            for (int k = 0; k < 4 && !r.empty(); ++k) q[k] = r[i * 4 + size_t(k)];
            for (int k = 0; k < 3 && !s.empty(); ++k) sc[k] = s[i * 3 + size_t(k)];
            // The instance's own transform is applied first and the node's after it, so instances
            // are laid out in the node's space and move along with the node.
            out.push_back(world * Matrix::fromTrs(tr, unit(q, where + " instance " + std::to_string(i)), sc));
        }
        return out;
    }

    // What a primitive gives, read once however many instances draw it.
    struct PrimitiveData {
        std::string where;
        int mode = TINYGLTF_MODE_TRIANGLES;
        int32_t surface = -1;
        std::vector<float> positions;
        std::vector<Attribute> attributes;
        std::vector<std::vector<float>> displacements;
        std::vector<uint32_t> order; // the vertices in the order the mode takes them
    };

    // Reads all of a primitive's accessors and checks that they fit each other, without adding
    // points or polygons. Afterwards every attribute and displacement list has one element per
    // position, and every entry in order is below that number, which emit takes for granted.
    PrimitiveData decode(Layer &layer, const tinygltf::Primitive &p, const std::string &where, const Wanted &wanted) {
        PrimitiveData d;
        d.where = where;
        d.mode = p.mode;
        if (p.mode < TINYGLTF_MODE_POINTS || p.mode > TINYGLTF_MODE_TRIANGLE_FAN)
            fail(where, "has the unknown mode " + std::to_string(p.mode));
        d.surface = surface(p.material);
        auto position = p.attributes.find("POSITION");
        if (position == p.attributes.end()) fail(where, "has no POSITION attribute");
        std::vector<float> &positions = d.positions;
        positions = floats(position->second, 3, "POSITION of " + where);
        size_t n = positions.size() / 3;

        std::vector<Attribute> &attributes = d.attributes;
        for (const auto &[name, map] : wanted) {
            auto a = p.attributes.find(name);
            // A primitive may lack an attribute that another one of the mesh has. Points it makes
            // simply get no value in that map.
            if (a == p.attributes.end()) continue;
            int width = map.first == kTXUV ? 2 : 1;
            Attribute at{layer.findVMap(map.first, map.second), width, map.first == kTXUV,
                         floats(a->second, width, shownText(name) + " of " + where)};
            if (at.values.size() / size_t(width) != n)
                fail(where, "has " + shownText(name) + " for " + std::to_string(at.values.size() / size_t(width)) + " vertices, not " +
                                std::to_string(n));
            attributes.push_back(std::move(at));
        }
        std::vector<std::vector<float>> &displacements = d.displacements;
        for (size_t t = 0; t < p.targets.size(); ++t) {
            auto target = p.targets[t].find("POSITION");
            if (target == p.targets[t].end()) {
                // A target that does not move positions still takes its place as zeros, so that
                // target t stays in step with morph map t and the key keeps its width.
                displacements.emplace_back(n * 3, 0.0f);
                continue;
            }
            displacements.push_back(floats(target->second, 3, "morph target " + std::to_string(t) + " of " + where));
            if (displacements.back().size() != n * 3) fail(where, "has a morph target of another vertex count");
        }

        std::vector<uint32_t> &order = d.order;
        if (p.indices >= 0) {
            order = indices(p.indices, n, "indices of " + where);
        } else {
            charge(uint64_t(n) * 4, where);
            order.resize(n);
            // Without indices the vertices are taken in the order they are stored, so the modes
            // below can treat both kinds of primitive alike.
            for (size_t i = 0; i < n; ++i) order[i] = uint32_t(i);
        }
        return d;
    }

    // The primitive's points and polygons in the layer, placed by `m`.
    void emit(Layer &layer, PrimitiveData &d, const Matrix &m, bool flip, const std::vector<VMap *> &morphs, Weld &weld) {
        const std::string &where = d.where;
        const std::vector<float> &positions = d.positions;
        const std::vector<std::vector<float>> &displacements = d.displacements;
        std::vector<Attribute> &attributes = d.attributes;
        const std::vector<uint32_t> &order = d.order;
        size_t n = positions.size() / 3;

        // Each vertex's point, made on its first use.
        std::vector<int64_t> pointOf(n, -1);
        size_t width = 3 * (1 + displacements.size());
        std::vector<float> key(width);
        weld.start(width);
        // Returns the point of vertex v: the one it had before, else an equal one from the weld,
        // else a new one. Vertices that no polygon uses therefore make no points. The weld is
        // shared by the primitives of a placement, so they join where they touch.
        auto point = [&](uint32_t v) -> uint32_t {
            if (pointOf[v] >= 0) return uint32_t(pointOf[v]);
            std::copy_n(&positions[size_t(v) * 3], 3, key.begin());
            for (size_t t = 0; t < displacements.size(); ++t)
                std::copy_n(&displacements[t][size_t(v) * 3], 3, key.begin() + long(3 + 3 * t));
            uint64_t hash = Weld::hashOf(key.data(), width);
            uint32_t found = 0;
            if (weld.find(key.data(), hash, found)) return uint32_t(pointOf[v] = found);
            if (layer.points.size() >= 0xFFFFFFu) fail(where, "gives its layer more points than a layer can address");
            charge(sizeof(Position) + 16, where);
            double at[3];
            m.apply(&positions[size_t(v) * 3], at, true);
            // Finite inputs can still overflow when large transforms are multiplied together, so
            // the result is tested again here.
            if (!std::isfinite(at[0]) || !std::isfinite(at[1]) || !std::isfinite(at[2]))
                fail(where, "has a point its node's transform puts beyond every number");
            uint32_t index = uint32_t(layer.points.size());
            layer.points.push_back({at[0], at[1], -at[2]});
            for (size_t t = 0; t < displacements.size(); ++t) {
                double d[3];
                m.apply(&displacements[t][size_t(v) * 3], d, false);
                // Displacements get the same negated z as positions, or a morph would push the
                // mirrored mesh the wrong way in depth.
                float value[3] = {float(d[0]), float(d[1]), float(-d[2])};
                if (!std::isfinite(value[0]) || !std::isfinite(value[1]) || !std::isfinite(value[2]))
                    fail(where, "has a morph displacement its node's transform puts beyond every number");
                // Points a target does not move are left out of its map, which keeps it as small
                // as the part that changes.
                if (value[0] != 0 || value[1] != 0 || value[2] != 0) morphs[t]->set(index, value);
            }
            // The point takes the values of the vertex that made it. Vertices welded to it later
            // do not change them; where theirs differ, polygon below stores them for the corner.
            for (Attribute &a : attributes) {
                charge(uint64_t(a.width) * 8, where);
                float value[2];
                valueOf(a, v, value);
                a.map->set(index, value);
            }
            weld.add(key.data(), hash, index);
            return uint32_t(pointOf[v] = index);
        };

        int32_t surf = d.surface;
        std::vector<uint32_t> corner;
        // Adds one polygon of one, two or three corners, and then its corner values. It keeps
        // corner (vertices) beside points (points), since the attributes are looked up by vertex
        // and the maps by point.
        auto polygon = [&](std::initializer_list<uint32_t> vertices) {
            corner.assign(vertices.begin(), vertices.end());
            // Swapping the last two corners reverses the winding and leaves the first corner
            // first. Points and lines have no front, so they are left alone.
            if (corner.size() == 3 && flip) std::swap(corner[1], corner[2]);
            std::vector<uint32_t> points;
            for (uint32_t v : corner) points.push_back(point(v));
            charge(sizeof(Polygon) + 4 * points.size(), where);
            uint32_t poly = layer.addPolygon(kFACE, surf, -1, 0, false, uint32_t(points.size()), points.data());
            for (Attribute &a : attributes)
                for (size_t k = 0; k < corner.size(); ++k) {
                    float value[2];
                    valueOf(a, corner[k], value);
                    // A corner is stored only when the point's own value is missing or differs.
                    // Where three faces of a cube meet with UVs (0, 0), (1, 0) and (1, 1), the
                    // first becomes the point's value and the other two become entries for their
                    // polygon. A point made by a primitive without this attribute has no value, so
                    // the corner is stored then too.
                    const float *have = a.map->get(points[k]);
                    if (have && std::memcmp(have, value, sizeof(float) * size_t(a.width)) == 0) continue;
                    charge(8 + 4 * uint64_t(a.width), where);
                    // The two lists run in step: each entry in polyEntries has `width` floats in
                    // polyValues, so both must be added to together.
                    a.map->polyEntries.push_back({points[k], poly});
                    a.map->polyValues.insert(a.map->polyValues.end(), value, value + a.width);
                }
        };

        size_t c = order.size();
        switch (d.mode) {
        case TINYGLTF_MODE_POINTS:
            for (size_t i = 0; i < c; ++i) polygon({order[i]});
            break;
        case TINYGLTF_MODE_LINE:
            // The bounds are written as i + 1 < c, not i < c - 1, because c is unsigned and would
            // wrap when there are no vertices. A vertex left over without a partner is dropped;
            // the triangle loops treat theirs the same way.
            for (size_t i = 0; i + 1 < c; i += 2) polygon({order[i], order[i + 1]});
            break;
        case TINYGLTF_MODE_LINE_STRIP:
        case TINYGLTF_MODE_LINE_LOOP:
            for (size_t i = 0; i + 1 < c; ++i) polygon({order[i], order[i + 1]});
            // The closing line needs at least three vertices. With two it would only draw the same
            // line again, backwards.
            if (d.mode == TINYGLTF_MODE_LINE_LOOP && c > 2) polygon({order[c - 1], order[0]});
            break;
        case TINYGLTF_MODE_TRIANGLES:
            for (size_t i = 0; i + 2 < c; i += 3) polygon({order[i], order[i + 1], order[i + 2]});
            break;
        case TINYGLTF_MODE_TRIANGLE_STRIP:
            // Triangles that repeat a vertex only join the strip's runs; they are no faces.
            for (size_t i = 0; i + 2 < c; ++i) {
                uint32_t a = order[i], b = order[i + 1], d = order[i + 2];
                if (a == b || b == d || a == d) continue;
                // Every second triangle of a strip winds the other way, so its first two corners
                // are swapped. The strip 0, 1, 2, 3 gives (0, 1, 2) and (2, 1, 3). The test uses
                // the place in the strip, so skipped triangles still count.
                if (i % 2) std::swap(a, b);
                polygon({a, b, d});
            }
            break;
        case TINYGLTF_MODE_TRIANGLE_FAN:
            // Every triangle shares the first vertex: 0, 1, 2, 3, 4 gives (0, 1, 2), (0, 2, 3) and
            // (0, 3, 4).
            for (size_t i = 1; i + 1 < c; ++i) polygon({order[0], order[i], order[i + 1]});
            break;
        default: fail(where, "has the unknown mode " + std::to_string(d.mode));
        }
    }

    // Both the point's value and the corner's come through here, so v is flipped in both and they
    // can be compared byte for byte. A v of 0.25 becomes 0.75. The caller's array needs room for
    // two floats.
    static void valueOf(const Attribute &a, uint32_t v, float *value) {
        for (int k = 0; k < a.width; ++k) value[k] = a.values[size_t(v) * size_t(a.width) + size_t(k)];
        if (a.flipV) value[1] = 1.0f - value[1];
    }
};

} // namespace

bool readGltf(const uint8_t *data, size_t size, bool binary, const std::string &path, Scene &scene, std::string &error) {
    return readGuarded(path, scene, error, [&] {
        tinygltf::Model model;
        // The size of the buffers' own files counts toward the budget too. A .gltf is often a few
        // kilobytes of JSON with its geometry beside it, and its own size would say little about
        // how much it describes.
        size_t besides = loadGltf(data, size, binary, path, model);
        // The last argument is where the JSON begins, for the position in error messages. In a
        // .glb it follows the 12-byte file header and the 8-byte header of the first chunk, at
        // byte 20; a .gltf is JSON from its start.
        GltfToScene(model, scene, uint64_t(size) + besides, binary ? 20 : 0).run();
    });
}

} // namespace strewel::io
