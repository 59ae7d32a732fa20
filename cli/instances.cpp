// Instances in the strewel program.
//
// The host takes a clone as an instance only when its transform splits
// exactly into translation, rotation and scale (decomposeTrs), since that is
// all an instancing node or an engine's instance table holds; any other clone
// the command builds as geometry in the foreground, as without instances. The
// split is made once, as the clone is reported, in the one frame every output
// uses (glTF's right-handed one: LightWave's z negated), and kept, so the
// writers only copy it out.
#include "cli/instances.h"

#include "cli/budget.h"
#include "cli/format_omissions.h"
#include "io/atomic_file.h"
#include "io/gltf/glb.h"
#include "io/gltf/glb_instances.h"
#include "io/gltf/instance_batches.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace strewel::cli {

bool InstanceCollector::accept(const CloneRecord &record) {
    double matrix[3][4];
    io::mirrorZ(record.matrix, matrix);
    io::InstanceTrs trs;
    if (!io::decomposeTrs(matrix, trs)) return false;
    polygons_.push_back(record.polygonIndex);
    try {
        transforms_.push_back(trs);
    } catch (const std::bad_alloc &) {
        polygons_.pop_back(); // the clone is built instead; both lists stay in step
        throw;
    }
    return true;
}

void InstanceCollector::expect(size_t clones) {
    // Reserving only saves regrowth during the run. When there is no memory for it, the failure is
    // dropped and the lists grow as accept fills them.
    try {
        transforms_.reserve(clones);
        polygons_.reserve(clones);
    } catch (const std::bad_alloc &) {
    }
}

bool formMakesInstances(const PanelView &form) {
    const PanelControlView *jitter = form.find("Jitter Cloned points");
    const PanelControlView *morphs = form.find("Auto morph maps");
    if (!jitter || !morphs) return false;
    // As the command tests them: jitter acts above 0, morph names are per clone unless 0.
    char *end = nullptr;
    double j = std::strtod(jitter->valueText.c_str(), &end);
    // Written as !(j <= 0.0) rather than j > 0.0 so that "nan", which strtod accepts, is turned
    // down too. "0" and "-1" pass, "0.5" does not, and text without a number fails on end.
    if (end == jitter->valueText.c_str() || !(j <= 0.0)) return false;
    long long m = std::strtoll(morphs->valueText.c_str(), &end, 10);
    return end != morphs->valueText.c_str() && m == 0;
}

Layer mergedSource(const Scene &scene, const std::vector<int> &background) {
    Layer merged;
    merged.name = "Clone source";
    for (int number : background) {
        const Layer *layer = scene.findLayer(number);
        if (!layer) continue;
        // Both bases must be read before this layer's data is appended. After a first layer of 8
        // points and 6 polygons they are 8 and 6, so the second layer's point 0 becomes 8 and its
        // polygon 2 becomes 8.
        uint32_t pointBase = uint32_t(merged.points.size());
        uint32_t polygonBase = uint32_t(merged.polygons.size());
        merged.points.insert(merged.points.end(), layer->points.begin(), layer->points.end());
        for (const Polygon &poly : layer->polygons) {
            // The indices are copied because the source layer is const and they have to be shifted
            // before addPolygon takes them.
            std::vector<uint32_t> points(layer->pointsOf(poly), layer->pointsOf(poly) + poly.pointCount);
            for (uint32_t &p : points) p += pointBase;
            merged.addPolygon(poly, points.data());
        }
        for (const VMap &map : layer->vmaps) {
            VMap &into = merged.vmap(map.type, map.name, map.dimension);
            if (into.dimension != map.dimension) continue; // one name, two shapes: the first layer's wins
            for (size_t e = 0; e < map.entryCount(); ++e) into.set(map.entryPoint(e) + pointBase, map.entryValues(e));
            for (size_t e = 0; e < map.polyEntries.size(); ++e) {
                into.polyEntries.push_back({map.polyEntries[e].point + pointBase, map.polyEntries[e].poly + polygonBase});
                // polyValues is one flat array with dimension floats per entry: at dimension 2,
                // the values of entry 3 start at index 6. Entries and values are appended together
                // so this sum also holds in the merged map.
                const float *values = &map.polyValues[e * size_t(map.dimension)];
                into.polyValues.insert(into.polyValues.end(), values, values + map.dimension);
            }
        }
    }
    return merged;
}

bool writeInstancedGlb(const Scene &scene, const Layer &source, const InstanceCollector &instances,
                       const std::string &path, std::string &error, io::WriteProgress *progress) {
    io::GlbInstances glbInstances;
    glbInstances.source = &source;
    // A pointer into the collector's vector, not a copy; an accept during the write could move the
    // storage and leave it dangling.
    glbInstances.transforms = instances.transforms().data();
    glbInstances.count = instances.transforms().size();
    return io::writeGlbFile(scene, path, error, &glbInstances, progress);
}

namespace {

// Shortest text that reads back as the same float, as the file's numbers are single precision.
std::string number(double value) {
    char text[32];
    // Nine significant digits are enough to restore any float. The cast comes first, so 0.1 is
    // written as 0.100000001, the value single precision really holds.
    std::snprintf(text, sizeof text, "%.9g", double(float(value)));
    return text;
}

} // namespace

bool writeInstanceTable(const InstanceCollector &instances, const std::string &path, InstanceTableFormat format,
                        std::string &error) {
    bool json = format == InstanceTableFormat::Json;
    std::string text = json ? "{\"frame\":\"" + std::string(kInstanceFrame) + "\",\n\"instances\":[\n"
                            : "# frame: " + std::string(kInstanceFrame) + "\nx,y,z,qx,qy,qz,qw,sx,sy,sz,polygon\n";
    const std::vector<io::InstanceTrs> &all = instances.transforms();
    for (size_t i = 0; i < all.size(); ++i) {
        const io::InstanceTrs &t = all[i];
        std::string polygon = std::to_string(instances.polygons()[i]);
        if (json) {
            text += "{\"position\":[" + number(t.translation[0]) + "," + number(t.translation[1]) + "," +
                    number(t.translation[2]) + "],\"quaternion\":[" + number(t.rotation[0]) + "," +
                    number(t.rotation[1]) + "," + number(t.rotation[2]) + "," + number(t.rotation[3]) +
                    "],\"scale\":[" + number(t.scale[0]) + "," + number(t.scale[1]) + "," + number(t.scale[2]) +
                    "],\"polygon\":" + polygon + (i + 1 < all.size() ? "},\n" : "}\n");
        } else {
            text += number(t.translation[0]) + "," + number(t.translation[1]) + "," + number(t.translation[2]) + "," +
                    number(t.rotation[0]) + "," + number(t.rotation[1]) + "," + number(t.rotation[2]) + "," +
                    number(t.rotation[3]) + "," + number(t.scale[0]) + "," + number(t.scale[1]) + "," +
                    number(t.scale[2]) + "," + polygon + "\n";
        }
    }
    if (json) text += "]}\n";
    return io::writeFileAtomically(path, text.data(), text.size(), error);
}

std::vector<std::string> instancedSourceOmissions(const Scene &scene, const std::vector<int> &background) {
    Scene source;
    source.tags = scene.tags;
    source.layers.push_back(mergedSource(scene, background));
    std::vector<std::string> lines = formatOmissions(source, ObjectFormat::GLB);
    for (std::string &line : lines) line = "the instances' source: " + line;
    return lines;
}

std::string instancedGlbNote(size_t instances) {
    return "the glb draws its " + withThousands(instances) + " instances in batches of at most " +
           withThousands(io::kInstanceBatch) + " by area with " + io::kInstancing +
           ", which it lists as required: a reader without that extension refuses the file rather than "
           "showing one clone (one that ignores the list, such as assimp 5.2, shows one clone a batch, "
           "each batch's node named with its count of instances)";
}

std::string summaryText(const RunSummary &s, bool instancesAsked) {
    // No clone asked for: placement worked out no spacing (the area shared among no clones).
    if (s.clonesAsked < 1) return "placed no clone: \"Number of Clones\" is " + std::to_string(s.clonesAsked);
    char spacing[96];
    std::snprintf(spacing, sizeof spacing, "spacing %.6g asked, %.6g after relaxing", s.baseSpacing, s.finalSpacing);
    std::string text = "placed " + withThousands(uint64_t(std::max(s.clonesPlaced, 0))) + " of " +
                       withThousands(uint64_t(std::max(s.clonesAsked, 0))) + " clones";
    if (instancesAsked)
        text += " (" + withThousands(uint64_t(s.clonesPlaced - s.clonesBuilt)) + " as instances, " +
                withThousands(uint64_t(std::max(s.clonesBuilt, 0))) + " built)";
    text += "; " + std::string(spacing);
    if (s.clonesTakenUntested > 0) text += ", " + withThousands(uint64_t(s.clonesTakenUntested)) + " taken untested";
    text += "; rejected: " + withThousands(uint64_t(std::max(s.polygonsRejectedBySlope, 0))) +
            " polygons by slope, " + withThousands(uint64_t(std::max<int64_t>(s.candidatesRejectedByDensity, 0))) +
            " candidates by density, " + withThousands(uint64_t(std::max<int64_t>(s.candidatesRejectedBySpacing, 0))) +
            " by spacing";
    return text;
}

} // namespace strewel::cli
