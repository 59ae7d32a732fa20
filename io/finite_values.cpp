// One pass over the values a writer stores, stopping at the first that is not finite.
#include "io/finite_values.h"

#include <algorithm>
#include <cmath>

namespace strewel::io {

namespace {

// Narrowing can turn a finite double into infinity: 1e39 passes as a double but fails with
// singlePrecision, since a float ends near 3.4e38.
bool finite(double v, bool singlePrecision) { return singlePrecision ? std::isfinite(float(v)) : std::isfinite(v); }

bool finite(const Position &p, bool singlePrecision) {
    return finite(p.x, singlePrecision) && finite(p.y, singlePrecision) && finite(p.z, singlePrecision);
}

bool allFinite(const float *values, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) return false;
    return true;
}

std::string mapProblem(const VMap &map) {
    // A negative dimension counts as zero, so it cannot wrap to a huge size_t; allFinite then
    // reads nothing and finds no problem.
    size_t dimension = size_t(map.dimension > 0 ? map.dimension : 0);
    for (size_t e = 0; e < map.entryCount(); ++e)
        if (!allFinite(map.entryValues(e), dimension))
            return "map '" + map.name + "': value is not a finite number (point " +
                   std::to_string(map.entryPoint(e)) + ")";
    // Corner values may end before the entries do: with dimension 3, two entries and five values,
    // the second entry starts at 3 and std::min cuts its count to 2, keeping the read inside
    // polyValues.
    for (size_t e = 0; e < map.polyEntries.size() && e * dimension < map.polyValues.size(); ++e)
        if (!allFinite(map.polyValues.data() + e * dimension, std::min(dimension, map.polyValues.size() - e * dimension)))
            return "map '" + map.name + "': corner value is not a finite number (point " +
                   std::to_string(map.polyEntries[e].point) + " of polygon " + std::to_string(map.polyEntries[e].poly) +
                   ")";
    return "";
}

} // namespace

std::string layerName(const Layer &layer) { return "layer " + std::to_string(layer.number + 1); }

std::string firstNonFinite(const Scene &scene, bool singlePrecision) {
    for (const Layer &l : scene.layers) {
        if (!finite(l.pivot, singlePrecision)) return layerName(l) + ": pivot is not a finite position";
        // A failing point is tested again as a double, so the message tells a value too large for
        // a float from NaN or infinity.
        for (size_t i = 0; i < l.points.size(); ++i)
            if (!finite(l.points[i], singlePrecision))
                return layerName(l) + ": point " + std::to_string(i) +
                       (finite(l.points[i], false) ? " is not a finite single-precision position"
                                                   : " is not a finite position");
        // Map values are already floats, so singlePrecision makes no difference to them.
        for (const VMap &map : l.vmaps) {
            std::string problem = mapProblem(map);
            if (!problem.empty()) return layerName(l) + ": " + problem;
        }
    }
    return "";
}

} // namespace strewel::io
