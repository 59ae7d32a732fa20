// One pass over the points of the layers a run uses; the first beyond the range is named.
#include "cli/coordinate_range.h"

#include "cli/exit_codes.h"

#include <cmath>
#include <cstdio>

namespace strewel::cli {

namespace {

bool inRange(const Position &p) {
    // Written so that NaN is out of range too.
    return std::fabs(p.x) <= kLargestCoordinate && std::fabs(p.y) <= kLargestCoordinate &&
           std::fabs(p.z) <= kLargestCoordinate;
}

std::string shortNumber(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", v);
    return text;
}

std::string largest(const Position &p) {
    double m = std::fmax(std::fabs(p.x), std::fmax(std::fabs(p.y), std::fabs(p.z)));
    return std::isnan(p.x + p.y + p.z) ? "nan" : shortNumber(m);
}

// Empty when every point and the pivot of the layers are in range.
std::string firstOutOfRange(const Scene &scene, const std::vector<int> &layers, const std::string &file) {
    for (int number : layers) {
        const Layer *layer = scene.findLayer(number);
        if (!layer) continue;
        std::string where = "\"" + file + "\": layer " + std::to_string(number + 1) + ": ";
        std::string what;
        if (!inRange(layer->pivot)) what = "its pivot has a coordinate of " + largest(layer->pivot);
        for (size_t i = 0; what.empty() && i < layer->points.size(); ++i)
            if (!inRange(layer->points[i]))
                what = "point " + std::to_string(i + 1) + " has a coordinate of " + largest(layer->points[i]);
        if (!what.empty())
            return where + what + ", beyond the " + shortNumber(kLargestCoordinate) +
                   " a run can work with; scale the object down";
    }
    return "";
}

} // namespace

Step checkCoordinateRange(const RunPlan &plan, const Job &job) {
    std::string problem = firstOutOfRange(job.scene, job.foreground, plan.input);
    if (problem.empty() && !job.borrowed.file) problem = firstOutOfRange(job.scene, job.background, plan.input);
    if (problem.empty() && job.borrowed.file)
        problem = firstOutOfRange(*job.borrowed.file, job.borrowed.fileLayers, plan.backgroundFile);
    if (problem.empty()) return std::nullopt;
    return Stop{ExitInput, problem};
}

} // namespace strewel::cli
