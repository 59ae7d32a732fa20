// The scene the glTF tests write: a cube with two UV maps, a seam, two weight maps whose
// attribute names collide and two morphs ("Boulder"), a grid of two surfaces, and a layer of a
// line, a one-point polygon and a point no polygon uses, with a UV map, a weight map and a morph.
#pragma once

#include "host/scene/scene.h"

namespace strewel::testing {
Scene glbTestScene();
}
