// A layer's parent link must lead up to a layer without one. A link to itself, or a ring of
// links (1 to 2, 2 to 1), names no top of the hierarchy: other tools refuse such a file. The
// readers take it as it is (the points do not depend on it); the writer leaves out the links
// that close a ring, so every file written has a hierarchy, and the program says which it left out.
#pragma once

#include "host/scene/scene.h"

#include <set>

namespace strewel::io {

// The numbers of the layers that are their own ancestor through parent links to layers that exist.
std::set<int> layersInParentRings(const Scene &scene);

} // namespace strewel::io
