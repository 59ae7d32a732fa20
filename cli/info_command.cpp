// The description is built once as JSON and the readable report is printed from it, so the two
// forms can never disagree. Polygons are counted by their four-letter type; a face of two points
// is counted as a line and one of a single point as a point, since formats and viewers treat
// those apart.
#include "cli/info_command.h"

#include "cli/budget.h"
#include "cli/exit_codes.h"
#include "cli/subcommand_line.h"
#include "cli/printable_text.h"
#include "io/object_file.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>

namespace strewel::cli {

namespace {

// Takes the id's bytes from the highest down, so 0x46414345 reads "FACE". The result is four
// characters for any id, and two ids that differ only in unprintable bytes read the same.
std::string typeName(uint32_t id) {
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = char((id >> shift) & 0xFF);
        // Holds whether char is signed or not: a byte from 0x80 up is either negative and fails
        // the first test, or above 126 and fails the second.
        name += c >= 32 && c < 127 ? c : '?';
    }
    return name;
}

// "FACE", the one type that polygonKind splits by point count.
const uint32_t kFace = 0x46414345u;

// The text returned is the key polygons are counted under. Only FACE polygons are split, so a
// two-point polygon of another type keeps its type's name, and a FACE without points still counts
// as "face".
std::string polygonKind(const Polygon &poly) {
    if (poly.type == kFace && poly.pointCount == 1) return "point";
    if (poly.type == kFace && poly.pointCount == 2) return "line";
    if (poly.type == kFace) return "face";
    return typeName(poly.type);
}

// A negative index and one past the end of the tags both give "(none)". Callers count by the text
// returned, so two tags spelled alike share one count.
std::string tagName(const Scene &scene, int32_t tag) {
    return tag >= 0 && size_t(tag) < scene.tags.size() ? scene.tags[size_t(tag)] : std::string("(none)");
}

// The box around every point of the layer, and its size, to judge scale before a run (how big a
// rock is beside the ground); null for a layer without points.
nlohmann::ordered_json boundsOf(const Layer &layer) {
    if (layer.points.empty()) return nullptr;
    // Starts from a real point, not from zero, so a box away from the origin isn't stretched to
    // it: x values 5 and 8 give min 5, max 8, size 3.
    Position low = layer.points.front(), high = low;
    for (const Position &p : layer.points) {
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    return {{"min", {low.x, low.y, low.z}},
            {"max", {high.x, high.y, high.z}},
            {"size", {high.x - low.x, high.y - low.y, high.z - low.z}}};
}

// The format must hold exactly three conversions for doubles, and v at least three numbers.
std::string triple(const char *format, const nlohmann::ordered_json &v) {
    char text[128];
    std::snprintf(text, sizeof text, format, v[0].get<double>(), v[1].get<double>(), v[2].get<double>());
    return text;
}

} // namespace

// Visits each polygon once, filling the layer's own counts and the object-wide ones together. Keys
// keep the order they are set in here, while kinds, surfaces and parts come out sorted by name,
// being gathered in std::map.
nlohmann::ordered_json describeObject(const Scene &scene) {
    using json = nlohmann::ordered_json;
    json doc = json::object();
    // Declared outside the layer loop, so the counts run over the whole object: "grass" on 10
    // polygons of one layer and 5 of another gives 15.
    std::map<std::string, uint64_t> surfaces, parts;
    json layers = json::array();
    for (const Layer &layer : scene.layers) {
        json l = json::object();
        // Layer numbers are stored from 0 and shown from 1; the parent below is shifted the same
        // way so the two match.
        l["layer"] = layer.number + 1;
        l["name"] = layer.name;
        l["parent"] = layer.hasParent && layer.parent >= 0 ? json(layer.parent + 1) : json(nullptr);
        l["pivot"] = {layer.pivot.x, layer.pivot.y, layer.pivot.z};
        l["points"] = layer.points.size();
        l["bounds"] = boundsOf(layer);
        std::map<std::string, uint64_t> kinds;
        for (const Polygon &poly : layer.polygons) {
            ++kinds[polygonKind(poly)];
            ++surfaces[tagName(scene, poly.surface)];
            // Polygons without a part are left out, whereas the surface count above takes every
            // polygon, those without a surface under "(none)".
            if (poly.part >= 0) ++parts[tagName(scene, poly.part)];
        }
        l["polygons"] = layer.polygons.size();
        l["polygonKinds"] = kinds;
        // Made an array at once, so a layer without maps gives [] and not null.
        json maps = json::array();
        for (const VMap &map : layer.vmaps)
            maps.push_back({{"type", typeName(map.type)},
                            {"name", map.name},
                            {"dimension", map.dimension},
                            {"points", map.entryCount()},
                            {"polygonValues", map.polyEntries.size()}});
        l["vertexMaps"] = maps;
        layers.push_back(l);
    }
    doc["format"] = scene.sourceForm ? typeName(scene.sourceForm) : std::string("");
    doc["layers"] = layers;
    doc["surfaces"] = surfaces;
    doc["parts"] = parts;
    return doc;
}

// Reads the description by key only. The object is const, so a missing key is not added but is
// undefined behaviour: a key renamed in describeObject must be renamed here too.
std::string objectReport(const nlohmann::ordered_json &d) {
    auto count = [](const nlohmann::ordered_json &v) { return withThousands(v.get<uint64_t>()); };
    std::string out = "Format " + d["format"].get<std::string>() + ", " + std::to_string(d["layers"].size()) +
                      (d["layers"].size() == 1 ? " layer\n" : " layers\n");
    for (const auto &l : d["layers"]) {
        out += "Layer " + std::to_string(l["layer"].get<int>());
        if (!l["name"].get<std::string>().empty()) out += " \"" + l["name"].get<std::string>() + "\"";
        if (!l["parent"].is_null()) out += ", parent " + std::to_string(l["parent"].get<int>());
        const auto &p = l["pivot"];
        char pivot[96];
        std::snprintf(pivot, sizeof pivot, ", pivot (%g, %g, %g)", p[0].get<double>(), p[1].get<double>(),
                      p[2].get<double>());
        out += pivot;
        out += ": " + count(l["points"]) + " points, " + count(l["polygons"]) + " polygons";
        std::string kinds;
        for (const auto &[kind, n] : l["polygonKinds"].items())
            kinds += (kinds.empty() ? "" : ", ") + count(n) + " " + kind;
        out += kinds.empty() ? "\n" : " (" + kinds + ")\n";
        // Bounds are null for a layer without points, which then gets no bounds line.
        if (const auto &b = l["bounds"]; !b.is_null())
            out += "  bounds " + triple("(%g, %g, %g)", b["min"]) + " to " + triple("(%g, %g, %g)", b["max"]) +
                   ", size " + triple("%g x %g x %g", b["size"]) + "\n";
        for (const auto &m : l["vertexMaps"]) {
            out += "  vertex map " + m["type"].get<std::string>() + " \"" + m["name"].get<std::string>() +
                   "\", dimension " + std::to_string(m["dimension"].get<int>()) + ", " + count(m["points"]) +
                   " points";
            if (m["polygonValues"].get<uint64_t>() > 0)
                out += ", " + count(m["polygonValues"]) + " per-polygon values";
            out += "\n";
        }
    }
    for (const char *what : {"surfaces", "parts"}) {
        if (d[what].empty()) continue;
        // Compared as std::string, since == on two char pointers would compare addresses and not
        // text.
        out += std::string(what == std::string("surfaces") ? "Surfaces" : "Parts") + ":";
        std::string list;
        for (const auto &[name, n] : d[what].items())
            list += (list.empty() ? " " : ", ") + ("\"" + name + "\" ") + count(n) + " polygons";
        out += list + "\n";
    }
    return out;
}

int runInfo(int argc, char **argv) {
    CLI::App app{"strewel info: lists what an object holds: layers (numbered as Modeler shows them),\n"
                 "their points, bounding box and size, polygons by kind, surfaces, parts and vertex maps.",
                 "strewel info"};
    std::string input;
    bool asJson = false;
    app.add_option("OBJECT", input, "The object (.lwo: LWO2, LWO3 or LWOB; .obj; .glb or .gltf), e.g. terrain.lwo")->required();
    app.add_flag("--json", asJson, "Print the description as JSON, for scripts");
    // A value means the run ends here with that status; without one the options are filled in and
    // the work goes on.
    if (std::optional<int> status = parseSubcommandLine(app, argc, argv, "info")) return *status;
    Scene scene;
    std::string error;
    // On failure nothing has reached standard output yet, so a script reading the JSON gets no
    // partial text.
    if (!readObject(input, scene, error)) {
        std::cerr << "strewel: " << printableText(error) << "\n";
        return ExitInput;
    }
    nlohmann::ordered_json description = describeObject(scene);
    // dump ends without a line break, so one is added; the report already ends each of its lines.
    std::cout << (asJson ? description.dump(2) + "\n" : objectReport(description));
    return ExitRan;
}

} // namespace strewel::cli
