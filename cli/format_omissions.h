// What an output format cannot carry of an object, counted, so the summary can say so.
#pragma once

#include "host/runtime/worker_behind.h"
#include "host/scene/scene.h"
#include "io/object_file.h"

#include <string>
#include <vector>

namespace strewel::cli {

// One line per kind of thing the format drops, e.g. "OBJ has no morphs: 3 morph maps not written
// (\"squash\", \"pose\", \"bump\")". Empty when the format holds everything the scene has.
std::vector<std::string> formatOmissions(const Scene &scene, ObjectFormat format);

// One line per background map the clones could not carry, e.g. "background colour map 'paint'
// (RGBA, 218 points) not copied onto clones", "9 per-polygon UV values of 'testUV0' not copied onto
// clones (...)": the command copies the point values of UV, weight, morph, subpatch weight and
// absolute morph maps, no other kind and no per-polygon value. `background` holds the layer
// numbers the clones were made from; a map in several of them counts once, its values summed.
std::vector<std::string> cloneOmissions(const Scene &scene, const std::vector<int> &background);

// formatOmissions worked out on a helper thread while the scene is written (a walk over every
// polygon: a fifth of a second at a million clones), or by lines() itself where no helper may
// run. The scene must stay as it is until lines() returns or the object is gone.
class OmissionsAhead {
public:
    OmissionsAhead(const Scene &scene, ObjectFormat format);
    ~OmissionsAhead();
    OmissionsAhead(const OmissionsAhead &) = delete;
    OmissionsAhead &operator=(const OmissionsAhead &) = delete;
    std::vector<std::string> lines();

private:
    const Scene &scene_;
    ObjectFormat format_;
    std::vector<std::string> lines_;
    bool done_ = false;
    WorkerBehind helper_; // last: done with lines_ before it is gone
};

} // namespace strewel::cli
