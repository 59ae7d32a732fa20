// Counts follow what the writers do: OBJ keeps positions, faces, lines and points, one UV map,
// surfaces as materials and parts as groups; glb keeps faces (patches triangulated as faces),
// lines, points and unused points, every UV map, the weight maps and the morph maps. Everything
// else is counted here, vertex maps by name (a map in several layers counts once), including the
// kinds of map neither writer knows (vertex colours, selection sets, ...), so none goes silently.
// The clones have their own losses, whatever the format: the command copies the point values of
// five kinds of map (cloneOmissions), so the background's other maps and its per-polygon values
// are counted too.
#include "cli/format_omissions.h"

#include "cli/budget.h"
#include "io/byte_cursor.h"
#include "io/gltf/glb.h"
#include "io/obj/obj.h"
#include "io/lwo/layer_parents.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>

namespace strewel::cli {

namespace {

using io::id4;

constexpr uint32_t kPTCH = id4("PTCH"), kSUBD = id4("SUBD"), kTXUV = id4("TXUV"),
                   kMORF = id4("MORF"), kSPOT = id4("SPOT"), kWGHT = id4("WGHT"), kMNVW = id4("MNVW"),
                   kNORM = id4("NORM"), kRGB = id4("RGB "), kRGBA = id4("RGBA"), kPICK = id4("PICK"),
                   kCURV = id4("CURV"), kBONE = id4("BONE");

std::set<std::string> mapNames(const Scene &scene, std::initializer_list<uint32_t> types) {
    std::set<std::string> names;
    for (const Layer &layer : scene.layers)
        for (const VMap &map : layer.vmaps)
            for (uint32_t type : types)
                if (map.type == type) names.insert(map.name);
    return names;
}

std::string plural(size_t n, const char *one, const char *many) {
    return withThousands(n) + " " + (n == 1 ? one : many);
}

std::string nameList(const std::set<std::string> &names) {
    std::string list;
    size_t shown = 0;
    for (const std::string &name : names) {
        if (shown++ == 4) {
            list += ", ...";
            break;
        }
        list += (list.empty() ? "" : ", ") + ("\"" + name + "\"");
    }
    return " (" + list + ")";
}

void addMaps(std::vector<std::string> &lines, const std::string &what, const std::set<std::string> &names,
             const char *one, const char *many) {
    if (!names.empty()) lines.push_back(what + plural(names.size(), one, many) + " not written" + nameList(names));
}

// UV maps beyond the one a format keeps of each layer: `preferred` when the layer has it, else
// the first it lists.
std::set<std::string> extraUvMaps(const Scene &scene, const std::string &preferred) {
    std::set<std::string> all, kept;
    for (const Layer &layer : scene.layers) {
        const VMap *chosen = layer.findVMap(kTXUV, preferred);
        for (const VMap &map : layer.vmaps) {
            if (map.type != kTXUV || map.dimension < 2) continue;
            all.insert(map.name);
            if (!chosen) chosen = &map;
        }
        if (chosen) kept.insert(chosen->name);
    }
    for (const std::string &name : kept) all.erase(name);
    return all;
}

// The polygon counts both formats' notes need, taken in one walk: a big result has millions of
// polygons, and the walk is bound by reading their records from memory (about 10 ms per 100 MB
// here), so it reads them once whatever the format asks of them.
struct PolygonKinds {
    size_t patches = 0;        // PTCH and SUBD
    size_t curvesAndBones = 0; // CURV and BONE
    size_t notInGlb = 0;       // what glb has no primitive for
    size_t withPart = 0;
};

PolygonKinds countPolygonKinds(const Scene &scene) {
    PolygonKinds kinds;
    for (const Layer &layer : scene.layers)
        for (const Polygon &poly : layer.polygons) {
            kinds.patches += poly.type == kPTCH || poly.type == kSUBD;
            kinds.curvesAndBones += poly.type == kCURV || poly.type == kBONE;
            kinds.notInGlb += io::glbPrimitiveOf(poly) == io::GlbPrimitive::None;
            kinds.withPart += poly.part >= 0;
        }
    return kinds;
}

// What a user calls a kind of map; the four letters themselves for a kind without a common name.
std::string mapKindName(uint32_t type) {
    if (type == kRGB || type == kRGBA) return "vertex colour";
    if (type == kPICK) return "selection set";
    if (type == kNORM) return "normal";
    return "'" + io::idText(type) + "'";
}

// One line for each kind of map the format carries nowhere and no other line names.
void addOtherMaps(std::vector<std::string> &lines, const Scene &scene, const char *format,
                  std::initializer_list<uint32_t> named) {
    std::set<uint32_t> others;
    for (const Layer &layer : scene.layers)
        for (const VMap &map : layer.vmaps)
            if (std::find(named.begin(), named.end(), map.type) == named.end()) others.insert(map.type);
    for (uint32_t type : others) {
        std::string kind = mapKindName(type);
        addMaps(lines, std::string(format) + " has no " + kind + " maps: ", mapNames(scene, {type}),
                (kind + " map").c_str(), (kind + " maps").c_str());
    }
}

} // namespace

std::vector<std::string> formatOmissions(const Scene &scene, ObjectFormat format) {
    std::vector<std::string> lines;
    if (format == ObjectFormat::LWO) {
        std::set<int> ringed = io::layersInParentRings(scene);
        std::string list;
        for (int number : ringed) list += (list.empty() ? "" : ", ") + std::to_string(number + 1);
        if (!ringed.empty())
            lines.push_back("a layer cannot be its own ancestor: the parent links of " +
                            plural(ringed.size(), "layer", "layers") + " (" + list + ") not written");
    }
    if (format != ObjectFormat::OBJ && format != ObjectFormat::GLB) return lines;
    PolygonKinds kinds = countPolygonKinds(scene);
    if (format == ObjectFormat::OBJ) {
        addMaps(lines, "OBJ has no morphs: ", mapNames(scene, {kMORF, kSPOT}), "morph map", "morph maps");
        addMaps(lines, "OBJ has no weight maps: ", mapNames(scene, {kWGHT, kMNVW}), "weight map", "weight maps");
        addMaps(lines, "OBJ holds one UV map: ", extraUvMaps(scene, io::kObjUvMapName), "other UV map", "other UV maps");
        if (kinds.patches > 0)
            lines.push_back("OBJ has no subdivision patches: " + plural(kinds.patches, "patch", "patches") +
                            " written as plain faces");
        if (kinds.curvesAndBones > 0)
            lines.push_back("OBJ has no curves or bones: " +
                            plural(kinds.curvesAndBones, "curve or bone", "curves and bones") +
                            " written as lines through their points");
        addOtherMaps(lines, scene, "OBJ", {kTXUV, kNORM, kMORF, kSPOT, kWGHT, kMNVW});
    }
    if (format == ObjectFormat::GLB) {
        if (kinds.notInGlb > 0)
            lines.push_back("glb keeps faces, lines and points: " +
                            plural(kinds.notInGlb, "curve, bone or metaball", "curves, bones and metaballs") +
                            " not written");
        if (kinds.withPart > 0)
            lines.push_back("glb has no parts: the part names of " + plural(kinds.withPart, "polygon", "polygons") +
                            " not written");
        addMaps(lines, "glb has no subpatch weights: ", mapNames(scene, {kMNVW}), "subpatch weight map",
                "subpatch weight maps");
        addOtherMaps(lines, scene, "glb", {kTXUV, kWGHT, kMORF, kSPOT, kMNVW});
    }
    return lines;
}

std::vector<std::string> cloneOmissions(const Scene &scene, const std::vector<int> &background) {
    // The kinds whose point values the command copies onto every clone point.
    const uint32_t copied[] = {kTXUV, kWGHT, kMORF, kMNVW, kSPOT};
    struct Left {
        size_t points = 0, cornerValues = 0;
    };
    std::map<std::pair<uint32_t, std::string>, Left> maps; // by kind, then name: a fixed order
    for (int number : background) {
        const Layer *layer = scene.findLayer(number);
        if (!layer) continue;
        for (const VMap &map : layer->vmaps) {
            Left &left = maps[{map.type, map.name}];
            left.points += map.entryCount();
            left.cornerValues += map.polyEntries.size();
        }
    }
    std::vector<std::string> lines;
    for (const auto &[key, left] : maps) {
        const auto &[type, name] = key;
        bool kept = std::find(std::begin(copied), std::end(copied), type) != std::end(copied);
        if (!kept) {
            std::string kind = type == kRGB || type == kRGBA ? "colour" : mapKindName(type);
            lines.push_back("background " + kind + " map '" + name + "' (" + io::idText(type) + ", " +
                            plural(left.points, "point", "points") + ") not copied onto clones");
        } else if (left.cornerValues > 0) {
            std::string kind = type == kTXUV ? "UV" : type == kWGHT ? "weight" : type == kMNVW ? "subpatch weight" : "morph";
            lines.push_back(withThousands(left.cornerValues) + " per-polygon " + kind + " values of '" + name +
                            "' not copied onto clones (a clone's corners take their point's own value)");
        }
    }
    return lines;
}

OmissionsAhead::OmissionsAhead(const Scene &scene, ObjectFormat format) : scene_(scene), format_(format) {
    if (!helper_.helped()) return;
    helper_.submit([this] { lines_ = formatOmissions(scene_, format_); });
    done_ = true;
}

OmissionsAhead::~OmissionsAhead() = default;

std::vector<std::string> OmissionsAhead::lines() {
    helper_.wait();
    if (!done_) lines_ = formatOmissions(scene_, format_);
    done_ = true;
    return lines_;
}

} // namespace strewel::cli
