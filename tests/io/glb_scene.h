// The scene the glTF tests write: a cube with a UV map, a seam and two morphs ("Boulder"),
// a grid of two surfaces, and a layer of lines only.
#pragma once

#include "host/scene/scene.h"

namespace strewel::testing {
Scene glbTestScene();
}
