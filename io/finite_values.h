// Every writer refuses a scene with a value that is not a finite number: a file holding NaN or
// infinity is one no reader (ours included) takes back.
#pragma once

#include "host/scene/scene.h"

#include <string>

namespace strewel::io {

// Empty when every point position, layer pivot and vertex-map value (per point and per corner)
// is finite; otherwise names the first that is not ("layer 1: point 2 is not a finite position").
// With `singlePrecision` a position must also be finite once stored as a float, as the binary
// formats store it.
std::string firstNonFinite(const Scene &scene, bool singlePrecision);

// "layer 1" for the layer stored as number 0: layers are named as the user counts them.
std::string layerName(const Layer &layer);

} // namespace strewel::io
