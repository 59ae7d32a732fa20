// Which layers the command works on, a background brought in from another file, and the
// foreground selection.
#pragma once

#include "cli/options.h"
#include "host/scene/scene.h"

#include <string>
#include <vector>

namespace strewel::cli {

// Modeler's layer 1 is stored as number 0.
std::vector<int> storedLayerNumbers(const std::vector<int> &userNumbers);

// Empty when every layer exists in the scene; otherwise what is missing and what there is.
std::string missingLayers(const Scene &scene, const std::vector<int> &stored, const std::string &what,
                          const std::string &file);

// The layer a run edits when none is named: the lowest-numbered layer that holds a point (the
// lowest-numbered layer when none does); -1 for a scene without layers.
int defaultForeground(const Scene &scene);

// The layer clones come from when none is named: the lowest-numbered layer above the first of
// `foreground` that holds a point, else the lowest-numbered such layer below it; never one of
// `foreground`. -1 when there is none.
int defaultBackground(const Scene &scene, const std::vector<int> &foreground);

// The numbers of every layer of the scene that holds a point, in file order.
std::vector<int> layersWithPoints(const Scene &scene);

// Copies the given layers of `other` into `scene` under numbers no layer of `scene` uses, with
// their surface and part tags remapped to `scene`'s tag list, and gives the new numbers
// (in the order given). The copies have no parent, so they stand apart from the input's
// hierarchy.
std::vector<int> adoptLayers(Scene &scene, const Scene &other, const std::vector<int> &otherLayers);

// Drops layers that adoptLayers added, so that the result holds the input's layers only.
void dropLayers(Scene &scene, const std::vector<int> &numbers);

// Copies `other`'s descriptions of the surfaces that its `otherLayers` use and `scene` lacks,
// so clones made from another file's background keep their look. Only between files of the
// same form, since a surface chunk's layout depends on it. They go after the last layer.
void adoptSurfaces(Scene &scene, const Scene &other, const std::vector<int> &otherLayers);

// Selects the foreground polygons that the rules pick (every one when there are none) and
// deselects the rest. A rule picks the polygons of its name, or, when no polygon of the layers
// uses that spelling, of the names that differ from it only in case. Gives the number selected.
size_t selectForeground(Scene &scene, const std::vector<int> &layers, const std::vector<SelectRule> &rules);

// Empty when every rule picks some polygon of the layers; otherwise a line for each rule that
// picks none, with the closest names and the names there are.
std::string selectionRefusal(const Scene &scene, const std::vector<int> &layers, const std::vector<SelectRule> &rules);

// The surface or part names used by the polygons of the given layers, for messages.
std::vector<std::string> tagNamesUsed(const Scene &scene, const std::vector<int> &layers, SelectRule::By by);

} // namespace strewel::cli
