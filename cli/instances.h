// Clones kept as instances by the strewel program: what the host takes as an instance while the
// command runs, the clones' source as one layer, and the outputs that hold instances (an
// instanced glb, a table beside the object).
#pragma once

#include "cli/run_plan.h"
#include "host/scene/scene.h"
#include "host/session/host_session.h"
#include "io/gltf/instance_trs.h"
#include "io/write_progress.h"

#include <memory>
#include <string>
#include <vector>

namespace strewel::cli {

// The frame of every instance the program writes, whatever the output: in the glb and in the
// table, as the table's header says.
inline constexpr const char *kInstanceFrame =
    "right-handed, y up, as glTF's and the .obj and .glb outputs' (the LightWave object's z negated)";

// The instances the host took, in build order, as translation, rotation and scale in the one
// frame of every output (kInstanceFrame), each with the foreground polygon it stands on.
class InstanceCollector {
public:

    // True (and kept) when the transform is exactly a translation, rotation and scale; false
    // when it shears or collapses, and the clone is then to be built as geometry.
    bool accept(const CloneRecord &record);
    // Room for this many instances, so that keeping them copies none; only advice (without
    // the memory the lists grow as they fill).
    void expect(size_t clones);

    const std::vector<io::InstanceTrs> &transforms() const { return transforms_; }
    const std::vector<uint32_t> &polygons() const { return polygons_; }

private:
    std::vector<io::InstanceTrs> transforms_;
    std::vector<uint32_t> polygons_;
};

// True when the form's settings make every clone instanceable (no jitter, no per-clone morph
// maps): an instanced run then adds no points for the point limit to weigh.
bool formMakesInstances(const PanelView &form);

// The background layers as one layer, as a clone copies them: their points, polygons and
// vertex maps one after the other.
Layer mergedSource(const Scene &scene, const std::vector<int> &background);

// The scene with the instances as a node of its own. Atomic; false with `error` naming the file.
bool writeInstancedGlb(const Scene &scene, const Layer &source, const InstanceCollector &instances,
                       const std::string &path, std::string &error,
                       io::WriteProgress *progress = nullptr);

// One line a clone: position, quaternion (x, y, z, w), scale, polygon index; as CSV (a
// "# frame: ..." line, then the header line) or JSON (an object whose "frame" names it and whose
// "instances" array holds an object a clone). Atomic; false with `error` naming the file.
bool writeInstanceTable(const InstanceCollector &instances, const std::string &path, InstanceTableFormat format,
                        std::string &error);

// What the glb cannot carry of the instances' source (the background layers as one), as the
// format's notes say it, each line beginning "the instances' source: ". For a background from
// another file, which the notes on the written scene do not see.
std::vector<std::string> instancedSourceOmissions(const Scene &scene, const std::vector<int> &background);

// What an instanced glb asks of its reader, for the run's summary: the instances in batches by
// area, and the extension listed as required, so a reader without it refuses the file.
std::string instancedGlbNote(size_t instances);

// "placed 30 of 30 clones (...)": the run summary as the program prints it; with instances asked
// for, how many became instances and how many were built.
std::string summaryText(const RunSummary &summary, bool instancesAsked);

} // namespace strewel::cli
