// strewel info OBJECT [--json]: what an object holds, as the program reads it.
#pragma once

#include "host/scene/scene.h"

#include <nlohmann/json.hpp>

namespace strewel::cli {

// Layers (number as Modeler shows it, name, parent, pivot, points with their bounding box and its
// size, polygons by kind), surfaces and
// parts with their polygon counts, and each layer's vertex maps (type, dimension, points covered).
nlohmann::ordered_json describeObject(const Scene &scene);

// The same as lines for a person to read.
std::string objectReport(const nlohmann::ordered_json &description);

// Runs the subcommand; `argv[0]` is "info".
int runInfo(int argc, char **argv);

} // namespace strewel::cli
