// What an output format cannot carry of an object, counted, so the summary can say so.
#pragma once

#include "host/scene/scene.h"
#include "io/object_file.h"

#include <string>
#include <vector>

namespace strewel::cli {

// One line per kind of thing the format drops, e.g. "OBJ has no morphs: 3 morph maps not written
// (\"squash\", \"pose\", \"bump\")". Empty when the format holds everything the scene has.
std::vector<std::string> formatOmissions(const Scene &scene, ObjectFormat format);

} // namespace strewel::cli
