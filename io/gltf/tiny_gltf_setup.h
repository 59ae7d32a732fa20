// The glTF parser as this program builds it, the same in every file that uses it: no image
// decoding or encoding (images are never needed), no file access of its own (the reader gives
// it the only file access it gets), and images named by a path never read at all.
#pragma once

#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_FS
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>
